#pragma once
// The window run kept in the submission ledger: the ledger's recorder on
// the run, a picture of the working view as each engine is judged, and the
// user told once when the ledger cannot be opened or written (the run goes
// on without it).
#include "ledger/ledgerrecorder.h"
#include "submission/runrecorder.h"

#include <QJsonObject>

#include <functional>

class RunWindow;

// What shaped a window run, for the ledger: the waits and the choice.
QJsonObject WindowRunOptions(const RunInput &input);

class WindowRunRecorder : public RunRecorder {
public:
    // tell: shows a problem of the ledger to the user (once per ledger).
    using ProblemTeller = std::function<void(const QString &problem)>;
    WindowRunRecorder(Ledger &ledger, const QJsonObject &options, ProblemTeller tell);

    // The run's id in the ledger (0 while, or when, it is not recorded).
    qint64 runId() const { return m_recorder.runId(); }
    Ledger &ledger() { return m_ledger; }

    // A ledger that cannot be opened is told before the first post; one
    // that could not keep an engine, when the run is over, so that no
    // message holds up a post on its way.
    void runStarted(const RunInput &input, const RunLists &lists) override;
    void engineJudged(const RunEngine &engine, const PostRecord &record) override;
    void runEnded(const RunLists &lists) override;

private:
    void tellProblem();

    Ledger &m_ledger;
    LedgerRecorder m_recorder;
    ProblemTeller m_tell;
};

// Records the window's run through recorder, with a picture of the working
// view for every engine judged.
void RecordWindowRun(RunWindow &form, WindowRunRecorder &recorder);
