#include "submission/submissionrun.h"

#include "state/makeroptions.h"
#include "state/programstate.h"
#include "submission/formpages.h"

void BuildWorkLists(const RunInput &input, RunLists &lists, RunDriver &driver)
{
    const int lastIndex = int(input.engines.size()) - 1;
    SortingPass(input, lists, driver.passStarted(RunPass::Sorting, lastIndex));
    CompilingPass(input, lists, driver.passStarted(RunPass::Compiling, lastIndex));
    MarkUnpostedEntries(lists);
}

MakerPage LogEntryPage(const SiteData &site, const QString &appTitle)
{
    MakerPage page;
    page.lines = BuildLogPage(site, appTitle, programState().MakerUrl(QString::fromLatin1(kLogEntryPath)));
    // The log entry has no engine name of its own: the window's line keeps
    // the last one it showed.
    page.displayUrl = site.siteUrl;
    return page;
}

namespace {

void refreshCatalogue(RunDriver &driver)
{
    QString problem;
    const auto fetch = [&driver](const QString &address, qint64 startMs) { return driver.fetch(address, startMs); };
    if (!RefreshCategoryFile(fetch, programState().AppDir, &problem) && !problem.isEmpty())
        driver.warn(QStringLiteral("the category file could not be replaced (%1); the old one stays").arg(problem));
}

void uploadNewScripts(const RunLists &lists, const SiteData &site, RunDriver &driver)
{
    QStringList refused;
    UploadNewScripts([&driver](const QString &address, qint64 startMs) { return driver.fetch(address, startMs); },
                     lists.automatic, {site.email, programState().AppDir},
                     [&driver](const MakerPage &page) { return driver.postMakerPage(page); }, &refused,
                     [&driver] { return driver.stopRequested(); });
    if (!refused.isEmpty())
        driver.scriptsNotSent(refused);
}

} // namespace

void RunSubmission(const RunInput &input, const RunSteps &steps, RunLists &lists, RunDriver &driver,
                   RunRecorder *recorder)
{
    BuildWorkLists(input, lists, driver);
    if (recorder)
        recorder->runStarted(input, lists);
    const bool canPost = driver.prepareToPost(lists);
    if (steps.refreshCatalogue && !driver.stopRequested())
        refreshCatalogue(driver);
    if (canPost && steps.uploadScripts && !driver.stopRequested())
        uploadNewScripts(lists, input.site, driver);
    if (canPost && steps.logEntry && !driver.stopRequested())
        driver.postMakerPage(LogEntryPage(input.site, programState().AppTitle));
    const auto judged = [&lists, recorder](const EngineRow &engine, const EngineOutcome &outcome,
                                           const PostRecord &record) {
        const RunEngine *recorded = lists.recordOutcome(engine.name, outcome);
        if (recorder && recorded)
            recorder->engineJudged(*recorded, record);
    };
    if (!driver.stopRequested())
        driver.postEngines(lists, canPost, judged);
    driver.finishRun(lists);
    if (recorder)
        recorder->runEnded(lists);
}

ReportData BuildReportData(const RunLists &lists, int runStartTime, const QString &appTitle, const SiteData &site)
{
    ReportData d;
    d.runStartTime = runStartTime;
    d.appTitle = appTitle;
    d.site = site;
    for (const RunEngine &engine : lists.engines) {
        ReportEntry e;
        e.text = engine.listText();
        e.success = engine.succeeded();
        if (!e.success)
            e.note = engine.outcome.note();
        d.entries << e;
    }
    return d;
}
