/*
 * Runs one GET inside a local event loop until the document arrives, a limit timer fires, a stop
 * is requested or the exchange fails. Two single-shot timers bound the start of the answer and the
 * whole download, and giveUp records the reason and quits the loop. The send closure makes a fresh
 * HttpExchange for each hop and follows 3xx answers that carry a Location, up to kMaxRedirects.
 * The last exchange's status and body become the result.
 */
#include "submission/documentfetch.h"

#include "submission/formposter.h"
#include "submission/httpexchange.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

std::optional<DownloadedDocument> FetchDocumentWithin(const QString &address, const DownloadLimits &limits, PostStop *stop,
                                                   QString *why)
{
    QString reason;
    std::optional<DownloadedDocument> result;
    QEventLoop loop;
    QTimer startLimit, totalLimit;
    startLimit.setSingleShot(true);
    totalLimit.setSingleShot(true);
    // giveUp leaves result empty, so the call returns nothing and why gets the reason.
    auto giveUp = [&](const QString &text) {
        reason = text;
        loop.quit();
    };
    QObject::connect(&startLimit, &QTimer::timeout, &loop, [&] { giveUp(QStringLiteral("no answer in time")); });
    QObject::connect(&totalLimit, &QTimer::timeout, &loop,
                     [&] { giveUp(QStringLiteral("the download took longer than %1 s").arg(limits.totalMs / 1000.0)); });
    if (stop)
        QObject::connect(stop, &PostStop::requested, &loop, [&] { giveUp(QStringLiteral("the run was interrupted")); });

    HttpRequestData request{"GET", QUrl(address), DocumentRequestHeaders(limits.identity), {}};
    std::unique_ptr<HttpExchange> exchange;
    int redirects = 0;
    std::function<void()> send = [&] {
        if (exchange)
            exchange.release()->deleteLater(); // this may be inside its signal
        exchange = std::make_unique<HttpExchange>();
        exchange->keepBody(limits.maxBytes);
        QObject::connect(exchange.get(), &HttpExchange::headReceived, &loop, [&] {
            // The head of a redirect does not stop the start timer: the answer only counts as
            // begun at a head outside 300..399, so the whole redirect chain must begin within
            // startMs.
            if (exchange->status() < 300 || exchange->status() >= 400)
                startLimit.stop();
        });
        QObject::connect(exchange.get(), &HttpExchange::finished, &loop, [&] {
            if (exchange->failure() != HttpExchange::Failure::None)
                return giveUp(exchange->failureText());
            const int status = exchange->status();
            const QByteArray location = exchange->header("Location");
            if (status >= 300 && status < 400 && !location.isEmpty()) {
                const QUrl target = request.url.resolved(QUrl::fromEncoded(location.trimmed()));
                if (++redirects > kMaxRedirects)
                    return giveUp(QStringLiteral("too many redirects (more than %1)").arg(kMaxRedirects));
                if (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))
                    return giveUp(QStringLiteral("redirected to an address that is not followed"));
                request.url = target;
                send();
                return;
            }
            // Any final status, error statuses included, is returned; the caller judges it, as
            // RefreshCategoryFile does with 400 and above.
            result = DownloadedDocument{status, exchange->body()};
            loop.quit();
        });
        exchange->start(MakeWireRequest(request));
    };
    const QString scheme = request.url.scheme();
    // Checked before the timers start, so a bad address returns at once with why set.
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (why)
            *why = QStringLiteral("not a web address: ") + address;
        return std::nullopt;
    }
    if (stop && stop->isRequested())
        return std::nullopt;
    // Clamped to int; a negative limit becomes 0, and that timer fires as soon as the loop runs.
    startLimit.start(int(std::clamp<qint64>(limits.startMs, 0, INT_MAX)));
    totalLimit.start(int(std::clamp<qint64>(limits.totalMs, 0, INT_MAX)));
    send();
    loop.exec();
    // The loop may have ended on a timer or a stop while the exchange was still running;
    // cancelling ends it before it is destroyed.
    if (exchange)
        exchange->cancel();
    if (why)
        *why = reason;
    return result;
}
