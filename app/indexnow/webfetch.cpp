/*
 * Fetches one document over HTTP with Qt networking, blocking the caller in a local event loop
 * until the answer completes or a limit stops it. Redirects are followed by hand: each hop makes a
 * new request through the same send closure, sharing one total timer, one redirect count and one
 * document. Timeouts and oversize answers go through giveUp, which keeps the first reason and ends
 * the loop. NetworkFetcher wraps the fetch so that each call sets its own byte limit.
 */
#include "indexnow/webfetch.h"

#include "indexnow/indexnowkey.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// QTimer takes an int, so longer limits are clamped to INT_MAX and negative ones to 0.
int TimerMs(qint64 ms) { return int(std::clamp<qint64>(ms, 0, INT_MAX)); }

QByteArray ProgramUserAgent() { return QByteArrayLiteral("KorvanePostrider/" KORPOST_VERSION); }

} // namespace

WebDocument FetchWebDocumentWithin(const QUrl &address, const WebFetchLimits &limits)
{
    WebDocument document;
    document.finalAddress = address;
    if (!IsWebAddress(address)) {
        document.error = QStringLiteral("%1 is not a web address").arg(address.toString());
        return document;
    }
    QNetworkAccessManager network;
    QEventLoop loop;
    QTimer silence, total;
    silence.setSingleShot(true);
    total.setSingleShot(true);
    QNetworkReply *reply = nullptr;
    int redirects = 0;
    QUrl current = address;

    // Only the first reason is kept, so a timer that fires after a size error does not replace it.
    auto giveUp = [&](const QString &why) {
        if (document.error.isEmpty())
            document.error = why;
        loop.quit();
    };
    QObject::connect(&silence, &QTimer::timeout, &loop,
                     [&] { giveUp(QStringLiteral("the site fell silent for %1 s").arg(limits.silenceMs / 1000.0)); });
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        giveUp(QStringLiteral("the download took longer than %1 s").arg(limits.totalMs / 1000.0));
    });

    std::function<void()> send = [&] {
        QNetworkRequest request(current);
        // The manual policy lets each hop be checked against the redirect count and IsWebAddress
        // before it is followed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::UserAgentHeader, ProgramUserAgent());
        reply = network.get(request);
        silence.start(TimerMs(limits.silenceMs));
        // The reply is captured by value, so each handler reads the reply of its own hop.
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&, r = reply] {
            silence.start(TimerMs(limits.silenceMs));
            document.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            document.bytes += r->readAll();
            // The size is checked as data streams in, so an oversize body stops at the first chunk
            // past maxBytes instead of after the whole body arrives.
            if (document.bytes.size() > limits.maxBytes) {
                document.bytes.clear();
                giveUp(QStringLiteral("the document is larger than %1 bytes").arg(limits.maxBytes));
            }
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, r = reply] {
            if (!document.error.isEmpty())
                return;
            document.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QUrl target = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            // A 3xx answer without a target falls through and is treated as the final answer.
            if (document.status >= 300 && document.status < 400 && !target.isEmpty()) {
                // A relative target is resolved against the current hop, not the first address.
                const QUrl next = current.resolved(target);
                // With maxRedirects 5, the sixth redirect gives up.
                if (++redirects > limits.maxRedirects)
                    return giveUp(QStringLiteral("too many redirects (more than %1)").arg(limits.maxRedirects));
                if (!IsWebAddress(next))
                    return giveUp(QStringLiteral("redirected to an address that is not followed"));
                current = next;
                document.finalAddress = next;
                // The redirect's own body is dropped, so only the final hop's bytes are returned.
                document.bytes.clear();
                r->deleteLater();
                send();
                return;
            }
            document.bytes += r->readAll();
            if (document.bytes.size() > limits.maxBytes) {
                document.bytes.clear();
                return giveUp(QStringLiteral("the document is larger than %1 bytes").arg(limits.maxBytes));
            }
            // An error string is set only when no HTTP status came. An error page keeps its status
            // and body, and arrived() then rejects it because the status is not 200.
            if (r->error() != QNetworkReply::NoError && document.status == 0)
                document.error = r->errorString();
            loop.quit();
        });
    };
    total.start(TimerMs(limits.totalMs));
    send();
    loop.exec();
    if (reply) {
        // The current reply is disconnected before abort, so the finished signal that abort emits
        // does not run the handler again.
        reply->disconnect(&loop);
        reply->abort();
    }
    if (!document.error.isEmpty())
        document.bytes.clear();
    return document;
}

FetchWebDocument NetworkFetcher(const WebFetchLimits &limits)
{
    // The limits are copied into the closure; only maxBytes is replaced on each call.
    return [limits](const QUrl &address, qint64 maxBytes) {
        WebFetchLimits these = limits;
        these.maxBytes = maxBytes;
        return FetchWebDocumentWithin(address, these);
    };
}
