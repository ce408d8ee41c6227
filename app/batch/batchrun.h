#pragma once
// A submission run from the command line: the same catalogue, scripts,
// category refresh, script upload, log entry, form pages, success rules
// and report text as a run in the window, without a window or a browser.
// The forms are sent several engines at once. Nothing in the program
// folder needs to be written: the engine index is read from the scripts
// afresh, and only the category refresh replaces a file there.
#include "batch/batchoptions.h"
#include "batch/batchresults.h"
#include "catalogue/datafiles.h"
#include "submission/runinput.h"
#include "startup/startupdata.h"

#include <QString>
#include <cstdio>
#include <optional>

// What a batch run reads before it sends anything.
struct BatchData {
    StartupData startup;
    RunInput input;      // the engine list with the chosen engines selected, and the site
    ScriptBytes scripts; // the scripts read whole with the index, by path
};

// Reads the data files, the session and the engine choice, writing
// nothing. Nothing when something is missing, unreadable or unknown; error
// then says what, in one line.
std::optional<BatchData> ReadBatchData(const BatchOptions &options, QString *error);

// The category names nearest to a text that is not one of them (at most
// three, nearest first).
QStringList NearestCategories(const QString &text, const QStringList &categories);

struct BatchOutput {
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    bool terminal = false; // err is a terminal: the progress line shows without --progress
};

// The run. Once it is over and its results are written, it ends the process
// with the exit status (BatchExit, or 128 + the signal that stopped it); it
// returns only a refusal's status, or a dry run's.
int RunBatch(const BatchOptions &options, const BatchOutput &output);
// --history: the site's runs from the submission ledger; no network.
int HistoryForBatch(const BatchOptions &options, const BatchOutput &output);
// --list-engines and --list-types: no network.
int ListForBatch(const BatchCommandLine &command, const BatchOutput &output);

// The program's entry for "korpost --batch ...": a core application only
// (no display, no browser), the command line read, the run. identity: the
// browser view's, so that engines see the same requests from both runs.
int BatchMain(int argc, char **argv, const RequestIdentity &identity);
