#include "state/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTime>
#include <QTimer>

namespace {
struct SystemClock : Clock {};
SystemClock g_system;
Clock *g_clock = &g_system;
QElapsedTimer &monotonic()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

double Clock::secondsSinceMidnight() const
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

qint64 Clock::monotonicMs() const { return monotonic().elapsed(); }

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

double Clock::randomFraction() { return QRandomGenerator::global()->generateDouble(); }

Clock &programClock() { return *g_clock; }
void setClock(Clock *c) { g_clock = c ? c : &g_system; }

int WholeSecondsNow() { return static_cast<int>(programClock().secondsSinceMidnight()); }

double SecondsBetween(double start, double now)
{
    double d = now - start;
    if (d < 0)
        d += 86400.0;
    return d;
}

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

void WaitSeconds(double seconds)
{
    const qint64 start = programClock().monotonicMs();
    const qint64 ms = static_cast<qint64>(seconds * 1000);
    while (programClock().monotonicMs() - start < ms)
        YieldOnce();
}
