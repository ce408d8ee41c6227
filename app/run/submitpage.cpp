#include "run/submitpage.h"

#include "htmlview/htmlview.h"
#include "state/clock.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "state/wait.h"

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
    m_screen.showBetweenPosts(programState().AdPage1);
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

bool PageSubmitter::loadLocalPage(const QString &pageUrl, qint64 limitMs)
{
    RetrievalDone = false;
    ReplyStarted = false;
    m_view->LoadUrl(pageUrl);
    // Only the view's events end this wait, or its limit.
    const bool loaded = WaitQuietly([this] { return RetrievalDone || !m_view; }, limitMs, WakeOnView(m_view), -1);
    if (!loaded && m_view)
        m_view->CancelLoad();
    return loaded && m_view;
}

EngineOutcome PageSubmitter::SubmitPage(const PagePost &post)
{
    const ProgramState &s = programState();
    m_skipRequested = false;
    m_outcome = {EngineOutcome::Success, 0};

    m_lastEngineName = post.engineName;
    m_screen.postto = QStringLiteral("Posting Site to: ") + post.engineName;
    if (!post.upload) {
        if (!s.AdPage1)
            m_screen.posttoVisible = true;
        m_screen.submittedUrl = QStringLiteral("Submitting URL: ") + post.displayUrl;
        if (!s.AdPage1)
            m_screen.submittedUrlVisible = true;
    }
    changed();

    if (!m_view) {
        m_outcome = {EngineOutcome::PageNotLoaded, 0};
        return m_outcome;
    }

    // The local page is on this machine, but a page process that no longer
    // answers would hold the run for ever: it has a limit too.
    const TimeLimits limits = m_limits ? *m_limits : TimeLimits::fromProgramState();
    // When it does not come in time, the page process is replaced and the
    // page loaded once more.
    bool pageLoaded = loadLocalPage(post.pageUrl, limits.localPageMs);
    if (!pageLoaded && m_view) {
        m_view->RestartPage();
        pageLoaded = loadLocalPage(post.pageUrl, limits.localPageMs);
        if (!pageLoaded && m_view)
            m_view->RestartPage();
    }
    if (!pageLoaded || !m_view || m_view->TransferFailed()) {
        // Without the page there is no form to send.
        m_outcome = {pageLoaded ? EngineOutcome::PageNotLoaded : EngineOutcome::PageNotResponding, 0};
        if (!post.upload) {
            m_screen.showBetweenPosts(s.AdPage1);
            changed();
        }
        return m_outcome;
    }

    if (m_skipRequested && askSkip())
        return m_outcome;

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
            m_outcome = {EngineOutcome::TimedOut, 0};
            RetrievalDone = true;
        }
        if (m_skipRequested && askSkip())
            return m_outcome;
    }

    if (m_outcome.kind == EngineOutcome::TimedOut && m_view) {
        // Stop the post that never answered, and let the stop's own events
        // pass now rather than during the next load.
        m_view->CancelLoad();
        YieldOnce(10);
    }

    // An answer that never came (refused or dropped connection) or that
    // carries an error status is not a successful post.
    if (m_outcome.succeeded() && m_view) {
        const int status = m_view->HttpStatus();
        if (m_view->TransferFailed())
            m_outcome = {EngineOutcome::TransferError, status};
        else if (status >= 400)
            m_outcome = {EngineOutcome::HttpError, status};
    } else if (m_outcome.succeeded()) {
        m_outcome = {EngineOutcome::TransferError, 0};
    }

    if (post.upload)
        return m_outcome;
    m_screen.showBetweenPosts(s.AdPage1);
    changed();
    return m_outcome;
}
