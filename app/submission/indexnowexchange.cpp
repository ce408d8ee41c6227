/*
 * Sends one IndexNow POST through an HttpExchange and blocks in a local event loop until the
 * exchange finishes or one of two timers gives up. The start timer stops once the answer's head
 * arrives, while the total timer runs to the end. Status and headers are read only if the head
 * arrived, even after a timeout or a failure.
 */
#include "submission/indexnowexchange.h"

#include "submission/httpexchange.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>

IndexNowAnswer PostIndexNowJsonOnce(const QUrl &address, const QByteArray &body, const IndexNowPostLimits &limits)
{
    IndexNowAnswer answer;
    QEventLoop loop;
    QTimer startLimit, totalLimit;
    startLimit.setSingleShot(true);
    totalLimit.setSingleShot(true);
    HttpExchange exchange;
    exchange.keepBody(limits.bodyHeadBytes);
    bool headArrived = false;
    auto giveUp = [&](const QString &why) {
        answer.error = why;
        loop.quit();
    };
    QObject::connect(&startLimit, &QTimer::timeout, &loop,
                     [&] { giveUp(QStringLiteral("no answer within %1 s").arg(limits.startMs / 1000.0)); });
    QObject::connect(&totalLimit, &QTimer::timeout, &loop,
                     [&] { giveUp(QStringLiteral("the answer took longer than %1 s").arg(limits.totalMs / 1000.0)); });
    QObject::connect(&exchange, &HttpExchange::headReceived, &loop, [&] {
        headArrived = true;
        startLimit.stop();
    });
    QObject::connect(&exchange, &HttpExchange::finished, &loop, [&] {
        if (exchange.failure() != HttpExchange::Failure::None)
            answer.error = exchange.failureText();
        loop.quit();
    });
    exchange.start(MakeWireRequest({"POST",
                    address,
                    {{"Content-Type", "application/json; charset=utf-8"},
                     {"User-Agent", "KorvanePostrider/" KORPOST_VERSION},
                     {"Accept-Encoding", "identity"}},
                    body}));
    // Both limits are clamped into QTimer's int range, so a negative limit becomes 0 and fires on
    // the loop's first pass. Starting the timers after start() still works because the exchange's
    // signals come only from the event loop.
    startLimit.start(int(std::clamp<qint64>(limits.startMs, 0, INT_MAX)));
    totalLimit.start(int(std::clamp<qint64>(limits.totalMs, 0, INT_MAX)));
    loop.exec();
    // Closes any connection still open after a timeout. No finished() follows, so none of the
    // loop's handlers run after this.
    exchange.cancel();
    // Once the head has come the endpoint has judged the request; an answer
    // cut short afterwards still says what it judged.
    if (headArrived) {
        answer.status = exchange.status();
        answer.retryAfter = exchange.header("Retry-After");
        answer.contentType = exchange.header("Content-Type");
        answer.bodyHead = exchange.body().left(limits.bodyHeadBytes);
    }
    return answer;
}

PostIndexNowJson ExchangePoster(const IndexNowPostLimits &limits)
{
    // Captures limits by value, so the poster keeps them after the caller's object is gone.
    return
        [limits](const QUrl &address, const QByteArray &body) { return PostIndexNowJsonOnce(address, body, limits); };
}
