#pragma once
// A run kept in the ledger from a thread of its own, for the batch run:
// the thread that posts hands each judged engine over and goes on, and the
// disk's time (the evidence, the row's transaction) is spent beside it.
// The engines judged close together (within kGatherTime of the first, or
// as many as half the backlog) are written together, in one transaction: a
// run of engines that answer at once never waits on a transaction per
// engine. At most `backlog` judged engines wait or are being written (the
// one that posts waits for room), so a kill loses no more than those
// besides the engines on their way; the end of the run waits until every
// engine is written.
#include "ledger/ledger.h"
#include "ledger/ledgerrecorder.h"

#include <QJsonObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BackgroundLedgerRecorder : public RunRecorder {
public:
    // Opens its own connection to the ledger of programFolder, which the
    // caller has just opened (and so read for damage) itself.
    BackgroundLedgerRecorder(const QString &programFolder, qint64 evidenceBudgetBytes, RunMode mode,
                             const QString &programVersion, const QJsonObject &options, int backlog);
    ~BackgroundLedgerRecorder() override;
    BackgroundLedgerRecorder(const BackgroundLedgerRecorder &) = delete;
    BackgroundLedgerRecorder &operator=(const BackgroundLedgerRecorder &) = delete;

    // The run's id in the ledger once runStarted has returned (0: not recorded).
    qint64 runId() const;
    // The first problem of the ledger, once the run has ended (else empty).
    QString takeProblem();

    // Waits until the run's row is there.
    void runStarted(const RunInput &input, const RunLists &lists) override;
    // Hands the engine over; waits only while the backlog is full.
    void engineJudged(const RunEngine &engine, const PostRecord &record) override;
    // Waits until every engine is written and the run's end recorded.
    void runEnded(const RunLists &lists) override;
    // Asked of the ledger on its thread; waits for the answer.
    QDateTime lastAccepted(const QString &siteAddress, const QString &engineType) const override;

private:
    // A job is a task (the run's start or end, a question) or, when it has
    // none, an engine judged.
    struct Job {
        std::function<void()> task;
        RunEngine engine;
        LedgerRecorder::Judged judged;
    };
    static constexpr std::chrono::milliseconds kGatherTime{2};
    // Queue a job for the recording thread / wait until it has run them all;
    // the queue is the one state a question of the ledger changes.
    void post(std::function<void()> task) const;
    void enqueue(Job job) const;
    // Whether the writer should write what waits now (called locked).
    bool gathered() const;
    void waitUntilDone() const;
    void work();
    void runJobs(std::deque<Job> &jobs);

    const int m_backlog;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_forWriter; // jobs to write, or closing
    mutable std::condition_variable m_forPoster; // room in the backlog, or all written
    mutable std::deque<Job> m_jobs;
    mutable int m_tasksWaiting = 0; // tasks among the jobs: written without gathering
    qsizetype m_inHand = 0; // jobs taken by the recording thread, not yet done
    bool m_closing = false;
    qint64 m_runId = 0;
    QString m_problem;
    const RunLists *m_lists = nullptr; // the run's lists, read on the posting thread only

    // Made, used and destroyed on the recording thread only.
    std::unique_ptr<Ledger> m_ledger;
    std::unique_ptr<LedgerRecorder> m_recorder;
    RunLists m_recordedLists;

    std::thread m_thread; // last: started once everything above is there
};
