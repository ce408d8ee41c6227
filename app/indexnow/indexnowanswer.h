#pragma once
// What an IndexNow endpoint's answer means. 200 is received; 202 is
// received with the key still to be checked, which is neither a success nor
// a failure (a later run asks again); 429 says when to come back.
#include <QByteArray>
#include <QDateTime>
#include <QString>

enum class IndexNowOutcome {
    Accepted,      // 200
    Pending,       // 202: key validation pending
    BadFormat,     // 400
    KeyNotValid,   // 403
    Unprocessable, // 422: addresses not on the host, or the key does not match
    TryLater,      // 429, and not sent again within the wait allowed
    Failed,        // any other status, or the request did not get through
    NotSent,       // an earlier request to the same endpoint failed
};

// An endpoint's answer as the poster hands it over.
struct IndexNowAnswer {
    int status = 0;        // 0 when no answer came
    QByteArray retryAfter; // the Retry-After header, if any
    QByteArray contentType;
    QByteArray bodyHead; // the start of the body
    QString error;       // why no (whole) answer came
};

struct IndexNowResult {
    IndexNowOutcome outcome = IndexNowOutcome::Failed;
    QString reason; // the words for the report, plain text
    int status = 0;
    qint64 retryAfterMs = -1; // 429: how long the endpoint asks to wait; -1 unknown
};

// The longest reason taken from an answer's body.
inline constexpr int kMaxAnswerReasonLength = 200;

// "accepted", "pending", "bad format", ...: the outcome's name in reports
// and result files.
QString IndexNowOutcomeName(IndexNowOutcome outcome);
// Success for the ledger: the endpoint took the addresses.
bool IsIndexNowSuccess(IndexNowOutcome outcome);

// An HTTP date in any of its three forms, in UTC; invalid when it is none.
QDateTime ReadHttpDate(const QString &text);
// The wait a Retry-After value asks for, in milliseconds: whole seconds or
// an HTTP date (counted from now). -1 when it is neither.
qint64 RetryAfterMs(const QByteArray &value, const QDateTime &now);
// The body's own reason, as one line of plain text of at most
// kMaxAnswerReasonLength characters: a JSON object's "message" (or
// "reason", "error"), else the text with any markup dropped. Empty when the
// body says nothing readable.
QString AnswerBodyReason(const QByteArray &body, const QByteArray &contentType);
IndexNowResult ClassifyIndexNowAnswer(const IndexNowAnswer &answer, const QDateTime &now);
