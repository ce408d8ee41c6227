#pragma once
// Parts of a run that other windows provide: the manual window that works
// through the manual queue beside the run, and the catalogue refresh and
// script upload before the first post. Each is registered once by the
// program; a run without them goes on without that step.
#include <QWidget>
#include <functional>

struct RunLists;
class RunProcedure;

// Shows the manual window (not modal) over the run's lists and returns it;
// the window clears ManualPending when its phase is over. The run deletes
// the window at its end if it still exists.
using ManualWindowLauncher = std::function<QWidget *(RunLists &lists, QWidget *runWindow)>;
void setManualWindowLauncher(ManualWindowLauncher launcher);
const ManualWindowLauncher &manualWindowLauncher();

// Steps run after the page file is made and before the log entry.
using RunStep = std::function<void(RunProcedure &run)>;
void setCategoryRefreshStep(RunStep step);
void setScriptUploadStep(RunStep step);
const RunStep &categoryRefreshStep();
const RunStep &scriptUploadStep();
