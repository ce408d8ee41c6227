/*
 * Fetches one document through an HtmlView in two phases: DocumentRequest first waits for the
 * document to begin arriving, then finish waits for it to complete and sorts the result into
 * arrived, given up, not in time or refused, with a reason. Both waits poll every 20 ms, wake on
 * the view, and check the caller's give-up test on each poll. FetchOnce runs the two phases in
 * order. FetchWithRetry repeats FetchOnce, spacing attempts by the start limit, until the document
 * arrives, the user gives up or the overall deadline would be passed.
 */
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

qint64 Now()
{
    return programClock().monotonicMs();
}

QString SecondsText(qint64 ms)
{
    return QString::number(ms / 1000.0, 'g', 4);
}
} // namespace

DocumentRequest::DocumentRequest(HtmlView *view, const QString &address, const FetchLimits &limits,
                                 const GiveUpCheck &givenUp)
    : m_view(view), m_limits(limits), m_givenUp(givenUp)
{
    // Judged the moment it begins to arrive: an error page is no arrival.
    // Connected before the request, so that no event can come first.
    QObject::connect(m_view, &HtmlView::DocumentReady, &m_guard, [this] {
        // A status of 400 or more is an error page and never counts as arrival; a repeated
        // DocumentReady is ignored, so onArrival runs at most once per request.
        if (m_arriving || m_view->HttpStatus() >= 400)
            return;
        m_arriving = true;
        if (m_onArrival)
            m_onArrival();
    });
    // Both connections use m_guard as their context object, so Qt removes them when m_guard is
    // destroyed.
    QObject::connect(m_view, &HtmlView::RetrievalEnded, &m_guard, [this] { m_ended = true; });
    m_view->LoadUrl(address);
    // The start and total limits are measured from this moment, just after the load was started.
    m_requested = Now();
}

bool DocumentRequest::awaitArrival(const std::function<void()> &onArrival)
{
    m_awaited = true;
    // Arrival may already have happened before this call, so in that case the callback runs at
    // once.
    if (m_arriving && onArrival)
        onArrival();
    m_onArrival = onArrival;
    WaitQuietly(
        [&] {
            // A negative startMs means no start deadline; with startMs 5000, waiting stops 5
            // seconds after the request.
            const bool late = m_limits.startMs >= 0 && Now() - m_requested > m_limits.startMs;
            return m_arriving || m_ended || late || GaveUp(m_givenUp);
        },
        -1, WakeOnView(m_view), kCheckMs);
    // Cleared so that a later DocumentReady cannot call a callback whose captured values may no
    // longer exist.
    m_onArrival = nullptr;
    return m_arriving && !GaveUp(m_givenUp);
}

bool DocumentRequest::failedSoFar() const
{
    return m_view->TransferFailed() || m_view->HttpStatus() >= 400;
}

FetchedDocument DocumentRequest::finish()
{
    FetchedDocument out;
    // finish may be called without awaitArrival; it then waits for the start itself, with no
    // callback.
    if (!m_awaited)
        awaitArrival();
    // Neither arrived nor ended means the start wait ran out or the user gave up. A retrieval that
    // ended without arriving, such as an error page, goes on to the checks below so that it gets
    // its reason.
    if (!m_arriving && !m_ended) {
        m_view->CancelLoad();
        out.status = GaveUp(m_givenUp) ? FetchedDocument::GivenUp : FetchedDocument::NotInTime;
        return out;
    }
    // The rest of the document: until it is complete, the transfer fails,
    // no byte came for stallMs, the whole took longer than totalMs, or the
    // caller gives up.
    qint64 lastBytes = m_view->BytesReceived();
    qint64 lastChange = Now();
    bool stalled = false, endless = false;
    WaitQuietly(
        [&] {
            if (m_view->LoadComplete() || m_view->TransferFailed() || GaveUp(m_givenUp))
                return true;
            const qint64 now = Now();
            if (m_view->BytesReceived() != lastBytes) {
                lastBytes = m_view->BytesReceived();
                lastChange = now;
            }
            // stalled and endless are recomputed on every poll, so the values from the last poll
            // decide the outcome; with stallMs 10000 the wait ends after more than 10 seconds
            // without a new byte.
            stalled = m_limits.stallMs >= 0 && now - lastChange > m_limits.stallMs;
            endless = m_limits.totalMs >= 0 && now - m_requested > m_limits.totalMs;
            return stalled || endless;
        },
        -1, WakeOnView(m_view), kCheckMs);
    out.httpStatus = m_view->HttpStatus();
    // The first matching branch sets the status: giving up comes before a time limit, a time limit
    // before a failed or incomplete transfer, and those before an error status.
    if (GaveUp(m_givenUp)) {
        m_view->CancelLoad();
        out.status = FetchedDocument::GivenUp;
    } else if (stalled || endless) {
        m_view->CancelLoad();
        out.status = FetchedDocument::Refused;
        out.reason = stalled ? QStringLiteral("the transfer stalled")
                             : QStringLiteral("it did not arrive whole within %1 seconds").arg(SecondsText(m_limits.totalMs));
    } else if (m_view->TransferFailed() || !m_view->LoadComplete()) {
        out.status = FetchedDocument::Refused;
        // The fetch view names the limit (size, stall) that ended it.
        const auto *fetch = qobject_cast<const FetchView *>(m_view);
        out.reason = fetch && !fetch->refusal().isEmpty() ? fetch->refusal() : QStringLiteral("the transfer failed");
    } else if (out.httpStatus >= 400) {
        out.status = FetchedDocument::Refused;
        out.reason = QStringLiteral("the server answered with status %1").arg(out.httpStatus);
    } else {
        out.status = FetchedDocument::Arrived;
        out.bytes = m_view->DocumentBytes();
    }
    return out;
}

FetchedDocument FetchOnce(HtmlView *view, const QString &address, const FetchLimits &limits,
                          const GiveUpCheck &givenUp, const std::function<void()> &onArrival)
{
    DocumentRequest request(view, address, limits, givenUp);
    request.awaitArrival(onArrival);
    return request.finish();
}

FetchedDocument FetchWithRetry(HtmlView *view, const QString &address, const FetchLimits &limits, qint64 giveUpMs,
                               const GiveUpCheck &givenUp, const std::function<void()> &onArrival)
{
    bool announced = false;
    // announced makes onArrival run once across all attempts, even if several requests each report
    // an arrival.
    const auto arrival = [&] {
        if (!announced && onArrival)
            onArrival();
        announced = true;
    };
    const qint64 first = Now();
    while (true) {
        const qint64 requested = Now();
        FetchedDocument got = FetchOnce(view, address, limits, givenUp, arrival);
        if (got.status == FetchedDocument::Arrived || got.status == FetchedDocument::GivenUp)
            return got;
        // Stops when one more round, which may take up to startMs, would pass giveUpMs: with
        // giveUpMs 30000 and startMs 10000, a failure after 25 seconds is returned. A negative
        // giveUpMs never stops the loop here.
        if (giveUpMs >= 0 && Now() - first + limits.startMs > giveUpMs)
            return got;
        // A refused or failed request is made again only when its time is
        // up, so a server that answers with errors is not hammered.
        WaitQuietly([&] { return Now() - requested > limits.startMs || GaveUp(givenUp); }, -1, {}, kCheckMs);
        // A give-up during the wait between attempts returns GivenUp with no bytes and no reason.
        if (GaveUp(givenUp)) {
            FetchedDocument out;
            out.status = FetchedDocument::GivenUp;
            return out;
        }
    }
}

QByteArray StoredDocumentBytes(const QByteArray &document)
{
    // The document "abc" is stored as "abc" followed by CR LF.
    return document + QByteArrayLiteral("\r\n");
}
