#pragma once
// Waiting on the one user-interface thread: every wait is a local event loop
// that sleeps until an event arrives or the next check is due, so that the
// windows stay responsive and nothing spins. Deadlines are elapsed times on
// the program's monotonic clock.
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <functional>

// Processes pending window events once, waiting at most maxWaitMs for one
// to arrive (never spinning).
void YieldOnce(int maxWaitMs = 20);
// Yields until cond() holds. timeoutMs < 0: no limit. Returns cond().
bool WaitUntil(const std::function<bool()> &cond, qint64 timeoutMs = -1);
// The same, with the way of sleeping between tests given: sleep(ms) must
// process events for at most ms milliseconds (it may return earlier).
// checkMs < 0: no test between wake-ups other than at the deadline (sleep is
// then called with -1 when there is none).
bool WaitUntil(const std::function<bool()> &cond, qint64 timeoutMs, qint64 checkMs,
               const std::function<void(qint64 ms)> &sleep);

// Connects the signals that should end a sleep early to loop.quit (for
// instance an HTML view's events; see WakeOnView).
using WakeSignals = std::function<void(QEventLoop &loop)>;

// One wait's event loop and deadline timer, made once and slept on as often
// as the wait needs: a sleep ends when a wake signal fires or its deadline
// comes, and on nothing else.
class EventWait {
public:
    explicit EventWait(const WakeSignals &wake = {});
    // Sleeps until a wake signal fires or ms milliseconds have passed;
    // ms < 0: until a wake signal fires.
    void sleep(qint64 ms);

private:
    QEventLoop m_loop;
    QTimer m_deadline;
};

// Runs the event loop for at most ms milliseconds; returns early when one of
// the wake signals fires.
void WaitForEvents(qint64 ms, const WakeSignals &wake = {});

// The quiet wait of a run: waits until cond() holds, testing it whenever a
// wake signal fires and, unless checkMs < 0, at least every checkMs.
// timeoutMs < 0: no limit. A condition that only the wake signals can change
// is waited on with checkMs -1, so that the wait sleeps until something
// happens. Returns cond().
bool WaitQuietly(const std::function<bool()> &cond, qint64 timeoutMs = -1, const WakeSignals &wake = {},
                 qint64 checkMs = 100);
