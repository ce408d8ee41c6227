// The window run's recorder: a ledger that cannot be opened is told before
// the first post, one that fails on the way when the run is over, and
// either only once; the run's rows carry the window's mode and options.
#include "ledger/ledger.h"
#include "run/runledger.h"
#include "state/programstate.h"
#include "writefault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Three engines, two of them chosen and one of those manual. The unchosen one is left out of the
// "2 chosen, 1 of them manual" summary that the first test expects.
RunInput siteInput()
{
    RunInput in;
    in.site.siteTitle = "Ann's Garden";
    in.site.siteUrl = "http://garden.example/";
    in.engines = {{"Alpha", EngineKind::Automatic, true},
                  {"Hand", EngineKind::Manual, true},
                  {"Unchosen", EngineKind::Automatic, false}};
    return in;
}

// Each engine is automatic and already judged a success with status 200, standing in for a run's
// lists.
RunLists listsOf(const QStringList &names)
{
    RunLists lists;
    for (const QString &name : names)
        lists.engines.append(RunEngine{name, EngineKind::Automatic, "SPIDER", {}, {EngineOutcome::Success, 200}});
    return lists;
}
} // namespace

class RunLedgerTest : public QObject {
    Q_OBJECT
private slots:
    void recordsTheRunAsTheWindows()
    {
        resetProgramState();
        programState().ServerWaitSeconds = 45;
        programState().FeedbackWaitSeconds = 6;
        QTemporaryDir dir;
        Ledger ledger(dir.path());
        QStringList told;
        // Every message meant for the user lands in told, so an empty list means the recorder
        // reported no problem.
        WindowRunRecorder recorder(ledger, WindowRunOptions(siteInput()), [&](const QString &why) { told << why; });
        RunLists lists = listsOf({"Alpha", "Bravo"});
        recorder.runStarted(siteInput(), lists);
        PostRecord record;
        record.postedTo = "http://alpha.example/add";
        record.answerHead = "<p>Thanks</p>";
        // answerBytes is the head's size, so the evidence read back later holds the same bytes.
        record.answerBytes = record.answerHead.size();
        recorder.engineJudged(lists.engines[0], record);
        recorder.runEnded(lists);
        QVERIFY(told.isEmpty());
        const std::optional<LedgerRunHistory> run = ledger.runHistory(recorder.runId());
        QVERIFY(run);
        QCOMPARE(run->run.mode, RunMode::Window);
        QCOMPARE(run->run.programVersion, QString(KORPOST_VERSION));
        // The recorded options reflect the wait set in programState above and one post at a time.
        QCOMPARE(run->run.options.value("serverWaitSeconds").toInt(), 45);
        QCOMPARE(run->run.options.value("concurrency").toInt(), 1);
        QCOMPARE(run->run.options.value("engines").toString(), QString("2 chosen, 1 of them manual"));
        // Two rows are expected even though only Alpha went through engineJudged.
        QCOMPARE(run->submissions.size(), 2);
        QCOMPARE(run->submissions[0].postedTo, QString("http://alpha.example/add"));
        QCOMPARE(ledger.readEvidence(run->submissions[0]).answer, QByteArray("<p>Thanks</p>"));
    }

    // Off from the start: told once, before anything is posted.
    void aLedgerThatIsOffIsToldOnce()
    {
        QTemporaryDir dir;
        // A ledger under a folder that does not exist cannot be opened.
        Ledger off(dir.filePath("missing"));
        QStringList told;
        WindowRunRecorder recorder(off, {}, [&](const QString &why) { told << why; });
        RunLists lists = listsOf({"Alpha"});
        recorder.runStarted(siteInput(), lists);
        QCOMPARE(told.size(), 1);
        QVERIFY(told[0].contains("the program folder does not exist"));
        recorder.engineJudged(lists.engines[0], PostRecord{});
        recorder.runEnded(lists);
        QCOMPARE(told.size(), 1);
        // With no ledger open there is no run row, and runId stays 0.
        QCOMPARE(recorder.runId(), 0);
    }

    // A full disk on the way: the run goes on, the engines after it are
    // recorded, and the user hears of it once, at the end.
    void aWriteThatFailsOnTheWayIsToldAtTheEnd()
    {
        QTemporaryDir dir;
        Ledger ledger(dir.path());
        QStringList told;
        WindowRunRecorder recorder(ledger, {}, [&](const QString &why) { told << why; });
        RunLists lists = listsOf({"Alpha", "Bravo"});
        recorder.runStarted(siteInput(), lists);
        QVERIFY(told.isEmpty());
        PostRecord record;
        // A non-empty answer gives engineJudged something to write while the write failure is in
        // force.
        record.answerHead = QByteArray(4096, 'a');
        {
            // The failure lasts only to the end of this block, so Bravo's write below meets a
            // working disk.
            ScopedWriteFailure full;
            recorder.engineJudged(lists.engines[0], record);
        }
        recorder.engineJudged(lists.engines[1], record);
        QVERIFY(told.isEmpty());
        recorder.runEnded(lists);
        QCOMPARE(told.size(), 1);
        // The message opens with the ledger's path in native separators.
        QVERIFY2(told[0].startsWith("The submission history (" + QDir::toNativeSeparators(ledger.path()) + ")"),
                 qPrintable(told[0]));
        const std::optional<LedgerRunHistory> run = ledger.runHistory(recorder.runId());
        QVERIFY(run);
        QStringList recorded;
        for (const LedgerSubmission &s : run->submissions)
            recorded << s.engineName;
        QVERIFY2(recorded.contains("Bravo"), qPrintable(recorded.join(',')));
    }
};

// The recorder uses no widgets, so no GUI application object is needed.
QTEST_GUILESS_MAIN(RunLedgerTest)
#include "runledger_test.moc"
