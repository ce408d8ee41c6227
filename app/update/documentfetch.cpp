#include "update/documentfetch.h"

#include "htmlview/fetchview.h"
#include "htmlview/htmlview.h"
#include "state/clock.h"
#include "state/wait.h"

namespace {
constexpr qint64 kCheckMs = 20;

bool GaveUp(const GiveUpCheck &givenUp)
{
    return givenUp && givenUp();
}

// Waits until the arriving document is complete, the transfer fails, no
// byte came for stallMs, or the caller gives up.
FetchedDocument AwaitWholeDocument(HtmlView *view, qint64 stallMs, const GiveUpCheck &givenUp)
{
    FetchedDocument out;
    qint64 lastBytes = view->BytesReceived();
    qint64 lastChange = programClock().monotonicMs();
    bool stalled = false;
    WaitQuietly(
        [&] {
            if (view->LoadComplete() || view->TransferFailed() || GaveUp(givenUp))
                return true;
            const qint64 now = programClock().monotonicMs();
            if (view->BytesReceived() != lastBytes) {
                lastBytes = view->BytesReceived();
                lastChange = now;
            }
            stalled = stallMs >= 0 && now - lastChange > stallMs;
            return stalled;
        },
        -1, WakeOnView(view), kCheckMs);
    out.httpStatus = view->HttpStatus();
    if (GaveUp(givenUp)) {
        view->CancelLoad();
        out.status = FetchedDocument::GivenUp;
    } else if (stalled) {
        view->CancelLoad();
        out.status = FetchedDocument::Refused;
        out.reason = QStringLiteral("the transfer stalled");
    } else if (view->TransferFailed() || !view->LoadComplete()) {
        out.status = FetchedDocument::Refused;
        // The fetch view names the limit (size, stall) that ended it.
        const auto *fetch = qobject_cast<const FetchView *>(view);
        out.reason = fetch && !fetch->refusal().isEmpty() ? fetch->refusal() : QStringLiteral("the transfer failed");
    } else if (out.httpStatus >= 400) {
        out.status = FetchedDocument::Refused;
        out.reason = QStringLiteral("the server answered with status %1").arg(out.httpStatus);
    } else {
        out.status = FetchedDocument::Arrived;
        out.bytes = view->DocumentBytes();
    }
    return out;
}
} // namespace

FetchedDocument FetchOnce(HtmlView *view, const QString &address, const FetchLimits &limits,
                          const GiveUpCheck &givenUp, const std::function<void()> &onArrival)
{
    bool arriving = false, ended = false;
    QObject guard;
    // Judged the moment it begins to arrive: an error page is no arrival.
    QObject::connect(view, &HtmlView::DocumentReady, &guard, [&] {
        if (arriving || view->HttpStatus() >= 400)
            return;
        arriving = true;
        if (onArrival)
            onArrival();
    });
    QObject::connect(view, &HtmlView::RetrievalEnded, &guard, [&] { ended = true; });
    view->LoadUrl(address);
    const qint64 start = programClock().monotonicMs();
    bool late = false;
    WaitQuietly(
        [&] {
            late = limits.startMs >= 0 && programClock().monotonicMs() - start > limits.startMs;
            return arriving || ended || late || GaveUp(givenUp);
        },
        -1, WakeOnView(view), kCheckMs);
    if (arriving || ended) {
        return AwaitWholeDocument(view, limits.stallMs, givenUp);
    }
    view->CancelLoad();
    FetchedDocument out;
    out.status = GaveUp(givenUp) ? FetchedDocument::GivenUp : FetchedDocument::NotInTime;
    return out;
}

FetchedDocument FetchWithRetry(HtmlView *view, const QString &address, qint64 retryMs, qint64 stallMs,
                               const GiveUpCheck &givenUp, const std::function<void()> &onArrival)
{
    bool announced = false;
    const auto arrival = [&] {
        if (!announced && onArrival)
            onArrival();
        announced = true;
    };
    while (true) {
        const qint64 requested = programClock().monotonicMs();
        const FetchedDocument got = FetchOnce(view, address, {retryMs, stallMs}, givenUp, arrival);
        if (got.status == FetchedDocument::Arrived || got.status == FetchedDocument::GivenUp)
            return got;
        // A refused or failed request is made again only when its time is
        // up, so a server that answers with errors is not hammered.
        WaitQuietly([&] { return programClock().monotonicMs() - requested > retryMs || GaveUp(givenUp); }, -1,
                    {}, kCheckMs);
        if (GaveUp(givenUp)) {
            FetchedDocument out;
            out.status = FetchedDocument::GivenUp;
            return out;
        }
    }
}

QByteArray StoredDocumentBytes(const QByteArray &document)
{
    return document + QByteArrayLiteral("\r\n");
}
