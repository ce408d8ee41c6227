#pragma once
// The part of a run that another window provides: the manual window that
// works through the manual queue beside the run. It is registered once by
// the program; a run without it counts the manual engines as failed.
#include <QWidget>
#include <functional>

struct RunLists;

// Shows the manual window (not modal) over the run's lists and returns it;
// the window clears ManualPending when its phase is over. The run deletes
// the window at its end if it still exists.
using ManualWindowLauncher = std::function<QWidget *(RunLists &lists, QWidget *runWindow)>;
void setManualWindowLauncher(ManualWindowLauncher launcher);
const ManualWindowLauncher &manualWindowLauncher();

