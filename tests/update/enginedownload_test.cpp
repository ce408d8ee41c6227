// The engine data download against the catalogue server on loopback, with
// short limits.
#include "catserverfixture.h"
#include "filebytes.h"
#include "htmlview/htmlview.h"
#include "htmlview/htmlviewfactory.h"
#include "update/enginedownload.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
QByteArray Script(const QString &name)
{
    return CatServerFixture::ScriptText(name, "SPIDER", "@SERVER@/engine/ok", "POST", {"text,url,"});
}

int RequestsFor(const CatServerFixture &server, const QString &path)
{
    int n = 0;
    for (const QJsonValue &v : server.allRequests())
        n += v.toObject().value("path").toString() == path;
    return n;
}
} // namespace

class EngineDownloadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<CatServerFixture> m_server;
    std::unique_ptr<QTemporaryDir> m_app;
    HtmlView *m_view = nullptr;
    UpdateLimits m_limits{400, 600, 3000};
    QVector<UpdateStep> m_ticks;

    QString appFile(const QString &name) const { return QDir(m_app->path()).filePath(name); }
    QString dataFile(const QString &name) const { return QDir(m_app->path()).filePath("data/" + name); }

    UpdateOutcome download(const GiveUpCheck &givenUp = {})
    {
        UpdateProgress progress;
        progress.tick = [this](UpdateStep s) { m_ticks << s; };
        progress.givenUp = givenUp;
        const CatServerFixture *server = m_server.get();
        return DownloadEngineData(m_view, m_app->path(), [server](const QString &p) { return server->url(p); },
                                  m_limits, progress);
    }

private slots:
    void init()
    {
        m_server = std::make_unique<CatServerFixture>();
        m_app = std::make_unique<QTemporaryDir>();
        m_server->writeCatalogueFile("mansub.dat", "Manual One,http://manual.example/,NA\r\n");
        m_view = CreateFetchView(this);
        m_ticks.clear();
    }

    void cleanup()
    {
        delete m_view;
        m_server.reset();
    }

    void lateScriptStoredTooLateOneKeepsItsInstalledCopy()
    {
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\nlate.edt,Late\r\nslow.edt,Slow\r\n");
        m_server->writeCatalogueFile("engs/fast.edt", Script("Fast"));
        m_server->writeCatalogueFile("engs/late.edt", Script("Late"));
        m_server->writeCatalogueFile("engs/late.edt.delay", "300");
        m_server->writeCatalogueFile("engs/slow.edt", Script("Slow"));
        m_server->writeCatalogueFile("engs/slow.edt.delay", "1500");
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("slow.edt"), "old slow\r\n"));
        QVERIFY(WriteBytes(dataFile("retired.edt"), "retired\r\n"));
        QVERIFY(WriteBytes(dataFile("notes.txt"), "kept\r\n"));

        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QCOMPARE(out.stored, QStringList({"fast.edt", "late.edt"}));
        QCOMPARE(out.missed, QStringList({"slow.edt"}));
        QCOMPARE(out.removed, QStringList({"retired.edt"}));
        // The document exactly as served, followed by one CR LF.
        QCOMPARE(ReadBytes(dataFile("late.edt")),
                 Script("Late").replace("@SERVER@", m_server->baseUrl().toUtf8()) + "\r\n");
        QCOMPARE(ReadBytes(dataFile("slow.edt")), QByteArray("old slow\r\n"));
        QVERIFY(!QFile::exists(dataFile("retired.edt")));
        QVERIFY(QFile::exists(dataFile("notes.txt")));
        QCOMPARE(ReadBytes(appFile("mansub.kvx")), QByteArray("Manual One,http://manual.example/,NA\r\n\r\n"));
        QVERIFY(!QFile::exists(appFile("engtmp.kvx")));
        QCOMPARE(m_ticks, QVector<UpdateStep>({UpdateStep::Connecting, UpdateStep::ObtainingIndex,
                                               UpdateStep::ObtainingData, UpdateStep::Finished}));
        // No temporary folder is left behind.
        QCOMPARE(QDir(m_app->path()).entryList({"engtmp-*"}, QDir::Dirs), QStringList());
    }

    void emptyListLeavesNoScripts()
    {
        m_server->writeCatalogueFile("englist.dat", "");
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("old.edt"), "old\r\n"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QVERIFY(QFile::exists(appFile("mansub.kvx")));
        QCOMPARE(QDir(m_app->path() + "/data").entryList({"*.edt"}, QDir::Files), QStringList());
    }

    void aListThatIsNotTextChangesNothing()
    {
        // Every record of such a list would be refused, and every installed
        // script then taken away as no longer listed.
        m_server->writeCatalogueFile("englist.dat", QByteArrayLiteral("a.edt,A\r\n\0\x01\x02\x03,\xff\r\n"));
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("old.edt"), "old\r\n"));
        QVERIFY(WriteBytes(appFile("mansub.kvx"), "Old Manual,http://old.example/,NA\r\n"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::ListDamaged);
        QCOMPARE(ReadBytes(dataFile("old.edt")), QByteArray("old\r\n"));
        QCOMPARE(ReadBytes(appFile("mansub.kvx")), QByteArray("Old Manual,http://old.example/,NA\r\n"));
        QVERIFY(!QFile::exists(appFile("engtmp.kvx")));
        QCOMPARE(UpdateProblemsText(out),
                 QStringLiteral("The engine list from the server cannot be used (it is not a text file); no engine data was changed."));
    }

    void indexTickedBeforeTheListIsComplete()
    {
        m_server->writeCatalogueFile("englist.dat", "");
        QVERIFY(m_server->start());
        bool completeAtTick = true;
        UpdateProgress progress;
        progress.tick = [&](UpdateStep s) {
            if (s == UpdateStep::ObtainingIndex)
                completeAtTick = m_view->LoadComplete();
        };
        const CatServerFixture *server = m_server.get();
        DownloadEngineData(m_view, m_app->path(), [server](const QString &p) { return server->url(p); }, m_limits,
                           progress);
        QVERIFY(!completeAtTick);
    }

    void listAskedAgainAfterTheLimit()
    {
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\n");
        m_server->writeCatalogueFile("englist.dat.delay", "1000");
        m_server->writeCatalogueFile("engs/fast.edt", Script("Fast"));
        QVERIFY(m_server->start());
        // The server becomes quick after the first request has been made.
        QTimer::singleShot(200, this, [this] { QFile::remove(m_server->catalogueDir() + "/englist.dat.delay"); });
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        // The server lists a request once it has answered it: the first,
        // abandoned one after its delay.
        QTRY_COMPARE_WITH_TIMEOUT(RequestsFor(*m_server, "/wizdata/englist.dat"), 2, 3000);
        QCOMPARE(out.stored, QStringList({"fast.edt"}));
    }

    void unsafeNamesRefusedAndNothingWrittenOutside()
    {
        m_server->writeCatalogueFile("englist.dat",
                                     "../evil.edt,Up\r\n/tmp/korpost-abs.edt,Abs\r\nsub\\x.edt,Sep\r\nC:x.edt,Drive\r\n"
                                     "good.edt,Good\r\n");
        m_server->writeCatalogueFile("engs/good.edt", Script("Good"));
        QVERIFY(m_server->start());
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QCOMPARE(out.refused.size(), 4);
        QCOMPARE(out.stored, QStringList({"good.edt"}));
        QVERIFY(!QFile::exists(appFile("evil.edt")));
        QVERIFY(!QFile::exists("/tmp/korpost-abs.edt"));
        QCOMPARE(RequestsFor(*m_server, "/wizdata/engs/good.edt"), 1);
        QCOMPARE(m_server->allRequests().size(), 3); // list, manual file, good.edt
        QVERIFY(UpdateProblemsText(out).contains("\"../evil.edt\""));
    }

    void errorPageNeverStored()
    {
        // missing.edt answers 404; the manual file is an error page at first.
        m_server->writeCatalogueFile("englist.dat", "missing.edt,Missing\r\n");
        QVERIFY(m_server->start());
        QFile::remove(m_server->catalogueDir() + "/mansub.dat");
        QTimer::singleShot(250, this, [this] { m_server->writeCatalogueFile("mansub.dat", "M,http://m.example/,NA\r\n"); });
        QVERIFY(WriteBytes(dataFile("missing.edt"), "installed\r\n"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QCOMPARE(out.missed, QStringList({"missing.edt"}));
        QCOMPARE(ReadBytes(dataFile("missing.edt")), QByteArray("installed\r\n"));
        QCOMPARE(ReadBytes(appFile("mansub.kvx")), QByteArray("M,http://m.example/,NA\r\n\r\n"));
        QVERIFY(RequestsFor(*m_server, "/wizdata/mansub.dat") >= 2);
    }

    void givingUpChangesNoScript()
    {
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\n");
        m_server->writeCatalogueFile("engs/fast.edt", Script("Fast"));
        m_server->writeCatalogueFile("engs/fast.edt.delay", "5000");
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("fast.edt"), "old\r\n"));
        bool giveUp = false;
        QTimer::singleShot(300, this, [&] { giveUp = true; });
        m_limits.scriptMs = 10000;
        const UpdateOutcome out = download([&] { return giveUp; });
        QCOMPARE(out.status, UpdateOutcome::GivenUp);
        QCOMPARE(ReadBytes(dataFile("fast.edt")), QByteArray("old\r\n"));
        QVERIFY(!QFile::exists(appFile("engtmp.kvx")));
    }

    void listThatCannotBeStoredIsReported()
    {
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\n");
        QVERIFY(m_server->start());
        QDir().mkpath(appFile("engtmp.kvx")); // a folder where the file must go
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::ListNotStored);
        QVERIFY(UpdateProblemsText(out).startsWith("The engine list could not be stored"));
        QVERIFY(!QFile::exists(dataFile("fast.edt")));
    }

    void manualFileThatCannotBeStoredIsReported()
    {
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\n");
        m_server->writeCatalogueFile("engs/fast.edt", Script("Fast"));
        QVERIFY(m_server->start());
        QDir().mkpath(appFile("mansub.kvx"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QVERIFY(!out.manualFileError.isEmpty());
        QVERIFY(UpdateProblemsText(out).startsWith("The manual engine file mansub.kvx could not be stored"));
        QCOMPARE(out.stored, QStringList({"fast.edt"}));
    }
};

QTEST_MAIN(EngineDownloadTest)
#include "enginedownload_test.moc"
