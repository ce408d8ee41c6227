/*
 * Runs one endpoint's planned requests through the caller's post and wait functions, classifying
 * each answer. A request that ends neither accepted nor pending marks every later request NotSent,
 * with a reason naming that outcome. EndpointOutcome folds the rows into one outcome.
 */
#include "indexnow/indexnowsender.h"

namespace {

// Added to the wait an endpoint asks for: Retry-After counts whole seconds,
// and a timer may end a little early; coming back a moment too soon would
// spend the one post that is left on another 429.
constexpr qint64 kRetryMarginMs = 500;

} // namespace

QVector<IndexNowSent> SendIndexNowRequests(const QVector<IndexNowRequest> &requests, const PostIndexNowJson &post,
                                           const WaitIndexNowMs &wait, const IndexNowSendSettings &settings)
{
    QVector<IndexNowSent> sent;
    bool stopped = false;
    QString stopReason;
    for (const IndexNowRequest &request : requests) {
        IndexNowSent row{request.addresses, {}, 0};
        if (stopped) {
            row.result.outcome = IndexNowOutcome::NotSent;
            row.result.reason = stopReason;
            sent.append(row);
            continue;
        }
        row.result = ClassifyIndexNowAnswer(post(request.postAddress, request.body), settings.now());
        row.posts = 1;
        // Waits only when the 429 gave a readable Retry-After within maxRetryWaitMs. For example,
        // 30 s waits 30500 ms, while 120 s against the default 60000 is kept at once as try later.
        if (row.result.outcome == IndexNowOutcome::TryLater && row.result.retryAfterMs >= 0
            && row.result.retryAfterMs <= settings.maxRetryWaitMs) {
            // If the wait is interrupted, the first 429 result stands with posts still 1, and the
            // request counts as not through.
            if (!wait(row.result.retryAfterMs + kRetryMarginMs)) {
                row.result.reason = QStringLiteral("too many requests (429); the run was stopped while waiting");
            } else {
                row.result = ClassifyIndexNowAnswer(post(request.postAddress, request.body), settings.now());
                row.posts = 2;
                if (row.result.outcome == IndexNowOutcome::TryLater)
                    row.result.reason = QStringLiteral("too many requests (429) again after waiting; try later");
            }
        }
        const bool through =
            row.result.outcome == IndexNowOutcome::Accepted || row.result.outcome == IndexNowOutcome::Pending;
        if (!through) {
            stopped = true;
            stopReason = QStringLiteral("not sent: an earlier request to this endpoint ended in \"%1\"")
                             .arg(IndexNowOutcomeName(row.result.outcome));
        }
        sent.append(row);
    }
    return sent;
}

IndexNowOutcome EndpointOutcome(const QVector<IndexNowSent> &sent)
{
    if (sent.isEmpty())
        return IndexNowOutcome::NotSent;
    // Pending counts as not accepted here. NotSent rows only follow a failed row, so the first
    // failure's outcome is the one returned.
    for (const IndexNowSent &row : sent)
        if (row.result.outcome != IndexNowOutcome::Accepted)
            return row.result.outcome;
    return IndexNowOutcome::Accepted;
}
