// "korpost --batch" and the submission ledger, as a process against the
// catalogue server: --skip-recent and --retry-failed post exactly the
// engines the ledger calls for, and --history prints the site's runs.
#include "batchfolder.h"
#include "ledger/ledger.h"
#include "ledgerfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

namespace {

// The engines that answer at once, and the one that answers 500.
const QStringList kEngines{"Alpha Now", "Bravo Now", "Delta Error", "Echo Now", "Foxtrot Now"};

QString enginePath(const QString &name)
{
    return name == "Delta Error" ? "/engine/status/500/delta" : "/engine/ok/" + name.section(' ', 0, 0).toLower();
}

// The engines a run posted, by name, in the order of the list.
QStringList postedEngines(const QList<ReceivedRequest> &received)
{
    QStringList out;
    for (const QString &name : kEngines)
        for (const ReceivedRequest &r : received)
            if (r.path == enginePath(name))
                out << name;
    return out;
}

} // namespace

class TestBatchLedger : public QObject {
    Q_OBJECT

    CatServerFixture server;

    // A folder with the five engines and a ledger in which, for the sample
    // site, Alpha succeeded 40 days ago and Echo failed then; Bravo
    // succeeded 10 days ago while Delta and Foxtrot failed; Foxtrot
    // succeeded 2 days ago. Echo succeeded yesterday, for another site.
    std::unique_ptr<BatchFolder> folderWithHistory()
    {
        auto folder = std::make_unique<BatchFolder>(server);
        for (const QString &name : kEngines)
            folder->addEngine(name, "SPIDER", enginePath(name), "POST", {"text,title,%SITENAME%"});
        Ledger ledger(folder->path());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const struct {
            QString site;
            int daysAgo;
            QVector<std::pair<QString, Verdict>> engines;
        } runs[] = {
            {SampleSite().siteUrl, 40, {{"Alpha Now", Verdict::Succeeded}, {"Echo Now", Verdict::Failed}}},
            {SampleSite().siteUrl,
             10,
             {{"Bravo Now", Verdict::Succeeded}, {"Delta Error", Verdict::Failed}, {"Foxtrot Now", Verdict::Failed}}},
            {SampleSite().siteUrl, 2, {{"Foxtrot Now", Verdict::Succeeded}, {"Bravo Now", Verdict::NotJudged}}},
            {"http://elsewhere.example/", 1, {{"Echo Now", Verdict::Succeeded}}},
        };
        for (const auto &r : runs) {
            LedgerRun run = SampleRun(r.site, now.addDays(-r.daysAgo), RunMode::Window);
            const qint64 id = ledger.beginRun(run);
            int position = 0;
            for (const auto &[name, verdict] : r.engines) {
                LedgerSubmission s = SampleSubmission(id, position++, name, verdict, run.started);
                ledger.recordSubmission(s);
            }
            ledger.endRun(id, run.started.addSecs(60));
        }
        return folder;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY2(QFile::exists(BatchFolder::program()), qPrintable(BatchFolder::program()));
    }

    void choosesByTheLedger_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("posted");
        QTest::newRow("skip recent 30") << QStringList{"--all", "--skip-recent", "30"}
                                        << QStringList{"Alpha Now", "Delta Error", "Echo Now"};
        QTest::newRow("skip recent 5") << QStringList{"--all", "--skip-recent", "5"}
                                       << QStringList{"Alpha Now", "Bravo Now", "Delta Error", "Echo Now"};
        QTest::newRow("skip recent 0") << QStringList{"--all", "--skip-recent", "0"} << kEngines;
        QTest::newRow("retry failed") << QStringList{"--retry-failed"} << QStringList{"Delta Error", "Echo Now"};
        QTest::newRow("retry failed within a choice")
            << QStringList{"--retry-failed", "--engine", "Echo Now", "--engine", "Bravo Now"}
            << QStringList{"Echo Now"};
        QTest::newRow("both") << QStringList{"--retry-failed", "--skip-recent", "30"}
                              << QStringList{"Delta Error", "Echo Now"};
        QTest::newRow("nothing to retry") << QStringList{"--retry-failed", "--engine", "Alpha Now"} << QStringList{};
    }

    // Exactly the engines the ledger calls for are posted, and the run that
    // follows is kept in the ledger too.
    void choosesByTheLedger()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, posted);
        const std::unique_ptr<BatchFolder> folder = folderWithHistory();
        server.clearReceived();
        const BatchProcessResult r = folder->runBatch(
            QStringList{"--session", "sample site", "--no-refresh", "--json", folder->path("run.json")} + arguments);
        QVERIFY2(!r.crashed, r.err.constData());
        QCOMPARE(postedEngines(server.received("engine")), posted);
        if (posted.isEmpty()) {
            QCOMPARE(r.exitCode, 0);
            QVERIFY2(r.err.contains("no engine to retry"), r.err.constData());
            return;
        }
        QCOMPARE(r.exitCode, posted.contains("Delta Error") ? 1 : 0);
        const qint64 runId = ReadJsonObject(folder->path("run.json")).value("ledgerRun").toInteger();
        const std::optional<LedgerRunHistory> kept = Ledger(folder->path()).runHistory(runId);
        QVERIFY(kept);
        QCOMPARE(kept->run.mode, RunMode::Batch);
        // In the order of the list (they are judged in the order they answer).
        QVector<LedgerSubmission> rows = kept->submissions;
        std::sort(rows.begin(), rows.end(),
                  [](const LedgerSubmission &a, const LedgerSubmission &b) { return a.position < b.position; });
        QStringList recorded;
        for (const LedgerSubmission &s : rows)
            recorded << s.engineName;
        QCOMPARE(recorded, posted);
    }

    // --history: the site's runs, newest first, as text or JSON; other
    // sites' runs are not among them. Nothing is sent.
    void historyPrintsTheSitesRuns()
    {
        const std::unique_ptr<BatchFolder> folder = folderWithHistory();
        const qsizetype seenBefore = server.allRequests().size();
        const BatchProcessResult text = folder->runBatch({"--history", "--session", "sample site"});
        QCOMPARE(text.exitCode, 0);
        const QStringList lines = QString::fromUtf8(text.out).split('\n', Qt::SkipEmptyParts);
        QStringList runLines;
        for (const QString &line : lines)
            if (line.startsWith("Run "))
                runLines << line.section(',', 0, 1);
        QCOMPARE(runLines, (QStringList{"Run 3, window run", "Run 2, window run", "Run 1, window run"}));
        QVERIFY2(text.out.contains("  Delta Error: http_error, HTTP 500"), text.out.constData());
        QVERIFY(!text.out.contains("Run 4"));

        const BatchProcessResult json =
            folder->runBatch({"--history", "--url", "HTTP" + SampleSite().siteUrl.mid(4), "--json", "-"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject history = QJsonDocument::fromJson(json.out).object();
        const QJsonArray runs = history.value("runs").toArray();
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[2].toObject().value("submissions").toArray().size(), 2);
        QCOMPARE(server.allRequests().size(), seenBefore);
    }
};

QTEST_GUILESS_MAIN(TestBatchLedger)
#include "batchledger_test.moc"
