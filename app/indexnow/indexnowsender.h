#pragma once
// Sends one endpoint's requests in order through a poster handed in by the
// caller. The poster sends each body once: a connection that drops is a
// failure, never a reason to post again. Only an explicit 429 is answered by
// waiting as the endpoint asks (and a moment longer), up to a bound, and
// posting that request once more; after any other failure the endpoint's
// remaining requests are not sent, since they would meet the same refusal.
#include "indexnow/indexnowanswer.h"
#include "indexnow/indexnowrequest.h"

#include <QDateTime>
#include <QVector>

#include <functional>

// Posts body as application/json to address and returns what came back.
using PostIndexNowJson = std::function<IndexNowAnswer(const QUrl &address, const QByteArray &body)>;
// Waits ms milliseconds (the program's waits keep the windows alive);
// returns false when the run was stopped meanwhile.
using WaitIndexNowMs = std::function<bool(qint64 ms)>;

struct IndexNowSendSettings {
    // The longest Retry-After that is waited for; a longer one is recorded
    // as "try later" at once.
    qint64 maxRetryWaitMs = 60000;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

struct IndexNowSent {
    QStringList addresses;
    IndexNowResult result;
    int posts = 0; // 0 not sent, 1, or 2 after a 429
};

QVector<IndexNowSent> SendIndexNowRequests(const QVector<IndexNowRequest> &requests, const PostIndexNowJson &post,
                                           const WaitIndexNowMs &wait, const IndexNowSendSettings &settings = {});

// One outcome for an endpoint: the first request's that is not accepted,
// else accepted (nothing sent: not sent).
IndexNowOutcome EndpointOutcome(const QVector<IndexNowSent> &sent);
