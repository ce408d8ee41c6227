/*
 * Keeps the single manual-window launcher the program registers, for runs to read.
 */
#include "run/runhooks.h"

namespace {
ManualWindowLauncher g_manual;
} // namespace

void setManualWindowLauncher(ManualWindowLauncher launcher) { g_manual = std::move(launcher); }
const ManualWindowLauncher &manualWindowLauncher() { return g_manual; }
