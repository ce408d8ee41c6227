#include "run/runprocedure.h"

#include "catalogue/datafiles.h"
#include "htmlview/htmlview.h"
#include "run/viewfetch.h"
#include "sessions/indexnowkeys.h"
#include "submission/indexnowexchange.h"
#include "submission/formrequest.h"
#include "submission/formpages.h"
#include "submission/pagefile.h"
#include "state/clock.h"
#include "state/makeroptions.h"
#include "ui/endprogram.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "state/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <algorithm>

QString EnginesRemainingText(int remaining)
{
    if (remaining == 1)
        return QStringLiteral("1 Engine remaining");
    if (remaining == 0)
        return QStringLiteral("Last Engine!");
    return SpacedNumber(remaining) + QStringLiteral(" Engines remaining");
}

// The addresses shown before anything is sent; at most this many by name.
constexpr int kShownIndexNowAddresses = 20;

QString IndexNowAddressesQuestion(const IndexNowAddressList &list)
{
    QString text = IndexNowAddressText(list, kShownIndexNowAddresses);
    text.replace(QLatin1Char('\n'), CR);
    return text + CR + CR + QStringLiteral("Send them to the chosen IndexNow engines now?");
}

QString IndexNowKeyFileText(const KeyFileCheck &check)
{
    return QStringLiteral("Nothing has been sent to the IndexNow engines.") + CR + CR + check.problem + CR + CR
        + check.instruction + CR + CR
        + QStringLiteral("'User Options...' in the File menu writes the file for you (\"Write key file\") and "
                         "checks it once it is on the site (\"Check key file\").");
}

QString StopQuestionText() { return QStringLiteral("Do you really want to stop submission?"); }

QString StoppedText()
{
    return QStringLiteral("Submission has been terminated.") + CR + CR
        + QStringLiteral("Please ensure your dialer disconnects");
}

QString PausedText()
{
    return QStringLiteral("Automatic Submission has been Paused") + CR + CR
        + QStringLiteral("Click Ok to re-start submission at any time.") + CR
        + QStringLiteral("If you disconnect from the net you may need to re-connect manually before continuing");
}

RunProcedure::RunProcedure(const RunInput &input, HtmlView *workingView, SponsorViewMaker makeSponsorView, QObject *parent)
    : QObject(parent), m_input(input), m_workingView(workingView), m_makeSponsorView(std::move(makeSponsorView))
{
    m_submitter = new PageSubmitter(workingView, screen, [this] { changed(); }, this);
}

void RunProcedure::changed()
{
    if (m_screenChanged)
        m_screenChanged();
}

// Lets pending events through without waiting for new ones.
void RunProcedure::yieldOnce() { QCoreApplication::processEvents(); }

// The passes call this once per engine; the window is brought up to date
// and the events let through about once a frame, so the cost stays that of
// the passes themselves however long the engine list is.
void RunProcedure::yieldWhenDue()
{
    if (!m_passPacer.due(programClock().monotonicMs()))
        return;
    changed();
    yieldOnce();
}

void RunProcedure::setStatus(const QString &text, bool visible)
{
    screen.status = text;
    screen.statusVisible = visible;
    changed();
}

// Moves the inner bar; the window shows it at the next paced yield.
void RunProcedure::setBar(int index)
{
    const double w = ProgressBarWidth(index, m_lastIndex, kBarFullWidth);
    if (w >= 0)
        screen.progressBarWidth = w;
}

HtmlView *RunProcedure::ensureSponsorView()
{
    if (!m_sponsorView && m_makeSponsorView)
        m_sponsorView = m_makeSponsorView();
    return m_sponsorView;
}

// The sponsor view will not be shown again: its page and its share of the
// page process go.
void RunProcedure::releaseSponsorView()
{
    if (m_sponsorView)
        m_sponsorView->deleteLater();
    m_sponsorView = nullptr;
}

void RunProcedure::Load()
{
    const ProgramState &s = programState();
    if (s.SponsorPageDuringRun)
        if (HtmlView *view = ensureSponsorView())
            view->LoadUrl(s.MakerUrl(QStringLiteral("/wizard/ad1.html")));
    changed();
}

void RunProcedure::Run()
{
    screen.skipEnabled = false;
    m_runStartTime = WholeSecondsNow();
    RunSteps steps;
    // Without a fetch view the category file and the checklist are left out.
    steps.refreshCatalogue = steps.uploadScripts = bool(m_fetchFactory);
    if (m_recorder && m_shootView)
        m_submitter->setOnJudged([this] { m_lastShot = m_shootView(); });
    takeIndexNowSettings();
    RunSubmission(m_input, steps, lists, *this, m_recorder);
}

// The site's IndexNow key and the sitemap choice as the Options window
// keeps them; a site without a key gets one, which its key file must then
// hold (the run tells the user so).
void RunProcedure::takeIndexNowSettings()
{
    const bool anyIndexNow = std::any_of(m_input.engines.begin(), m_input.engines.end(), [](const EngineListEntry &e) {
        return e.selected && e.kind == EngineKind::IndexNow;
    });
    if (!anyIndexNow)
        return;
    const QString appDir = programState().AppDir;
    if (m_input.site.indexNowKey.isEmpty())
        m_input.site.indexNowKey = IndexNowKeyForSite(appDir, m_input.site.siteUrl);
    m_input.indexNowSitemap = m_input.indexNowSitemap || KeptIndexNowSitemap(appDir, m_input.site.siteUrl);
}

IndexNowTransport RunProcedure::indexNowTransport()
{
    const ProgramState &s = programState();
    IndexNowTransport t;
    t.fetch = NetworkFetcher(WebFetchLimits{});
    IndexNowPostLimits limits;
    limits.startMs = qint64(s.ServerWaitSeconds * 1000);
    limits.totalMs = qint64((s.ServerWaitSeconds + s.FeedbackWaitSeconds) * 1000);
    t.post = ExchangePoster(limits);
    // The window stays alive while an endpoint's Retry-After passes; its
    // Stop ends the program, so the wait is never cut short.
    t.wait = [](qint64 ms) {
        WaitQuietly([] { return false; }, ms, {}, -1);
        return true;
    };
    return t;
}

bool RunProcedure::indexNowAddressesFound(const IndexNowAddressList &list)
{
    setStatus(QStringLiteral("IndexNow: %1 addresses").arg(list.addresses.size()));
    return MsgBox(IndexNowAddressesQuestion(list), MsgYesNoQuestion, QStringLiteral("IndexNow")) == MsgYes;
}

void RunProcedure::indexNowKeyFileProblem(const KeyFileCheck &check)
{
    MsgBox(IndexNowKeyFileText(check), MsgExclamation, QStringLiteral("IndexNow Key File"));
}

void RunProcedure::finishRun(RunLists &) { closeRun(); }

// The sorting and compiling passes move the progress bar.
PassHooks RunProcedure::passStarted(RunPass pass, int lastIndex)
{
    m_lastIndex = lastIndex;
    if (pass == RunPass::Sorting) {
        setStatus(QStringLiteral("Sorting"));
        if (programState().ManualPending) {
            screen.barVisible = true;
            changed();
        }
    } else {
        changed();
        screen.barVisible = true;
        screen.progressBarWidth = 1;
        setStatus(QStringLiteral("Compiling"));
        yieldOnce();
    }
    PassHooks hooks;
    hooks.yield = [this] { yieldWhenDue(); };
    hooks.progress = [this](int i) { setBar(i); };
    return hooks;
}

bool RunProcedure::prepareToPost(const RunLists &)
{
    screen.barVisible = false;
    changed();
    waitOnSponsorPage();
    choosePageFile();
    return pageFileMade();
}

void RunProcedure::waitOnSponsorPage()
{
    const ProgramState &s = programState();
    setStatus(QStringLiteral("Connection/Authentification can take a while!"));
    yieldOnce();
    if (s.SponsorPageDuringRun)
        WaitQuietly([] { return false; }, qint64(s.AdPageSeconds * 1000), {}, -1);
}

void RunProcedure::choosePageFile()
{
    const PageFileChoice choice = ChoosePageFile(programState().AppDir, [] { return programClock().randomFraction(); });
    if (choice.ok) {
        PagePath = choice.path;
        PageUrl = FileUrlForPath(PagePath);
    } else {
        MsgBox(PageFileProblemMessage(choice), MsgExclamation, QStringLiteral("Temporary File"));
    }
    screen.statusVisible = true;
    changed();
}

std::optional<DownloadedDocument> RunProcedure::fetch(const QString &address, qint64 startMs)
{
    if (!m_fetchView && m_fetchFactory)
        m_fetchView = m_fetchFactory(this);
    return FetchThroughView(m_fetchView)(address, startMs);
}

// The log entry and the script uploads go through the page file and the
// working view, as an engine's form does.
EngineOutcome RunProcedure::postMakerPage(const MakerPage &page)
{
    if (!page.upload && m_workingView)
        m_workingView->CancelLoad(); // whatever the last upload's answer still sends is not wanted
    if (!pageFileMade() || !WritePageFile(PagePath, page.lines))
        return {EngineOutcome::PageError, 0};
    PagePost post;
    post.pageUrl = PageUrl;
    post.engineName = page.engineName.isEmpty() ? m_submitter->lastEngineName() : page.engineName;
    post.displayUrl = page.displayUrl;
    post.upload = page.upload;
    return m_submitter->SubmitPage(post);
}

void RunProcedure::scriptsNotSent(const QStringList &refused)
{
    setStatus(QStringLiteral("Not sent to Korvane: ") + refused.join(QStringLiteral("; ")));
}

// The manual window beside the run, and every automatic engine in turn.
void RunProcedure::postEngines(RunLists &runLists, bool canPost, const EngineJudged &judged)
{
    delete m_fetchView.data();
    ProgramState &s = programState();
    screen.statusVisible = false;
    screen.pauseEnabled = true;
    screen.skipEnabled = true;
    if (s.SponsorPageDuringRun)
        screen.sponsorViewEnlarged = true;
    else
        screen.sitepost = true;
    screen.connecting = false;
    changed();
    if (s.ManualPending)
        showManualWindow();

    m_lastIndex = int(runLists.automatic.size()) - 1;
    setStatus(QString());
    for (int i = 0; i <= m_lastIndex; ++i) {
        setStatus(EnginesRemainingText(m_lastIndex - i));
        const EngineRow &engine = runLists.automatic[i];
        if (!canPost) {
            judged(engine, {EngineOutcome::PageError, 0}, {});
            continue;
        }
        const EnginePage page = WriteEnginePage(engine.file, engine.name, PagePath, m_input.site);
        if (page.status == EnginePage::ScriptError) {
            MsgBox(ScriptErrorMessage(engine.name), MsgPlain, QStringLiteral("Error in Script"));
            judged(engine, {EngineOutcome::ScriptError, 0}, {{}, {}, {}, 0, 0, {}, {}, {}, page.detail});
            continue;
        }
        if (page.status == EnginePage::PageError) {
            judged(engine, {EngineOutcome::PageError, 0}, {{}, {}, {}, 0, 0, {}, {}, {}, page.detail});
            continue;
        }
        PagePost post;
        post.pageUrl = PageUrl;
        post.engineName = engine.name;
        post.displayUrl = m_input.site.siteUrl;
        m_lastShot.clear();
        QElapsedTimer clock;
        clock.start();
        const EngineOutcome outcome = m_submitter->SubmitPage(post);
        PostRecord record = m_recorder ? postRecord(page, clock.nsecsElapsed() / 1e9) : PostRecord{};
        record.reason = outcome.succeeded() ? QString() : outcome.note();
        judged(engine, outcome, record);
    }
}

// Where the engine's form went and what came back, as the working view
// holds it.
PostRecord RunProcedure::postRecord(const EnginePage &page, double seconds) const
{
    PostRecord record;
    const FormRequest request = BuildFormRequest(ReadFormPage(page.lines));
    record.postedTo = request.url.toString(QUrl::FullyEncoded);
    record.method = request.method;
    record.seconds = seconds;
    record.screenshotPng = m_lastShot;
    if (m_workingView) {
        const QByteArray answer = m_workingView->DocumentBytes();
        // As the batch run records it: encoded, so that the two runs' rows
        // of one engine are the same.
        record.finalAddress = QUrl(m_workingView->CurrentUrl()).toString(QUrl::FullyEncoded);
        record.answerBytes = answer.size();
        record.answerHead = answer.left(kRecordedAnswerBytes);
    }
    return record;
}

void RunProcedure::showManualWindow()
{
    if (m_manualLauncher)
        m_manualWindow = m_manualLauncher(lists, m_runWindow, m_recorder);
    // Nobody works through the manual queue: its engines stay failed.
    if (!m_manualWindow)
        programState().ManualPending = false;
}

void RunProcedure::closeRun()
{
    const ProgramState &s = programState();
    setStatus(screen.status, false);
    // A manual window that is gone can no longer end its phase.
    WaitQuietly([this] { return !programState().ManualPending || !m_manualWindow; });
    programState().ManualPending = false;
    if (m_manualWindow) {
        m_manualWindow->close();
        delete m_manualWindow.data();
    }

    if (m_workingView)
        m_workingView->CancelLoad();
    screen.sponsorViewEnlarged = false;
    screen.workingViewEnlarged = false;
    if (!s.SponsorPageAfterRun) {
        screen.sitepost = false;
        screen.finished = true;
        changed();
        releaseSponsorView();
    } else {
        if (HtmlView *view = ensureSponsorView())
            view->LoadUrl(s.MakerUrl(QStringLiteral("/wizard/ad2.html")));
        screen.sponsorViewEnlarged = true;
        changed();
        WaitQuietly([] { return false; }, qint64(s.AdPageSeconds * 1000), {}, -1);
    }

    if (pageFileMade())
        QFile::remove(PagePath);
}

void RunProcedure::StopClicked()
{
    // The close box pressed while the question is open asks nothing more.
    if (m_askingStop)
        return;
    m_askingStop = true;
    const bool stop = MsgBox(StopQuestionText(), MsgYesNoQuestion, QString()) == MsgYes;
    m_askingStop = false;
    if (!stop) {
        m_submitter->buttonAnswered();
        return;
    }
    MsgBox(StoppedText(), MsgPlain, QString());
    EndProgram(0);
}

void RunProcedure::PauseClicked()
{
    MsgBox(PausedText(), MsgPlain, QStringLiteral("Submission Paused"));
    m_submitter->buttonAnswered();
}

void RunProcedure::SkipClicked()
{
    if (screen.skipEnabled)
        m_submitter->requestSkip();
}

ReportData RunProcedure::reportData() const
{
    return BuildReportData(lists, m_runStartTime, programState().AppTitle, m_input.site);
}
