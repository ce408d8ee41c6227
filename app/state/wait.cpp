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
            if (left <= 0)
                return cond();
            ms = qMin(ms, left);
        }
        sleep(ms);
    }
    return true;
}

bool WaitUntil(const std::function<bool()> &cond, qint64 timeoutMs)
{
    return WaitUntil(cond, timeoutMs, 20, [](qint64 ms) { YieldOnce(static_cast<int>(ms)); });
}

void WaitForEvents(qint64 ms, const WakeSignals &wake)
{
    if (!QCoreApplication::instance())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (wake)
        wake(loop);
    timer.start(int(qBound<qint64>(0, ms, qint64(24) * 3600 * 1000)));
    loop.exec();
}

bool WaitQuietly(const std::function<bool()> &cond, qint64 timeoutMs, const WakeSignals &wake, qint64 checkMs)
{
    return WaitUntil(cond, timeoutMs, checkMs, [&wake](qint64 ms) { WaitForEvents(ms, wake); });
}
