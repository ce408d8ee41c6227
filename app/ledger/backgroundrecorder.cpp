#include "ledger/backgroundrecorder.h"

BackgroundLedgerRecorder::BackgroundLedgerRecorder(const QString &programFolder, qint64 evidenceBudgetBytes,
                                                   RunMode mode, const QString &programVersion,
                                                   const QJsonObject &options, int backlog)
    : m_backlog(qMax(1, backlog)), m_thread([this] { work(); })
{
    // The connection belongs to the thread that made it: the ledger is
    // opened there.
    post([=, this] {
        m_ledger = std::make_unique<Ledger>(programFolder, evidenceBudgetBytes);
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
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundLedgerRecorder::post(std::function<void()> job) const
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return qsizetype(m_jobs.size()) < m_backlog; });
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void BackgroundLedgerRecorder::waitUntilDone() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_working; });
}

void BackgroundLedgerRecorder::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_working = true;
        lock.unlock();
        m_changed.notify_all(); // room in the backlog
        job();
        lock.lock();
        m_working = false;
        m_changed.notify_all();
    }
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
    post([this, position, engine, record] {
        RunEngine &kept = m_recordedLists.engines[position];
        kept = engine;
        m_recorder->engineJudged(kept, record);
    });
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
