#pragma once
// The command line of a batch run ("korpost --batch ..."): where the site
// data and the engine choice come from, the limits, and where the results
// go. Reading it checks only the form of the options; whether the named
// files and engines exist is the run's first step.
#include "submission/requestidentity.h"
#include "sessions/sessionfile.h"

#include <QString>
#include <QStringList>
#include <optional>

struct EngineChoice {
    QStringList names; // exact engine names
    QStringList types; // type codes, upper case
    bool all = false;
    bool empty() const { return names.isEmpty() && types.isEmpty() && !all; }
};

struct BatchOptions {
    QString appDir;       // the program folder with the data files
    RequestIdentity identity; // what the requests say about the program (the browser view's)
    QString sessionFile;  // a saved session (path, or its name in the data folder)
    LoadedSession site;   // site fields given as options; they win over the session's
    EngineChoice engines;
    int concurrency = 8;
    std::optional<double> serverWaitSeconds;   // default: the user data file's
    std::optional<double> feedbackWaitSeconds;
    bool refreshCatalogue = true; // category refresh, and the script upload with it
    bool uploadScripts = true;
    bool dryRun = false;
    QString reportFile;   // empty: standard output, or standard error when the JSON goes there
    QString jsonFile;     // empty: none; "-": standard output
    bool quiet = false;   // only errors on the terminal
    bool progress = false; // a progress line on standard error even when it is not a terminal
    double downloadWaitSeconds = 60; // the longest the category file or the checklist may take
    QString server;       // the maker's server, when given
    QString contact;
    bool recordInLedger = true; // the run goes into the submission ledger
    int skipRecentDays = 0;     // leave out engines that accepted the site within so many days (0: none)
    bool retryFailed = false;   // only engines whose last outcome for the site was a failure
    bool indexNowSitemap = false; // IndexNow engines get the sitemap's changed pages too
};

struct BatchCommandLine {
    enum Action { Run, ListEngines, ListTypes, History, ShowText, Refuse };
    Action action = Refuse;
    BatchOptions options;
    QString text;  // ShowText: help or version; Refuse: the one-line reason
};

// True when the arguments ask for a batch run (the program name aside).
bool IsBatchCommandLine(const QStringList &arguments);
// The exit statuses of a batch run.
enum BatchExit { ExitAllPosted = 0, ExitSomeFailed = 1, ExitBadArguments = 2, ExitOutputFailed = 3 };
// Reads the arguments, the program name first. currentDir is the default
// program folder.
BatchCommandLine ParseBatchCommandLine(const QStringList &arguments, const QString &currentDir);
