// "korpost --batch" as a process, for what it does with the files of its
// program folder: a script that is a link to a file elsewhere never leaves
// the machine, and a write past the file size limit fails like a full disk
// instead of ending the program half-way.
#include "batchfolder.h"

#include <QTest>

#include <sys/resource.h>

namespace {
const QByteArray kSecretMarker = "PRIVATE-KEY-7f3a9c";
} // namespace

class TestBatchLocalFiles : public QObject {
    Q_OBJECT

    CatServerFixture server;

    static bool AnyRecordHolds(const QList<ReceivedRequest> &records, const QByteArray &text)
    {
        for (const ReceivedRequest &r : records) {
            if (r.body.contains(text) || r.query.toUtf8().contains(text))
                return true;
            for (const auto &f : r.fields)
                if (f.second.toUtf8().contains(text))
                    return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY2(QFile::exists(BatchFolder::program()), qPrintable(BatchFolder::program()));
    }

    // A script in the data folder that is a symbolic link to a private file
    // outside the program folder: never indexed, posted or uploaded. An
    // unpublished script of the folder's own is uploaded as usual, so the
    // upload step did run.
    void aLinkedScriptNeverLeavesTheMachine()
    {
        server.clearReceived();
        BatchFolder folder(server);
        folder.addEngine("Alpha Now", "SPIDER", "/engine/ok/alpha", "POST", {"text,title,%SITENAME%"});
        const QString own = folder.addEngine("Own Work", "SPIDER", "/engine/ok/own", "POST", {"text,u,%URL%"},
                                             /*published=*/false);
        QTemporaryDir outside;
        const QString secret = QDir(outside.path()).filePath("id_key");
        {
            QFile f(secret);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(CatServerFixture::ScriptText("Secret Key", "SPIDER", server.url("/engine/ok/secret"), "POST",
                                                 {"text,k," + QString::fromLatin1(kSecretMarker)}));
        }
        QVERIFY(QFile::link(secret, folder.path("data/key.edt")));

        const BatchProcessResult r =
            folder.runBatch({"--session", "sample site", "--all", "--server-wait", "5", "--feedback-wait", "1"});
        QVERIFY2(!r.crashed, r.err.constData());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(!r.out.contains("Secret Key"), r.out.constData());

        const QList<ReceivedRequest> uploads = server.received("upload");
        QCOMPARE(uploads.size(), 1);
        QFile ownFile(own);
        QVERIFY(ownFile.open(QIODevice::ReadOnly));
        QVERIFY(uploads[0].dataIs(ownFile.readAll()));
        QVERIFY(!AnyRecordHolds(server.received(), kSecretMarker));
        for (const ReceivedRequest &e : server.received("engine"))
            QVERIFY2(!e.path.contains("secret"), qPrintable(e.path));
        for (const QFileInfo &stored : QDir(server.inboxDir()).entryInfoList(QDir::Files)) {
            QFile f(stored.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(kSecretMarker), qPrintable(stored.fileName()));
        }
    }

    // Under a file size limit smaller than the results, writing them fails
    // with an error; the program is not ended by the limit's signal, and no
    // temporary file is left beside the results.
    void aFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram()
    {
        BatchFolder folder(server);
        for (const char *name : {"Alpha Now", "Bravo Next", "Charlie Third"})
            folder.addEngine(name, "SPIDER", "/engine/ok/x", "POST", {"text,title,%SITENAME%"});

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(folder.path());
        p.setChildProcessModifier([] {
            rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 64; // a few bytes: the index is several lines
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        p.start(BatchFolder::program(), {"--batch", "--server", server.baseUrl(), "--session", "sample site", "--all",
                                         "--dry-run", "--json", "plan.json"});
        QVERIFY(p.waitForFinished(60000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 3);
        QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, err.constData());
        const QStringList left = QDir(folder.path()).entryList({"plan.json*"}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestBatchLocalFiles)
#include "batchlocalfiles_test.moc"
