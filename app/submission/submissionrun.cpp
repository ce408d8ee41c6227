/*
 * Drives one submission through a RunDriver in a fixed order. It builds the work lists and tells
 * the recorder, then prepares to post. It then runs the optional catalogue refresh, script upload
 * and log entry, posts the automatic engines, announces to the IndexNow endpoints, and finishes.
 * Every judged engine goes through one callback, which records the outcome on each chosen engine
 * of that name and kind and hands the first of them to the recorder. Most steps are skipped once a
 * stop is requested, but finishRun and runEnded always run. BuildReportData later turns the lists
 * into the report's entries.
 */
#include "submission/submissionrun.h"

#include "state/makeroptions.h"
#include "state/programstate.h"
#include "submission/formpages.h"

void BuildWorkLists(const RunInput &input, RunLists &lists, RunDriver &driver)
{
    // An empty engine list gives -1, which ProgressBarWidth treats as "do not move".
    const int lastIndex = int(input.engines.size()) - 1;
    SortingPass(input, lists, driver.passStarted(RunPass::Sorting, lastIndex));
    CompilingPass(input, lists, driver.passStarted(RunPass::Compiling, lastIndex));
    // Runs last because it reads the automatic and IndexNow lists that the two passes filled.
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
    // A failed refresh with an empty problem text gives no warning. The old category file stays in
    // either case.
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
    // The scripts that were refused are handed over once, after the whole upload.
    if (!refused.isEmpty())
        driver.scriptsNotSent(refused);
}

} // namespace

void AnnounceIndexNow(const RunInput &input, RunLists &lists, RunDriver &driver, const QDateTime &since,
                      const RunDriver::EngineJudged &judged)
{
    // With no endpoints or a stop requested, nothing is shown or sent.
    if (lists.indexNow.isEmpty() || driver.stopRequested())
        return;
    const IndexNowTransport transport = driver.indexNowTransport();
    driver.indexNowStatus(input.indexNowSitemap ? QStringLiteral("IndexNow: reading the sitemap")
                                                : QStringLiteral("IndexNow: preparing"));
    const IndexNowAddressList list = CollectIndexNowAddresses(input.site, input.indexNowSitemap, since, transport);
    IndexNowHooks hooks;
    hooks.status = [&driver](const QString &text) { driver.indexNowStatus(text); };
    hooks.addressesFound = [&driver](const IndexNowAddressList &found) { return driver.indexNowAddressesFound(found); };
    hooks.keyFileProblem = [&driver](const KeyFileCheck &check) { driver.indexNowKeyFileProblem(check); };
    hooks.stopRequested = [&driver] { return driver.stopRequested(); };
    hooks.judged = [&](const IndexNowEngineResult &r) {
        PostRecord record;
        record.postedTo = r.postAddress;
        record.method = "POST";
        // The final address is filled only when something was sent. An empty sent means the
        // endpoint was never reached.
        record.finalAddress = r.sent.isEmpty() ? QString() : r.postAddress;
        record.seconds = r.seconds;
        // A success has no reason. Otherwise the endpoint's own reason is used, or the outcome's
        // note when that reason is empty.
        record.reason = r.outcome.succeeded() ? QString() : (r.reason.isEmpty() ? r.outcome.note() : r.reason);
        // The IndexNow type code on the row makes the judged callback record the outcome on the
        // IndexNow entry rather than on an automatic engine of the same name.
        judged({r.endpoint.name, QString::fromLatin1(kIndexNowEngineType), r.endpoint.base}, r.outcome, record);
        driver.indexNowJudged(r);
    };
    AnnounceToEndpoints(lists.indexNow, input.site, list, transport, hooks);
}

void RunSubmission(const RunInput &input, const RunSteps &steps, RunLists &lists, RunDriver &driver,
                   RunRecorder *recorder)
{
    BuildWorkLists(input, lists, driver);
    if (recorder)
        recorder->runStarted(input, lists);
    // A false result skips the upload and the log entry only. The catalogue refresh still happens,
    // and postEngines is still called with canPost false.
    const bool canPost = driver.prepareToPost(lists);
    if (steps.refreshCatalogue && !driver.stopRequested())
        refreshCatalogue(driver);
    if (canPost && steps.uploadScripts && !driver.stopRequested())
        uploadNewScripts(lists, input.site, driver);
    if (canPost && steps.logEntry && !driver.stopRequested())
        driver.postMakerPage(LogEntryPage(input.site, programState().AppTitle));
    const auto judged = [&lists, recorder](const EngineRow &engine, const EngineOutcome &outcome,
                                           const PostRecord &record) {
        // The row's type decides which kind of run engine takes the outcome.
        const EngineKind kind =
            engine.type == QLatin1String(kIndexNowEngineType) ? EngineKind::IndexNow : EngineKind::Automatic;
        const RunEngine *recorded = lists.recordOutcome(engine.name, outcome, kind);
        // When no chosen engine of that name and kind exists, the outcome is not recorded and the
        // recorder is not told.
        if (recorder && recorded)
            recorder->engineJudged(*recorded, record);
    };
    if (!driver.stopRequested())
        driver.postEngines(lists, canPost, judged);
    // Only a sitemap's pages are chosen by the time of the last acceptance:
    // asked for nothing else, since the question waits for the ledger's
    // backlog and reads the site's whole history.
    const bool sitemapAsked = !lists.indexNow.isEmpty() && input.indexNowSitemap && !driver.stopRequested();
    // Without a recorder or a sitemap request, since stays invalid.
    const QDateTime since = recorder && sitemapAsked
        ? recorder->lastAccepted(input.site.siteUrl, QString::fromLatin1(kIndexNowEngineType))
        : QDateTime();
    AnnounceIndexNow(input, lists, driver, since, judged);
    // Called even after a stop, so every engine reaches the recorder with its final outcome.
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
        e.pending = engine.outcome.pending();
        // Pending engines are not successes, so they get their note as well.
        if (!e.success)
            e.note = engine.outcome.note();
        d.entries << e;
    }
    return d;
}
