#pragma once
// Posting one page: the page file is loaded into the working view, its form
// submitted, the answer watched and shown for a while, and the post judged
// by the time limits, the transfer's outcome and the answer's HTTP status.
#include "run/outcome.h"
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
    // The limits as the program state holds them now (in whole seconds).
    static TimeLimits fromProgramState();
};

class PageSubmitter : public QObject {
    Q_OBJECT
public:
    // screen: the run window's state; changed() is called after each change.
    PageSubmitter(HtmlView *view, RunScreen &screen, std::function<void()> changed, QObject *parent = nullptr);

    // Posts the page at pageUrl. Reads ActiveEngineName, DisplayUrl,
    // UploadPhase, AdPage1 and the wait settings from the program state, sets
    // SubmitOk and returns it; outcome() tells how the post ended.
    bool SubmitPage(const QString &pageUrl);
    EngineOutcome outcome() const { return m_outcome; }

    // Fixed limits for tests; without them the program state's are used.
    void setLimits(std::optional<TimeLimits> limits) { m_limits = limits; }

    // Set by the view's events.
    bool ReplyStarted = false;
    bool RetrievalDone = false;

private:
    void onDocumentReady();
    bool askSkip();
    void changed();

    QPointer<HtmlView> m_view;
    RunScreen &m_screen;
    std::function<void()> m_changed;
    std::optional<TimeLimits> m_limits;
    qint64 m_replyTimeMs = 0;
    EngineOutcome m_outcome;
};

// The skip question's text and title.
QString SkipQuestionText();
QString SkipQuestionTitle();
