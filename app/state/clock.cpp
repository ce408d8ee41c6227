/*
 * The default Clock reads system time; programClock returns whichever clock setClock last
 * installed, falling back to the system clock.
 */
#include "state/clock.h"

#include <QRandomGenerator>
#include <QTime>

namespace {
struct SystemClock : Clock {};
SystemClock g_system;
Clock *g_clock = &g_system;
QElapsedTimer &monotonic()
{
    // Started on first use, so monotonicMs counts from the first call.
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
    // Example: start 86399.5 and now 0.5 give -86399, plus 86400 makes 1.0.
    if (d < 0)
        d += 86400.0;
    return d;
}
