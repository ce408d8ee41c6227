#pragma once
// What a run leaves for the record: each engine's post as it is judged,
// and the run's start and end, told to whoever keeps the record.
#include "submission/runinput.h"
#include "submission/runlists.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// What one engine's post left behind.
struct PostRecord {
    QString postedTo;          // the form's address
    QByteArray method;         // "GET", "POST"
    QString finalAddress;      // where the answer came from, after redirects
    double seconds = 0;        // from sending to the judgement
    qint64 answerBytes = 0;    // the answer's size, as far as it came
    QByteArray answerHead;     // its first bytes, as the engine sent them
    QList<QPair<QByteArray, QByteArray>> answerHeaders; // when the poster sees them
    QByteArray screenshotPng;  // the view when the engine was judged (window runs)
    QString reason;            // why it failed, in words (empty on success)
    bool interrupted = false;  // sent, then cut off by a stop before it was judged
};

// The answer's first bytes kept for the record.
inline constexpr qint64 kRecordedAnswerBytes = 256 * 1024;

class RunRecorder {
public:
    virtual ~RunRecorder() = default;
    // The work lists are made; nothing has been sent.
    virtual void runStarted(const RunInput &input, const RunLists &lists) = 0;
    // One engine was judged (its outcome is on engine).
    virtual void engineJudged(const RunEngine &engine, const PostRecord &record) = 0;
    // The run is over: every engine has its final outcome (the manual
    // engines too).
    virtual void runEnded(const RunLists &lists) = 0;
    // When an engine of this type last accepted the site (invalid: never,
    // or nothing is kept): the IndexNow step sends the sitemap's pages
    // changed since.
    virtual QDateTime lastAccepted(const QString &siteAddress, const QString &engineType) const
    {
        Q_UNUSED(siteAddress);
        Q_UNUSED(engineType);
        return {};
    }
};
