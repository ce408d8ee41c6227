#pragma once
// SIGINT and SIGTERM during a batch run: the handler only notes the signal
// and writes its number into a pipe (both safe inside a signal handler);
// the event loop reads the pipe and asks the run to stop, so that the run
// ends in order and writes what it has. A second signal of either kind
// ends the program at once, as it would without the handler.
#include <QObject>

class QSocketNotifier;
class PostStop;

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Handles the two signals until destroyed, and asks stop to stop when
    // one arrives.
    explicit StopSignals(PostStop *stop);
    ~StopSignals() override;

    // The signal that arrived (0: none); also true between two events, so
    // that steps without an event loop can look.
    int received() const;
    // Passes a signal that arrived to stop now, without waiting for the
    // event loop.
    void check();

private:
    void onReadable();
    PostStop *m_stop;
    QSocketNotifier *m_notifier = nullptr;
};

// The exit status of a run ended by a signal: 128 + its number.
int ExitStatusForSignal(int signalNumber);
// "SIGINT", "SIGTERM".
const char *SignalName(int signalNumber);
