#include "run/submitpage.h"

#include "htmlview/htmlview.h"
#include "state/clock.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "state/wait.h"
#include "submission/judgement.h"

#include <algorithm>

TimeLimits TimeLimits::fromProgramState()
{
    const ProgramState &s = programState();
    TimeLimits t;
    t.serverWaitMs = qint64(s.ServerWaitSeconds) * 1000;
    t.feedbackWaitMs = qint64(s.FeedbackWaitSeconds) * 1000;
    t.replyShowDelayMs = 2000;
    return t;
}

QString SkipQuestionText() { return QStringLiteral("Do you really want to skip submission to this engine?"); }
QString SkipQuestionTitle() { return QStringLiteral("Skip Submission"); }

PageSubmitter::PageSubmitter(HtmlView *view, RunScreen &screen, std::function<void()> changed, QObject *parent)
    : QObject(parent), m_view(view), m_screen(screen), m_changed(std::move(changed))
{
    if (view) {
        connect(view, &HtmlView::DocumentReady, this, &PageSubmitter::onDocumentReady);
        connect(view, &HtmlView::RetrievalEnded, this, [this] { RetrievalDone = true; });
    }
}

void PageSubmitter::onDocumentReady()
{
    ReplyStarted = true;
    m_replyTimeMs = programClock().monotonicMs();
}

void PageSubmitter::changed()
{
    if (m_changed)
        m_changed();
}

// Asks whether to skip; on Yes the post ends as skipped and the display goes
// back to its between-posts state.
bool PageSubmitter::askSkip()
{
    m_skipRequested = false;
    if (MsgBox(SkipQuestionText(), MsgYesNoQuestion, SkipQuestionTitle()) != MsgYes)
        return false;
    m_outcome = {EngineOutcome::Skipped, 0};
    m_screen.showBetweenPosts(programState().SponsorPageDuringRun);
    changed();
    return true;
}

// The view's events, the view's end and the run's buttons.
WakeSignals PageSubmitter::wakeOnPost()
{
    const WakeSignals onView = WakeOnView(m_view);
    return [this, onView](QEventLoop &loop) {
        if (onView)
            onView(loop);
        connect(this, &PageSubmitter::ButtonPressed, &loop, &QEventLoop::quit);
    };
}

// Just past the deadline that comes next (the deadlines are passed when
// "more than" their time has gone by); an answer already shown has only the
// feedback wait ahead.
qint64 PageSubmitter::msToNextDeadline(const TimeLimits &limits, qint64 start) const
{
    const qint64 now = programClock().monotonicMs();
    qint64 next;
    if (ReplyStarted) {
        next = m_replyTimeMs + limits.feedbackWaitMs - now + 1;
        if (now - start <= limits.replyShowDelayMs)
            next = std::min(next, start + limits.replyShowDelayMs - now + 1);
    } else {
        next = start + limits.serverWaitMs - now + 1;
    }
    return std::max<qint64>(next, 0);
}

bool PageSubmitter::loadLocalPage(const QString &pageUrl, const TimeLimits &limits)
{
    RetrievalDone = false;
    ReplyStarted = false;
    const qint64 start = programClock().monotonicMs();
    m_view->LoadUrl(pageUrl);
    // Only the view's events end this wait, or its limit.
    const auto loaded = [this] { return RetrievalDone || !m_view; };
    const auto waitForPage = [&](qint64 untilMs) {
        return WaitQuietly(loaded, std::max<qint64>(0, start + untilMs - programClock().monotonicMs()),
                           WakeOnView(m_view), -1);
    };
    // A page that is slow to come is usually held by a process busy in the
    // script of the page before it: when the process gives no sign of life
    // either, waiting longer is no use.
    bool done = waitForPage(std::min(limits.pageAnswerMs, limits.localPageMs));
    if (!done && m_view && m_view->PageResponds(limits.pageAnswerMs))
        done = waitForPage(limits.localPageMs);
    done = done || loaded();
    if (!done && m_view)
        m_view->CancelLoad();
    return done && m_view;
}

EngineOutcome PageSubmitter::SubmitPage(const PagePost &post)
{
    m_skipRequested = false;
    m_outcome = {EngineOutcome::Success, 0};
    showPosting(post);
    if (!m_view) {
        m_outcome = {EngineOutcome::PageNotLoaded, 0};
        return m_outcome;
    }
    const TimeLimits limits = m_limits ? *m_limits : TimeLimits::fromProgramState();
    if (!loadPage(post, limits))
        return m_outcome;
    postAndJudge(limits);
    if (m_onJudged)
        m_onJudged(); // the answer is still on the view
    // Whatever the post's page still runs ends with its engine's time: a
    // page busy for ever in its script would hold the next engine's page.
    endHungPage(limits);
    if (!post.upload) {
        m_screen.showBetweenPosts(programState().SponsorPageDuringRun);
        changed();
    }
    return m_outcome;
}

void PageSubmitter::showPosting(const PagePost &post)
{
    const ProgramState &s = programState();
    m_lastEngineName = post.engineName;
    m_screen.postto = QStringLiteral("Posting Site to: ") + post.engineName;
    if (!post.upload) {
        if (!s.SponsorPageDuringRun)
            m_screen.posttoVisible = true;
        m_screen.submittedUrl = QStringLiteral("Submitting URL: ") + post.displayUrl;
        if (!s.SponsorPageDuringRun)
            m_screen.submittedUrlVisible = true;
    }
    changed();
}

// The program's own page, with its form filled in. The page is on this
// machine, but a page process that no longer answers would hold the run for
// ever: it has a limit too, and when the page does not come in time the
// process is replaced and the page loaded once more.
bool PageSubmitter::loadPage(const PagePost &post, const TimeLimits &limits)
{
    bool pageLoaded = loadLocalPage(post.pageUrl, limits);
    if (!pageLoaded && m_view) {
        m_view->RestartPage();
        pageLoaded = loadLocalPage(post.pageUrl, limits);
        if (!pageLoaded && m_view)
            m_view->RestartPage();
    }
    if (!pageLoaded || !m_view || m_view->TransferFailed()) {
        // Without the page there is no form to send.
        m_outcome = {pageLoaded ? EngineOutcome::PageNotLoaded : EngineOutcome::PageNotResponding, 0};
        if (!post.upload) {
            m_screen.showBetweenPosts(programState().SponsorPageDuringRun);
            changed();
        }
        return false;
    }
    return !(m_skipRequested && askSkip());
}

// Sends the form and watches for the answer until the limits or the user
// end the post; m_outcome says how it ended.
void PageSubmitter::postAndJudge(const TimeLimits &limits)
{
    RetrievalDone = false;
    ReplyStarted = false;
    const qint64 start = programClock().monotonicMs();
    m_view->SubmitForm();

    // The wait sleeps until the view reports, a button asks something of
    // the post, or the next deadline comes; nothing else wakes it.
    EventWait wait(wakeOnPost());
    while (!RetrievalDone) {
        wait.sleep(msToNextDeadline(limits, start));
        if (!m_view)
            break;
        const qint64 now = programClock().monotonicMs();
        if (ReplyStarted && now - start > limits.replyShowDelayMs) {
            m_screen.showAnswer();
            changed();
        }
        if (ReplyStarted && now - m_replyTimeMs > limits.feedbackWaitMs)
            RetrievalDone = true; // shown long enough; the answer came, so it counts
        if (!ReplyStarted && now - start > limits.serverWaitMs) {
            m_outcome = JudgeAnswer({});
            RetrievalDone = true;
        }
        if (m_skipRequested && askSkip())
            break;
    }

    if ((m_outcome.kind == EngineOutcome::TimedOut || m_outcome.kind == EngineOutcome::Skipped) && m_view) {
        // Stop the post that never answered or was skipped, and let the
        // stop's own events pass now rather than during the next load.
        m_view->CancelLoad();
        YieldOnce(10);
    }

    // The answer began in time (or the post ended otherwise, above); the
    // run's rule judges what came. A view that went away got nothing.
    if (m_outcome.succeeded())
        m_outcome = m_view ? JudgeAnswer({true, m_view->TransferFailed(), m_view->HttpStatus(), false})
                           : JudgeAnswer({true, true, 0, false});
}

void PageSubmitter::endHungPage(const TimeLimits &limits)
{
    if (m_view && !m_view->PageResponds(limits.pageAnswerMs) && m_view)
        m_view->RestartPage();
}
