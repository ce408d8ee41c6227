#pragma once
// Sends form requests through the network layer, several at once, and
// judges each by the run's rules: the server must begin its answer within
// the server wait; an answer that has begun is given the feedback wait to
// end; a refused or dropped connection and an HTTP status of 400 or above
// are failures. The answer's document is read and dropped as it arrives.
#include "batch/formrequest.h"
#include "run/outcome.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

struct PostLimits {
    qint64 serverWaitMs = 45000;  // the server must begin its answer within this
    qint64 feedbackWaitMs = 6000; // an answer that has begun is waited for this long
};

struct PostResult {
    EngineOutcome outcome;
    double seconds = 0; // from sending to the judgement
    QString error;      // what went wrong, in words (empty on success)
};

// Called as each request is judged: its index and its result.
using PostDone = std::function<void(int index, const PostResult &result)>;

// Posts every request, at most concurrency at a time (each with its own
// connections and its own limits), and returns when all are judged; the
// results are in the order of the requests. A request that is not ok is
// not sent and fails as a script error with its error text.
QVector<PostResult> PostFormRequests(const QVector<FormRequest> &requests, int concurrency, const PostLimits &limits,
                                     const PostDone &done = {});
PostResult PostFormRequest(const FormRequest &request, const PostLimits &limits);

// The User-Agent the program's requests carry.
QByteArray BatchUserAgent();
