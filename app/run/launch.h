#pragma once
#include "submission/runinput.h"
#include "run/runprocedure.h"

class Ledger;

// What "Submit ->>" starts: the run window with browser views, shown, and
// the run, with the manual window shown by manualWindow when manual engines
// are included; at the end the report, modally, and then the program ends.
// With a ledger, the run is kept in it as it goes and the report's
// "History" opens it there.
void LaunchRun(const RunInput &input, const ManualWindowLauncher &manualWindow, Ledger *ledger);
