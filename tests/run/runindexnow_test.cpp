// IndexNow engines in the window run: scripted views for the forms, the
// catalogue server as the site and its endpoint. The addresses are shown
// before anything is sent, a missing key file stops the step with what to
// put where, and each endpoint goes to the recorder like any engine.
#include "catserverfixture.h"
#include "fakehtmlview.h"
#include "run/runprocedure.h"
#include "run/runwindow.h"
#include "sessions/indexnowkeys.h"
#include "state/programstate.h"
#include "ui/messages.h"

#include <QDir>
#include <QtTest>

namespace {

const QString kKey = QStringLiteral("window-run-key-0123456789");

class RecordingRecorder : public RunRecorder {
public:
    void runStarted(const RunInput &, const RunLists &) override {}
    void engineJudged(const RunEngine &engine, const PostRecord &record) override
    {
        judged << engine;
        records << record;
    }
    void runEnded(const RunLists &) override {}
    QDateTime lastAccepted(const QString &, const QString &) const override
    {
        ++lastAcceptedAsked;
        return {};
    }
    QVector<RunEngine> judged;
    QVector<PostRecord> records;
    mutable int lastAcceptedAsked = 0;
};

struct IndexNowRun {
    QTemporaryDir dir;
    CatServerFixture server;
    RunInput input;
    QVector<FakeHtmlView *> views;
    QStringList statuses;
    RecordingRecorder recorder;
    ReportData report;

    bool start(bool keyFileOnSite)
    {
        resetProgramState();
        ProgramState &s = programState();
        s.AppDir = dir.path();
        s.AppTitle = "Korvane Postrider V2.01d";
        s.AdPageSeconds = 0.05;
        s.ServerWaitSeconds = 5;
        s.FeedbackWaitSeconds = 5;
        QDir(dir.path()).mkdir("data");
        if (!server.start())
            return false;
        if (keyFileOnSite)
            server.writeCatalogueFile("site/" + kKey + ".txt", kKey.toUtf8());
        server.writeCatalogueFile("site/sitemap.xml",
                                  "<urlset><url><loc>" + server.url("/a.html").toUtf8() + "</loc></url></urlset>");
        input.site.siteUrl = server.baseUrl() + "/";
        input.site.siteTitle = "Ann's Garden";
        input.site.email = "ann@example.com";
        input.indexNowEndpoints = {{"IndexNow Test", server.baseUrl()}, {"IndexNow Other", server.baseUrl()}};
        input.engines = {{"IndexNow Other", EngineKind::IndexNow, false},
                         {"IndexNow Test", EngineKind::IndexNow, true}};
        return true;
    }
    void run()
    {
        RunWindow form(input, [this](QWidget *parent) {
            auto *v = new FakeHtmlView(parent);
            views << v;
            return v;
        });
        form.run().setRecorder(&recorder);
        form.setScreenObserver([this](const RunScreen &s) {
            if (s.statusVisible && (statuses.isEmpty() || statuses.last() != s.status))
                statuses << s.status;
        });
        form.setReportOpener([this](const ReportData &d) { report = d; });
        QTimer::singleShot(0, [this] { views.value(0)->answers << FakeAnswer::ok(); }); // the log entry
        form.Load();
    }
};

} // namespace

class RunIndexNowTest : public QObject {
    Q_OBJECT
private slots:
    // The site's kept key and sitemap choice; the list and its count asked
    // about first; the endpoint's 200 recorded with its /indexnow address.
    void announcedAfterTheListIsShown()
    {
        IndexNowRun r;
        QVERIFY(r.start(true));
        QVERIFY(KeepIndexNowKey(r.dir.path(), r.input.site.siteUrl, kKey));
        QVERIFY(KeepIndexNowSitemap(r.dir.path(), r.input.site.siteUrl, true));
        ScriptedMessages msgs;
        r.run();

        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, QString("IndexNow"));
        QVERIFY2(msgs.shown[0].text.startsWith("2 addresses for IndexNow:\r" + r.server.baseUrl() + "/\r"
                                               + r.server.url("/a.html")),
                 qPrintable(msgs.shown[0].text));
        QVERIFY(r.statuses.contains("IndexNow: 2 addresses to IndexNow Test"));
        const QList<ReceivedRequest> sent = r.server.received("indexnow");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].field("key"), kKey);
        QCOMPARE(r.recorder.judged.size(), 1);
        QCOMPARE(r.recorder.judged[0].name, QString("IndexNow Test"));
        QCOMPARE(r.recorder.judged[0].outcome.kind, EngineOutcome::Success);
        QCOMPARE(r.recorder.records[0].postedTo, r.server.url("/indexnow"));
        QCOMPARE(r.recorder.records[0].method, QByteArray("POST"));
        QCOMPARE(r.report.entries.size(), 1);
        QVERIFY(r.report.entries[0].success);
        QCOMPARE(r.recorder.lastAcceptedAsked, 1); // for the sitemap's pages
    }

    // A site without a key gets one; its file is not on the site yet, so
    // nothing is sent and the message says what to put where.
    void missingKeyFileSendsNothing()
    {
        IndexNowRun r;
        QVERIFY(r.start(false));
        ScriptedMessages msgs;
        r.run();

        const QString key = KeptIndexNowKey(r.dir.path(), r.input.site.siteUrl);
        QVERIFY(!key.isEmpty());
        QCOMPARE(msgs.shown.size(), 2);
        QCOMPARE(msgs.shown[1].title, QString("IndexNow Key File"));
        QVERIFY2(msgs.shown[1].text.startsWith("Nothing has been sent to the IndexNow engines."),
                 qPrintable(msgs.shown[1].text));
        QVERIFY2(msgs.shown[1].text.contains("Put a file named " + key + ".txt that holds only the text " + key),
                 qPrintable(msgs.shown[1].text));
        QVERIFY(r.server.received("indexnow").isEmpty());
        QCOMPARE(r.recorder.judged.size(), 1);
        QCOMPARE(r.recorder.judged[0].outcome.kind, EngineOutcome::KeyFileMissing);
        QCOMPARE(r.report.entries[0].note, QString("key file missing; nothing sent"));
    }

    // "No" to the list: nothing is sent, and the engine counts as skipped.
    void declinedListSendsNothing()
    {
        IndexNowRun r;
        QVERIFY(r.start(true));
        QVERIFY(KeepIndexNowKey(r.dir.path(), r.input.site.siteUrl, kKey));
        ScriptedMessages msgs;
        msgs.answers = {MsgNo};
        r.run();
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.startsWith("1 address for IndexNow:"));
        QVERIFY(r.server.received("indexnow").isEmpty());
        QCOMPARE(r.recorder.judged[0].outcome.kind, EngineOutcome::Skipped);
        QCOMPARE(r.recorder.lastAcceptedAsked, 0); // no sitemap: the history is not read
    }
};

QTEST_MAIN(RunIndexNowTest)
#include "runindexnow_test.moc"
