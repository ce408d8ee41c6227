#pragma once
// Time sources. Deadlines are measured as elapsed time, so that a wait that
// crosses midnight still ends. Tests replace the clock.
#include <QDateTime>
#include <QElapsedTimer>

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
