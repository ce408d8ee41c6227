/*
 * Implements the waits declared alongside. WaitUntil tests the condition and then sleeps for the
 * shorter of the check interval and the time left. It sleeps either with a single event pass
 * (YieldOnce) or with an EventWait, whose loop ends on a wake signal or on its deadline timer.
 * WaitQuietly builds one EventWait and reuses it for every sleep of a wait.
 */
#include "state/wait.h"

#include "state/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void YieldOnce(int maxWaitMs)
{
    if (!QCoreApplication::instance())
        return;
    QEventLoop loop;
    // The empty single-shot timer makes sure an event arrives within maxWaitMs, so the
    // WaitForMoreEvents pass cannot block for longer than that.
    QTimer::singleShot(maxWaitMs, &loop, [] {});
    loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

bool WaitUntil(const std::function<bool()> &cond, qint64 timeoutMs, qint64 checkMs,
               const std::function<void(qint64 ms)> &sleep)
{
    const qint64 start = programClock().monotonicMs();
    while (!cond()) {
        qint64 ms = checkMs;
        if (timeoutMs >= 0) {
            const qint64 left = start + timeoutMs - programClock().monotonicMs();
            // At the deadline cond is tested once more, so a condition that came true during the
            // last sleep still counts as met.
            if (left <= 0)
                return cond();
            // A negative checkMs sleeps through all the time left; checkMs 20 with 7 ms left
            // sleeps 7.
            ms = ms < 0 ? left : qMin(ms, left);
        }
        sleep(ms);
    }
    return true;
}

bool WaitUntil(const std::function<bool()> &cond, qint64 timeoutMs)
{
    return WaitUntil(cond, timeoutMs, 20, [](qint64 ms) { YieldOnce(static_cast<int>(ms)); });
}

EventWait::EventWait(const WakeSignals &wake)
{
    m_deadline.setSingleShot(true);
    // A coarse timer may fire a few percent late; deadlines are met to the
    // millisecond.
    m_deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    if (wake)
        wake(m_loop);
}

void EventWait::sleep(qint64 ms)
{
    if (!QCoreApplication::instance())
        return;
    if (ms >= 0)
        m_deadline.start(int(qBound<qint64>(0, ms, qint64(24) * 3600 * 1000)));
    m_loop.exec();
    m_deadline.stop();
}

void WaitForEvents(qint64 ms, const WakeSignals &wake)
{
    EventWait(wake).sleep(qMax<qint64>(ms, 0));
}

bool WaitQuietly(const std::function<bool()> &cond, qint64 timeoutMs, const WakeSignals &wake, qint64 checkMs)
{
    if (!QCoreApplication::instance())
        return WaitUntil(cond, timeoutMs);
    // Nothing to wake on and no deadline would sleep for ever.
    if (checkMs < 0 && !wake && timeoutMs < 0)
        checkMs = 100;
    EventWait wait(wake);
    return WaitUntil(cond, timeoutMs, checkMs, [&wait](qint64 ms) { wait.sleep(ms); });
}
