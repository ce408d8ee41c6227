#pragma once
// A submission run from the command line: the same catalogue, scripts,
// category refresh, script upload, log entry, form pages, success rules
// and report text as a run in the window, without a window or a browser.
// The forms are sent by the network layer, several engines at once.
#include "batch/batchoptions.h"
#include "batch/formposter.h"
#include "catalogue/engines.h"
#include "run/runinput.h"
#include "startup/startupdata.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdio>
#include <optional>

// What a batch run reads before it sends anything.
struct BatchData {
    StartupData startup;
    RunInput input; // the engine list with the chosen engines selected, and the site
};

// Reads the data files, the session and the engine choice. Nothing when
// something is missing, unreadable or unknown; error then says what, in
// one line.
std::optional<BatchData> ReadBatchData(const BatchOptions &options, QString *error);

// One chosen engine's result.
struct BatchEngineResult {
    QString name;
    QString type;
    EngineOutcome outcome;
    double seconds = 0;
    QString error;
};

// The JSON file: an array with one record per chosen engine.
QByteArray EngineResultsJson(const QVector<BatchEngineResult> &results);
// A word for the outcome in the JSON file ("success", "timeout", ...).
QString OutcomeCode(EngineOutcome::Kind kind);
// What --dry-run prints for one engine.
QByteArray DryRunText(const QString &name, const QString &type, const FormRequest &request);

struct BatchOutput {
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    bool progress = false; // a progress line on err (when it is a terminal)
};

// The run; returns the exit status: 0 every engine succeeded, 1 some
// failed, 2 bad arguments or data (with a one-line message on err and
// nothing sent).
int RunBatch(const BatchOptions &options, const BatchOutput &output);

// The program's entry for "korpost --batch ...": a core application only
// (no display, no browser), the command line read, the run.
int BatchMain(int argc, char **argv);
