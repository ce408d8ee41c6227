#pragma once
// Posting one page: the page file is loaded into the working view, its form
// submitted, the answer watched and shown for a while, and the post judged
// by the time limits, the transfer's outcome and the answer's HTTP status.
#include "submission/outcome.h"
#include "run/runscreen.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "htmlview/htmlview.h"

struct TimeLimits {
    qint64 serverWaitMs = 45000;    // the server must begin its answer within this
    qint64 feedbackWaitMs = 6000;   // an answer stays on screen at most this long
    qint64 replyShowDelayMs = 2000; // an answer is shown only after this long
    // The program's own page loads in a fraction of a second; a page process
    // that takes this long no longer answers.
    qint64 localPageMs = 20000;
    // A page process that gives no sign of life this long after a post is
    // busy for ever (an endless script) and is replaced.
    qint64 pageAnswerMs = 2000;
    // The limits as the program state holds them now (in whole seconds);
    // an answer is shown after two seconds.
    static TimeLimits fromProgramState();
};

// One page to post and what the run window says about it meanwhile.
struct PagePost {
    QString pageUrl;    // the local page file
    QString engineName; // "Posting Site to: " + engineName
    QString displayUrl; // "Submitting URL: " + displayUrl
    // A script upload: the URL line is left alone and the display is not
    // rearranged afterwards.
    bool upload = false;
};

class PageSubmitter : public QObject {
    Q_OBJECT
public:
    // screen: the run window's state; changed() is called after each change.
    PageSubmitter(HtmlView *view, RunScreen &screen, std::function<void()> changed, QObject *parent = nullptr);

    // Posts the page and judges the answer; the outcome's kind is Success
    // when the post counts. Reads SponsorPageDuringRun and the wait settings
    // from the program state.
    EngineOutcome SubmitPage(const PagePost &post);
    EngineOutcome outcome() const { return m_outcome; }

    // "Skip to next ->": the post under way asks whether to skip. A press
    // between posts is forgotten when the next post starts.
    void requestSkip()
    {
        m_skipRequested = true;
        emit ButtonPressed();
    }
    // Another of the run's buttons was pressed and answered: the post under
    // way looks at its deadlines again at once.
    void buttonAnswered() { emit ButtonPressed(); }
    bool skipRequested() const { return m_skipRequested; }
    // The engine name of the last post (the log entry shows it again).
    QString lastEngineName() const { return m_lastEngineName; }

    // Fixed limits for tests; without them the program state's are used.
    void setLimits(std::optional<TimeLimits> limits) { m_limits = limits; }
    // Called when a post has been judged, while its answer is still shown.
    void setOnJudged(std::function<void()> f) { m_onJudged = std::move(f); }

    // Set by the view's events.
    bool ReplyStarted = false;
    bool RetrievalDone = false;

signals:
    // Wakes the post's wait.
    void ButtonPressed();

private:
    void onDocumentReady();
    WakeSignals wakeOnPost();
    qint64 msToNextDeadline(const TimeLimits &limits, qint64 start) const;
    void showPosting(const PagePost &post);
    // Loads the program's own page; false when it did not come in time.
    bool loadLocalPage(const QString &pageUrl, const TimeLimits &limits);
    // The page, or m_outcome says why there is none (or it was skipped).
    bool loadPage(const PagePost &post, const TimeLimits &limits);
    void postAndJudge(const TimeLimits &limits);
    void endHungPage(const TimeLimits &limits);
    bool askSkip();
    void changed();

    QPointer<HtmlView> m_view;
    RunScreen &m_screen;
    std::function<void()> m_changed;
    std::optional<TimeLimits> m_limits;
    std::function<void()> m_onJudged;
    qint64 m_replyTimeMs = 0;
    EngineOutcome m_outcome;
    bool m_skipRequested = false;
    QString m_lastEngineName;
};

// The skip question's text and title.
QString SkipQuestionText();
QString SkipQuestionTitle();
