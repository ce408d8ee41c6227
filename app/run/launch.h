#pragma once
#include "run/runinput.h"

// What "Submit ->>" starts: the run window with browser views, shown, and
// the run; at the end the report, modally, and then the program ends.
void LaunchRun(const RunInput &input);
