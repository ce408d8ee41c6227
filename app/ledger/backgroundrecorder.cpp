#include "ledger/backgroundrecorder.h"

BackgroundLedgerRecorder::BackgroundLedgerRecorder(const QString &programFolder, qint64 evidenceBudgetBytes,
                                                   RunMode mode, const QString &programVersion,
                                                   const QJsonObject &options, int backlog)
    : m_backlog(qMax(1, backlog)), m_thread([this] { work(); })
{
    // The connection belongs to the thread that made it: the ledger is
    // opened there.
    post([=, this] {
        m_ledger = std::make_unique<Ledger>(programFolder, evidenceBudgetBytes, QDateTime::currentDateTimeUtc(),
                                            Ledger::Check::JustChecked);
        m_recorder = std::make_unique<LedgerRecorder>(*m_ledger, mode, programVersion, options);
    });
}

BackgroundLedgerRecorder::~BackgroundLedgerRecorder()
{
    post([this] {
        m_recorder.reset();
        m_ledger.reset();
    });
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_forWriter.notify_all();
    m_thread.join();
}

void BackgroundLedgerRecorder::post(std::function<void()> task) const
{
    Job job;
    job.task = std::move(task);
    enqueue(std::move(job));
}

void BackgroundLedgerRecorder::enqueue(Job job) const
{
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        m_forPoster.wait(lock, [this] { return qsizetype(m_jobs.size()) + m_inHand < m_backlog; });
        if (job.task)
            ++m_tasksWaiting;
        m_jobs.push_back(std::move(job));
        // The writer is woken for the first job (to start gathering) and
        // once enough are there; in between it is busy or gathering.
        wake = m_jobs.size() == 1 || gathered();
    }
    if (wake)
        m_forWriter.notify_one();
}

bool BackgroundLedgerRecorder::gathered() const
{
    return m_closing || m_tasksWaiting > 0 || qsizetype(m_jobs.size()) >= qMax(1, m_backlog / 2);
}

void BackgroundLedgerRecorder::waitUntilDone() const
{
    std::unique_lock lock(m_mutex);
    m_forPoster.wait(lock, [this] { return m_jobs.empty() && m_inHand == 0; });
}

void BackgroundLedgerRecorder::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_forWriter.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
        // Engines judged close together are written in one transaction: a
        // transaction costs more than a row, and a run of engines that
        // answer at once would otherwise spend most of its time on them.
        // The wait is short and never holds up the one that posts, which
        // wakes the writer as soon as half the backlog is there.
        m_forWriter.wait_for(lock, kGatherTime, [this] { return gathered(); });
        if (m_jobs.empty())
            return;
        std::deque<Job> jobs;
        jobs.swap(m_jobs);
        m_inHand = qsizetype(jobs.size());
        m_tasksWaiting = 0;
        lock.unlock();
        runJobs(jobs);
        jobs.clear();
        lock.lock();
        m_inHand = 0;
        m_forPoster.notify_all();
    }
}

// The engines among the jobs go to the ledger together, up to the next
// task, so that they keep their order with the run's start and end.
void BackgroundLedgerRecorder::runJobs(std::deque<Job> &jobs)
{
    QVector<LedgerRecorder::Judged> judged;
    const auto recordJudged = [&] {
        if (!judged.isEmpty())
            m_recorder->enginesJudged(judged);
        judged.clear();
    };
    for (Job &job : jobs) {
        if (job.task) {
            recordJudged();
            job.task();
            continue;
        }
        m_recordedLists.engines[job.judged.position] = std::move(job.engine);
        judged.append(std::move(job.judged));
    }
    recordJudged();
}

qint64 BackgroundLedgerRecorder::runId() const { return m_runId; }

QString BackgroundLedgerRecorder::takeProblem()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_problem, QString());
}

void BackgroundLedgerRecorder::runStarted(const RunInput &input, const RunLists &lists)
{
    m_lists = &lists;
    RunInput site;
    site.site = input.site;
    post([this, site, engines = lists.engines] {
        m_recordedLists.engines = engines;
        m_recorder->runStarted(site, m_recordedLists);
        const qint64 id = m_recorder->runId();
        std::lock_guard lock(m_mutex);
        m_runId = id;
    });
    waitUntilDone();
}

QDateTime BackgroundLedgerRecorder::lastAccepted(const QString &siteAddress, const QString &engineType) const
{
    // The ledger's connection belongs to the recording thread; the question
    // waits its turn behind the engines already handed over.
    QDateTime answer;
    post([this, &answer, siteAddress, engineType] {
        const QDateTime found = m_recorder->lastAccepted(siteAddress, engineType);
        std::lock_guard lock(m_mutex);
        answer = found;
    });
    waitUntilDone();
    std::lock_guard lock(m_mutex);
    return answer;
}

void BackgroundLedgerRecorder::engineJudged(const RunEngine &engine, const PostRecord &record)
{
    if (!m_lists)
        return;
    const qsizetype position = &engine - m_lists->engines.constData();
    if (position < 0 || position >= m_lists->engines.size())
        return;
    Job job;
    job.engine = engine;
    job.judged = {int(position), record};
    enqueue(std::move(job));
}

void BackgroundLedgerRecorder::runEnded(const RunLists &lists)
{
    post([this, engines = lists.engines] {
        m_recordedLists.engines = engines;
        m_recorder->runEnded(m_recordedLists);
        const QString why = m_ledger->takeProblem();
        std::lock_guard lock(m_mutex);
        if (m_problem.isEmpty())
            m_problem = why;
    });
    waitUntilDone();
}
