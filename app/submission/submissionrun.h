#pragma once
// One submission run as a sequence of steps, the same whether a window or
// the command line drives it: the sorting and compiling passes, the
// category file afresh, the user's own scripts to the maker, the log entry,
// the engines, and the report's data. The driver says how pages are posted
// and documents fetched (a browser view, or requests built without one),
// shows the progress, and tells when the user stopped the run.
#include "submission/reportdata.h"
#include "submission/catalogrefresh.h"
#include "submission/indexnowstep.h"
#include "submission/runinput.h"
#include "submission/runlists.h"
#include "submission/runrecorder.h"

#include <QString>
#include <QStringList>

// Which of the optional steps a run takes.
struct RunSteps {
    bool refreshCatalogue = true; // the category file afresh
    bool uploadScripts = true;    // scripts the maker lacks to the maker
    bool logEntry = true;         // the log entry to the maker
};

enum class RunPass { Sorting, Compiling };

// What a run needs from the side that drives it.
class RunDriver {
public:
    virtual ~RunDriver() = default;

    // A pass over the engine list begins; hooks are called per entry.
    virtual PassHooks passStarted(RunPass pass, int lastIndex) = 0;
    // The work lists are made; nothing has been fetched or sent yet. False
    // when no page can be posted at all: the maker's pages are then left
    // out, and postEngines is told so.
    virtual bool prepareToPost(const RunLists &lists) = 0;
    // Fetches one of the maker's documents (none: the step is left out).
    virtual std::optional<DownloadedDocument> fetch(const QString &address, qint64 startMs) = 0;
    // Posts one of the run's own pages to the maker.
    virtual EngineOutcome postMakerPage(const MakerPage &page) = 0;
    // Scripts that could not be sent to the maker, and why; warnings about
    // a step that did not complete (the category file could not be stored).
    virtual void scriptsNotSent(const QStringList &refused) = 0;
    virtual void warn(const QString &text) = 0;
    // Posts the automatic work list (and lets the user work through the
    // manual queue), telling judged about each engine as it is judged.
    // canPost: prepareToPost's answer.
    using EngineJudged = std::function<void(const EngineRow &engine, const EngineOutcome &outcome, const PostRecord &record)>;
    virtual void postEngines(RunLists &lists, bool canPost, const EngineJudged &judged) = 0;
    // The IndexNow step: how the site is read, requests are posted and
    // waits pass.
    virtual IndexNowTransport indexNowTransport() = 0;
    // What the IndexNow step is doing, for the status line.
    virtual void indexNowStatus(const QString &text) = 0;
    // The addresses found, shown before anything is sent; false sends
    // nothing.
    virtual bool indexNowAddressesFound(const IndexNowAddressList &list) = 0;
    // The key file is missing or wrong: nothing is sent; the user is told
    // what to put where.
    virtual void indexNowKeyFileProblem(const KeyFileCheck &check) = 0;
    // One endpoint was judged (after judged has recorded it).
    virtual void indexNowJudged(const IndexNowEngineResult &result) = 0;
    // After the last engine: the manual engines have their outcomes once
    // this returns.
    virtual void finishRun(RunLists &lists) = 0;
    // The user or a signal stopped the run: no further step begins.
    virtual bool stopRequested() const = 0;
};

// The sorting and compiling passes; afterwards every engine without a
// script and every manual engine has its outcome marked.
void BuildWorkLists(const RunInput &input, RunLists &lists, RunDriver &driver);

// The run, from the passes to the last engine's outcome; recorder (when
// given) is told as it goes.
void RunSubmission(const RunInput &input, const RunSteps &steps, RunLists &lists, RunDriver &driver,
                   RunRecorder *recorder = nullptr);

// The IndexNow step for the chosen endpoints (none: nothing happens); since
// is the last accepted announcement of the site (invalid: none).
void AnnounceIndexNow(const RunInput &input, RunLists &lists, RunDriver &driver, const QDateTime &since,
                      const RunDriver::EngineJudged &judged);

// The log entry's page: the site's data with the program's title as the
// comment, posted to the maker's log address.
MakerPage LogEntryPage(const SiteData &site, const QString &appTitle);

// The report's view of a run's lists: every engine with its outcome.
ReportData BuildReportData(const RunLists &lists, int runStartTime, const QString &appTitle, const SiteData &site);
