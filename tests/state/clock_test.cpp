#include "state/clock.h"
#include "state/wait.h"

#include <QCoreApplication>
#include <QTimer>
#include <ctime>
#include <gtest/gtest.h>

TEST(SecondsBetween, AcrossMidnight)
{
    EXPECT_DOUBLE_EQ(SecondsBetween(100, 160), 60);
    EXPECT_DOUBLE_EQ(SecondsBetween(86390, 5), 15); // 23:59:50 to 00:00:05
    EXPECT_DOUBLE_EQ(SecondsBetween(10, 10), 0);
}

namespace {
// A clock that stands just before midnight and wraps to 0 after a few reads.
struct WrappingClock : Clock {
    mutable double t = 86399.0;
    double secondsSinceMidnight() const override
    {
        t += 0.25;
        if (t >= 86400.0)
            t -= 86400.0;
        return t;
    }
};

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
} // namespace

TEST(WaitUntil, DeadlineAcrossMidnightEnds)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    WrappingClock c;
    setClock(&c);
    const double start = programClock().secondsSinceMidnight();
    // Two seconds later on this clock lies after midnight.
    const bool ended = WaitUntil([&] { return SecondsBetween(start, programClock().secondsSinceMidnight()) >= 2.0; }, 5000);
    setClock(nullptr);
    EXPECT_TRUE(ended);
}

TEST(WaitUntil, WakesOnEventsAndDoesNotSpin)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    bool flag = false;
    QTimer::singleShot(600, [&] { flag = true; });
    const double cpu0 = CpuSeconds();
    const qint64 t0 = programClock().monotonicMs();
    EXPECT_TRUE(WaitUntil([&] { return flag; }, 5000));
    const qint64 waited = programClock().monotonicMs() - t0;
    EXPECT_GE(waited, 550);
    EXPECT_LT(waited, 2000);
    // 600 ms of waiting must cost only a small part of that in processor time.
    EXPECT_LT(CpuSeconds() - cpu0, 0.15);
    EXPECT_FALSE(WaitUntil([] { return false; }, 100));
}

// A wait that only its deadline or a wake signal can end sleeps through:
// it tests its condition when it starts, when woken and at its deadline.
TEST(WaitQuietly, SleepsUntilAWakeSignalOrItsDeadline)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    int tests = 0;
    const qint64 t0 = programClock().monotonicMs();
    EXPECT_FALSE(WaitQuietly([&] { ++tests; return false; }, 300, {}, -1));
    EXPECT_GE(programClock().monotonicMs() - t0, 300);
    EXPECT_LE(tests, 3);

    QTimer signaller;
    signaller.setSingleShot(true);
    bool flag = false;
    QObject::connect(&signaller, &QTimer::timeout, [&] { flag = true; });
    signaller.start(100);
    tests = 0;
    const qint64 t1 = programClock().monotonicMs();
    const WakeSignals wake = [&](QEventLoop &loop) {
        QObject::connect(&signaller, &QTimer::timeout, &loop, &QEventLoop::quit);
    };
    EXPECT_TRUE(WaitQuietly([&] { ++tests; return flag; }, 5000, wake, -1));
    EXPECT_LT(programClock().monotonicMs() - t1, 2000);
    EXPECT_EQ(tests, 2);
}
