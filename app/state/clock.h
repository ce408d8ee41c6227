#pragma once
// Time sources. Deadlines are measured as elapsed time, so that a wait that
// crosses midnight still ends. Tests replace the clock.
#include <QDateTime>
#include <QElapsedTimer>
#include <functional>

class Clock {
public:
    virtual ~Clock() = default;
    // Time of day in seconds, with fractions.
    virtual double secondsSinceMidnight() const;
    // Milliseconds on a clock that never jumps back.
    virtual qint64 monotonicMs() const;
    // The current local date and time.
    virtual QDateTime now() const;
    // A uniform random fraction in [0, 1).
    virtual double randomFraction();
};

Clock &programClock();
// Replaces the program's clock; nullptr restores the system clock.
void setClock(Clock *c);

// Whole seconds since midnight (the fraction dropped).
int WholeSecondsNow();
// Seconds from `start` to `now` on the seconds-since-midnight clock, across
// at most one midnight.
double SecondsBetween(double start, double now);

// Processes pending window events once, waiting at most maxWaitMs for one
// to arrive (never spinning).
void YieldOnce(int maxWaitMs = 20);
// Yields until cond() holds. timeoutMs < 0: no limit. Returns cond().
bool WaitUntil(const std::function<bool()> &cond, qint64 timeoutMs = -1);
// The same, with the way of sleeping between tests given: sleep(ms) must
// process events for at most ms milliseconds (it may return earlier).
bool WaitUntil(const std::function<bool()> &cond, qint64 timeoutMs, qint64 checkMs,
               const std::function<void(qint64 ms)> &sleep);
// Yields for the given number of seconds (measured on the monotonic clock).
void WaitSeconds(double seconds);
