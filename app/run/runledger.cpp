/*
 * Connects a window run to the ledger: WindowRunOptions summarises the run's settings,
 * WindowRunRecorder forwards each run event to a LedgerRecorder and shows a ledger problem after
 * the start and after the end, and RecordWindowRun attaches the recorder and a screenshot source
 * to the run.
 */
#include "run/runledger.h"

#include "htmlview/htmlview.h"
#include "run/runwindow.h"
#include "state/programstate.h"
#include "ui/screenshot.h"

#include <QPointer>
#include <QWidget>

QJsonObject WindowRunOptions(const RunInput &input)
{
    const ProgramState &s = programState();
    int chosen = 0, manual = 0;
    for (const EngineListEntry &e : input.engines) {
        chosen += e.selected ? 1 : 0;
        manual += e.selected && e.kind == EngineKind::Manual ? 1 : 0;
    }
    QJsonObject j;
    j.insert(QStringLiteral("serverWaitSeconds"), s.ServerWaitSeconds);
    j.insert(QStringLiteral("feedbackWaitSeconds"), s.FeedbackWaitSeconds);
    // Always 1 for a window run.
    j.insert(QStringLiteral("concurrency"), 1);
    j.insert(QStringLiteral("engines"), QStringLiteral("%1 chosen, %2 of them manual").arg(chosen).arg(manual));
    return j;
}

WindowRunRecorder::WindowRunRecorder(Ledger &ledger, const QJsonObject &options, ProblemTeller tell)
    : m_ledger(ledger), m_recorder(ledger, RunMode::Window, QStringLiteral(KORPOST_VERSION), options),
      m_tell(std::move(tell))
{}

void WindowRunRecorder::tellProblem()
{
    // The text from takeProblem is shown only when it is non-empty and a teller was given.
    if (const QString why = m_ledger.takeProblem(); !why.isEmpty() && m_tell)
        m_tell(why);
}

void WindowRunRecorder::runStarted(const RunInput &input, const RunLists &lists)
{
    m_recorder.runStarted(input, lists);
    tellProblem();
}

void WindowRunRecorder::engineJudged(const RunEngine &engine, const PostRecord &record)
{
    m_recorder.engineJudged(engine, record);
}

void WindowRunRecorder::runEnded(const RunLists &lists)
{
    m_recorder.runEnded(lists);
    tellProblem();
}

void RecordWindowRun(RunWindow &form, WindowRunRecorder &recorder)
{
    RunProcedure &run = form.run();
    run.setRecorder(&recorder);
    // A QPointer becomes null if the view is deleted later, instead of leaving a dangling pointer
    // in the shooter; without a working view it is null from the start.
    QPointer<QWidget> view = form.workingView() ? form.workingView()->widget() : nullptr;
    run.setViewShooter([view] { return WidgetScreenshotPng(view); });
}
