// The engine data download against the catalogue server on loopback, with
// short limits.
#include "catserverfixture.h"
#include "filebytes.h"
#include "htmlview/htmlview.h"
#include "htmlview/htmlviewfactory.h"
#include "update/enginedownload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {
// Builds a SPIDER script that posts to @SERVER@/engine/ok. The installed file holds this text with
// @SERVER@ replaced by the server's base address.
QByteArray Script(const QString &name)
{
    return CatServerFixture::ScriptText(name, "SPIDER", "@SERVER@/engine/ok", "POST", {"text,url,"});
}

// Counts the logged requests whose path matches; each comparison adds 0 or 1.
int RequestsFor(const CatServerFixture &server, const QString &path)
{
    int n = 0;
    for (const QJsonValue &v : server.allRequests())
        n += v.toObject().value("path").toString() == path;
    return n;
}
} // namespace

// init gives each test a fresh server, application folder and fetch view. cleanup deletes the view
// before the server is stopped.
class EngineDownloadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<CatServerFixture> m_server;
    std::unique_ptr<QTemporaryDir> m_app;
    HtmlView *m_view = nullptr;
    // The limits handed to every download. Tests change listGiveUpMs, scriptMs or the whole set
    // before they call download.
    UpdateLimits m_limits{400, 600, 3000};
    // Every step the progress callback reports, in order; emptied by init.
    QVector<UpdateStep> m_ticks;

    QString appFile(const QString &name) const { return QDir(m_app->path()).filePath(name); }
    QString dataFile(const QString &name) const { return QDir(m_app->path()).filePath("data/" + name); }

    // Runs one whole download. Ticks are recorded into m_ticks, givenUp is passed through (empty
    // means never give up), and each catalogue path maps to the fixture's address. The outcome is
    // returned once the download has ended.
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
    // Catalogue files are written before start(). A sound mansub.dat is served by default, so
    // tests about scripts see the manual file arrive.
    void init()
    {
        m_server = std::make_unique<CatServerFixture>();
        m_app = std::make_unique<QTemporaryDir>();
        m_server->writeCatalogueFile("mansub.dat", "Manual One,http://manual.example/,NA\r\n");
        // The view is parented to the test object but deleted explicitly in cleanup, so each test
        // gets a new one.
        m_view = CreateFetchView(this, {});
        m_ticks.clear();
    }

    void cleanup()
    {
        delete m_view;
        m_server.reset();
    }

    // fast.edt has no delay, late.edt is delayed 300 ms and slow.edt 1500 ms. With these limits
    // late.edt is still stored, while slow.edt is missed and keeps its old copy. retired.edt is
    // not listed, so it is removed. notes.txt is no script and stays. The manual file is installed
    // as mansub.kvx with one CR LF appended.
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
        // Each step is reported once, in this order, and no other step occurs.
        QCOMPARE(m_ticks, QVector<UpdateStep>({UpdateStep::Connecting, UpdateStep::ObtainingIndex,
                                               UpdateStep::ObtainingData, UpdateStep::Finished}));
        // No temporary folder is left behind.
        QCOMPARE(QDir(m_app->path()).entryList({"engtmp-*"}, QDir::Dirs), QStringList());
    }

    // An answer with status 200 that names no script (a hotel network's
    // login page, an empty body) is no catalogue: nothing is changed.
    void listWithNoRecordChangesNothing_data()
    {
        // Each row holds the served list and the reason the message must give in brackets.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty body") << QByteArray() << "it names no engine script";
        QTest::newRow("login page") << QByteArray("<!DOCTYPE html>\r\n<html><head><title>Welcome to Harbour Hotel WiFi</title></head>\r\n"
                                                  "<body><form action=\"/login\" method=\"post\">Room number <input name=room></form></body></html>\r\n")
                                    << "it names no engine script that can be downloaded";
    }
    // A damaged list leaves the installed scripts and mansub.kvx as they were and leaves no
    // engtmp.kvx behind. mansub.dat is never requested, because the manual file is fetched only
    // after a usable list.
    void listWithNoRecordChangesNothing()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, why);
        m_server->writeCatalogueFile("englist.dat", list);
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("old.edt"), "old\r\n"));
        QVERIFY(WriteBytes(appFile("mansub.kvx"), "Old Manual,http://old.example/,NA\r\n"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::ListDamaged);
        QCOMPARE(ReadBytes(dataFile("old.edt")), QByteArray("old\r\n"));
        QCOMPARE(ReadBytes(appFile("mansub.kvx")), QByteArray("Old Manual,http://old.example/,NA\r\n"));
        QVERIFY(!QFile::exists(appFile("engtmp.kvx")));
        QCOMPARE(UpdateProblemsText(out),
                 QStringLiteral("The engine list from the server cannot be used (%1); no engine data was changed.").arg(why));
        QCOMPARE(RequestsFor(*m_server, "/wizdata/mansub.dat"), 0);
    }

    // Status 200 with an error page for a script, and for the manual file:
    // neither replaces the installed copy, and the message names both.
    void errorPageWithStatus200IsNotInstalled()
    {
        // The same error page is served for one script and for the manual file. The update still
        // ends as Finished: a refused script or manual file does not stop the rest, and fine.edt
        // is stored.
        const QByteArray errorPage = "<html><head><title>503 Service Unavailable</title></head>\r\n"
                                     "<body><h1>Service Unavailable</h1><p>Please try again later.</p></body></html>\r\n";
        m_server->writeCatalogueFile("englist.dat", "broken.edt,Broken\r\nfine.edt,Fine\r\n");
        m_server->writeCatalogueFile("engs/broken.edt", errorPage);
        m_server->writeCatalogueFile("engs/fine.edt", Script("Fine"));
        m_server->writeCatalogueFile("mansub.dat", errorPage);
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("broken.edt"), Script("Broken")));
        QVERIFY(WriteBytes(appFile("mansub.kvx"), "Old Manual,http://old.example/,NA\r\n"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QCOMPARE(out.stored, QStringList({"fine.edt"}));
        QCOMPARE(out.notScripts.size(), 1);
        QCOMPARE(out.notScripts[0].name, QString("broken.edt"));
        QCOMPARE(ReadBytes(dataFile("broken.edt")), Script("Broken"));
        QCOMPARE(ReadBytes(appFile("mansub.kvx")), QByteArray("Old Manual,http://old.example/,NA\r\n"));
        const QString text = UpdateProblemsText(out);
        QVERIFY2(text.contains("What arrived for broken.edt is not an engine script (it ends before the engine's name and type); any copy already installed is kept."),
                 qPrintable(text));
        QVERIFY2(text.contains("The manual engine file mansub.kvx was not replaced: what arrived is not a manual engine file: it is a web page; the old one is kept."),
                 qPrintable(text));
    }

    // The IndexNow endpoint list comes with the scripts: installed when it
    // reads as one, the old one kept (and the user told) when it does not,
    // and nothing said when the server offers none.
    void indexNowListReplacedOnlyWhenItReadsAsOne_data()
    {
        // An empty served value means indexnow.kvx is not placed on the server at all. An
        // installed list, like the manual file, gets one CR LF appended.
        QTest::addColumn<QByteArray>("served"); // empty: none served
        QTest::addColumn<QByteArray>("installed");
        QTest::addColumn<QString>("told");
        const QByteArray old = "Old Endpoint,http://old.example\r\n";
        QTest::newRow("a list") << QByteArray("New Endpoint,http://new.example\r\n")
                                << QByteArray("New Endpoint,http://new.example\r\n\r\n") << "";
        QTest::newRow("a web page")
            << QByteArray("<html><body>Moved</body></html>\r\n") << old
            << "The IndexNow endpoint list indexnow.kvx was not replaced: what arrived is not an "
               "IndexNow endpoint list";
        QTest::newRow("none served") << QByteArray() << old << "";
    }
    void indexNowListReplacedOnlyWhenItReadsAsOne()
    {
        QFETCH(QByteArray, served);
        QFETCH(QByteArray, installed);
        QFETCH(QString, told);
        m_server->writeCatalogueFile("englist.dat", "fine.edt,Fine\r\n");
        m_server->writeCatalogueFile("engs/fine.edt", Script("Fine"));
        if (!served.isEmpty())
            m_server->writeCatalogueFile("indexnow.kvx", served);
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(appFile("indexnow.kvx"), "Old Endpoint,http://old.example\r\n"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QCOMPARE(ReadBytes(appFile("indexnow.kvx")), installed);
        const QString text = UpdateProblemsText(out);
        // With nothing to tell, the message must not mention indexnow.kvx at all.
        if (told.isEmpty())
            QVERIFY2(!text.contains("indexnow.kvx"), qPrintable(text));
        else
            QVERIFY2(text.contains(told) && text.contains("the old one is kept"), qPrintable(text));
    }

    // At a first run there is no old manual engine file to keep, and the
    // message does not claim one.
    void manualFileRefusedAtAFirstRunClaimsNoOldOne()
    {
        // No mansub.kvx exists beforehand, so the refusal ends by saying no manual engines can be
        // offered rather than that an old file is kept.
        m_server->writeCatalogueFile("englist.dat", "fine.edt,Fine\r\n");
        m_server->writeCatalogueFile("engs/fine.edt", Script("Fine"));
        m_server->writeCatalogueFile("mansub.dat", "<html><body>Moved</body></html>\r\n");
        QVERIFY(m_server->start());
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QVERIFY(!QFile::exists(appFile("mansub.kvx")));
        QCOMPARE(UpdateProblemsText(out),
                 QStringLiteral("The manual engine file mansub.kvx was not replaced: what arrived is not a manual engine "
                                "file: it is a web page; no manual engines can be offered until it is downloaded."));
    }

    // A script sent a byte at a time never stalls; its total limit ends it.
    void tricklingScriptEndsAtItsTotalLimit()
    {
        // The .trickle setting has the fixture send slow.edt slowly. The fourth limit, 1500 ms,
        // ends it, so its old copy is kept. fast.edt, listed after it, is still stored.
        m_server->writeCatalogueFile("englist.dat", "slow.edt,Slow\r\nfast.edt,Fast\r\n");
        m_server->writeCatalogueFile("engs/slow.edt", Script("Slow"));
        m_server->writeCatalogueFile("engs/slow.edt.trickle", "100");
        m_server->writeCatalogueFile("engs/fast.edt", Script("Fast"));
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("slow.edt"), "old slow\r\n"));
        m_limits = {400, 600, 3000, 1500};
        QElapsedTimer timer;
        timer.start();
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QCOMPARE(out.missed, QStringList({"slow.edt"}));
        QCOMPARE(out.stored, QStringList({"fast.edt"}));
        QCOMPARE(ReadBytes(dataFile("slow.edt")), QByteArray("old slow\r\n"));
        // The script is some hundred bytes: at ten a second it would take
        // far longer than this.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }

    // A disk that takes no more (here: a file size limit) is named in the
    // message; the installed copy stays.
    void scriptThatCannotBeWrittenNamesTheDisk()
    {
        // The script is padded with 400 '#' so it exceeds the 300-byte file size limit. SIGXFSZ is
        // ignored so that exceeding the limit makes the write fail rather than end the process.
        // Both are restored right after download, before any QCOMPARE can return early, so later
        // tests run without the limit.
        QByteArray big = Script("Big");
        big += QByteArray(400, '#') + "\r\n";
        m_server->writeCatalogueFile("englist.dat", "big.edt,Big\r\n");
        m_server->writeCatalogueFile("engs/big.edt", big);
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("big.edt"), "old big\r\n"));
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 300;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const UpdateOutcome out = download();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QCOMPARE(out.unwritten, QStringList({"big.edt"}));
        QCOMPARE(ReadBytes(dataFile("big.edt")), QByteArray("old big\r\n"));
        const QString text = UpdateProblemsText(out);
        // The message starts with the application folder in native separators and its free space
        // in KB, and ends by listing the files that were not written.
        QVERIFY2(text.startsWith(QStringLiteral("These scripts arrived but could not be written to the disk that holds %1")
                                     .arg(QDir::toNativeSeparators(m_app->path()))),
                 qPrintable(text));
        QVERIFY2(text.contains("KB free)") && text.endsWith("any copy already installed is kept: big.edt."), qPrintable(text));
    }

    // A server that never sends the list: after the limit the update ends
    // and changes nothing.
    void listThatNeverArrivesChangesNothing()
    {
        // The 60000 ms delay lies far beyond the 1000 ms given for the list, so the outcome is
        // NotArrived and old.edt stays.
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\n");
        m_server->writeCatalogueFile("englist.dat.delay", "60000");
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("old.edt"), "old\r\n"));
        m_limits.listGiveUpMs = 1000;
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::NotArrived);
        QCOMPARE(ReadBytes(dataFile("old.edt")), QByteArray("old\r\n"));
        QVERIFY(UpdateProblemsText(out).startsWith("The engine list did not arrive from the server"));
    }

    // What an update cut short by the program's end left is removed by the
    // next one (and by the next start, which calls the same).
    void leftoversOfAnUpdateCutShortAreRemoved()
    {
        // engtmp.kvx and the engtmp-a1B2c3 folder are leftovers and go. engtmp-notes, holding an
        // unrelated file, must be the only engtmp entry left.
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\n");
        m_server->writeCatalogueFile("engs/fast.edt", Script("Fast"));
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(appFile("engtmp.kvx"), "old.edt,Old\r\n"));
        QVERIFY(WriteBytes(appFile("engtmp-a1B2c3/half.edt"), "Korvane"));
        QVERIFY(WriteBytes(appFile("engtmp-notes/keep.txt"), "not ours"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QVERIFY(!QFile::exists(appFile("engtmp.kvx")));
        QCOMPARE(QDir(m_app->path()).entryList({"engtmp*"}, QDir::Dirs | QDir::Files), QStringList({"engtmp-notes"}));
    }

    // The first record is sound, but a later line holds bytes that are not text. The whole list is
    // refused as not text, rather than one record being refused.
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

    // The callback samples LoadComplete at the moment ObtainingIndex is reported. completeAtTick
    // starts true, so a missing tick also fails the test.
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

    // The first request waits 1000 ms, longer than the list limit, so it is abandoned. The delay
    // file goes at 200 ms, so the repeated request is answered at once. The count is polled for up
    // to 3000 ms because the abandoned request is logged only after its delay.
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

    // Four names are refused: a parent path, an absolute path, a backslash and a drive letter.
    // Only good.edt is requested among the scripts. No file appears outside the data folder.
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
        QCOMPARE(m_server->allRequests().size(), 4); // list, manual file, IndexNow list, good.edt
        QVERIFY(UpdateProblemsText(out).contains("\"../evil.edt\""));
    }

    // missing.edt is never served, so it is missed and its installed copy stays. mansub.dat is
    // removed after start and written again at 250 ms. At least two requests show the manual file
    // is asked for again until a usable one arrives.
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

    // fast.edt is delayed 5000 ms and scriptMs is raised to 10000, so the give-up at 300 ms ends
    // the update before any limit does. GivenUp installs nothing and leaves no temporary file or
    // folder.
    void givingUpChangesNoScript()
    {
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\n");
        m_server->writeCatalogueFile("engs/fast.edt", Script("Fast"));
        m_server->writeCatalogueFile("engs/fast.edt.delay", "5000");
        QVERIFY(m_server->start());
        QVERIFY(WriteBytes(dataFile("fast.edt"), "old\r\n"));
        QVERIFY(WriteBytes(appFile("mansub.kvx"), "Old Manual,http://old.example/,NA\r\n"));
        bool giveUp = false;
        QTimer::singleShot(300, this, [&] { giveUp = true; });
        m_limits.scriptMs = 10000;
        const UpdateOutcome out = download([&] { return giveUp; });
        QCOMPARE(out.status, UpdateOutcome::GivenUp);
        QCOMPARE(ReadBytes(dataFile("fast.edt")), QByteArray("old\r\n"));
        // The manual file had arrived, but goes in only with the scripts.
        QCOMPARE(ReadBytes(appFile("mansub.kvx")), QByteArray("Old Manual,http://old.example/,NA\r\n"));
        QVERIFY(!QFile::exists(appFile("engtmp.kvx")));
        QCOMPARE(QDir(m_app->path()).entryList({"engtmp-*"}, QDir::Dirs), QStringList());
    }

    // A folder at engtmp.kvx keeps the list from being written. The update stops as ListNotStored
    // before any script is stored.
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

    // A folder at mansub.kvx keeps the manual file from being put in place. The update still
    // finishes, the scripts are stored, and manualFileError holds the reason.
    void manualFileThatCannotBeStoredIsReported()
    {
        m_server->writeCatalogueFile("englist.dat", "fast.edt,Fast\r\n");
        m_server->writeCatalogueFile("engs/fast.edt", Script("Fast"));
        QVERIFY(m_server->start());
        QDir().mkpath(appFile("mansub.kvx"));
        const UpdateOutcome out = download();
        QCOMPARE(out.status, UpdateOutcome::Finished);
        QVERIFY(!out.manualFileError.isEmpty());
        QVERIFY(UpdateProblemsText(out).startsWith("The manual engine file mansub.kvx was not replaced: it could not be put in place"));
        QCOMPARE(out.stored, QStringList({"fast.edt"}));
    }
};

QTEST_MAIN(EngineDownloadTest)
#include "enginedownload_test.moc"
