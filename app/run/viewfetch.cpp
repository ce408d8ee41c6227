#include "run/viewfetch.h"

#include "htmlview/htmlview.h"
#include "state/clock.h"
#include "state/wait.h"

#include <QPointer>

namespace {

std::optional<DownloadedDocument> fetchDocument(HtmlView *view, const QString &address, qint64 startMs)
{
    bool started = false, done = false;
    QObject guard;
    QObject::connect(view, &HtmlView::DocumentReady, &guard, [&] { started = true; });
    QObject::connect(view, &HtmlView::RetrievalEnded, &guard, [&] { done = true; });
    view->LoadUrl(address);
    const qint64 start = programClock().monotonicMs();
    // A transfer that ends without a document (refused connection) ends the
    // wait at once instead of at the limit.
    WaitQuietly([&] { return started || done || programClock().monotonicMs() - start > startMs; }, -1,
                WakeOnView(view));
    if (!started) {
        view->CancelLoad(); // given up: whatever comes later is not wanted
        return std::nullopt;
    }
    // Once it has begun the document is waited for until it is whole; the
    // run window's Stop ends the program.
    WaitQuietly([&] { return done || view->LoadComplete(); }, -1, WakeOnView(view));
    if (view->TransferFailed())
        return std::nullopt;
    return DownloadedDocument{view->HttpStatus(), view->DocumentBytes()};
}

} // namespace

DocumentFetcher FetchThroughView(HtmlView *view)
{
    return [guarded = QPointer<HtmlView>(view)](const QString &address, qint64 startMs) -> std::optional<DownloadedDocument> {
        if (!guarded)
            return std::nullopt;
        return fetchDocument(guarded, address, startMs);
    };
}
