#include "run/runhooks.h"

namespace {
ManualWindowLauncher g_manual;
RunStep g_refresh;
RunStep g_upload;
} // namespace

void setManualWindowLauncher(ManualWindowLauncher launcher) { g_manual = std::move(launcher); }
const ManualWindowLauncher &manualWindowLauncher() { return g_manual; }
void setCategoryRefreshStep(RunStep step) { g_refresh = std::move(step); }
void setScriptUploadStep(RunStep step) { g_upload = std::move(step); }
const RunStep &categoryRefreshStep() { return g_refresh; }
const RunStep &scriptUploadStep() { return g_upload; }
