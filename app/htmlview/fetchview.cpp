/*
 * Downloads a document over QtNetwork, or reads a local file, behind the HtmlView interface, and
 * never shows anything. LoadUrl calls begin to reset every field and raise the generation. It then
 * either reads the file and ends the transfer later from the event loop, or starts a GET whose
 * metaDataChanged, readyRead and finished signals feed onMetaData, onReadyRead and onFinished.
 * Each of those restarts or stops the single-shot stall timer, and any step that finds more than
 * m_maxBytes calls refuse, which drops the reply and ends the transfer as failed. A null m_reply
 * is the shared sign that no network transfer runs, and every handler returns early on it.
 */
#include "fetchview.h"

#include "htmlviewfactory.h"

#include "viewaddress.h"

#include "state/textfile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// Whole megabytes, rounded down: the default 16 * 1024 * 1024 gives 16, and a limit below 1 MB
// gives 0.
QString TooLargeText(qint64 maxBytes)
{
    return QStringLiteral("the document is larger than %1 MB").arg(maxBytes / (1024 * 1024));
}
} // namespace

FetchView::FetchView(QObject *parent, const RequestIdentity &identity)
    : HtmlView(parent), m_network(new QNetworkAccessManager(this)), m_identity(identity)
{
    // Nothing kept between runs of the program.
    m_network->setCookieJar(nullptr);
    // Every piece of news from the server restarts this timer, so its interval bounds the longest
    // silence, not the whole download.
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(kDefaultStallMs);
    connect(&m_stallTimer, &QTimer::timeout, this,
            [this] { refuse(QStringLiteral("the server sent nothing for %1 seconds").arg(m_stallTimer.interval() / 1000.0)); });
}

void FetchView::setLimits(qint64 maxBytes, int stallMs)
{
    m_maxBytes = maxBytes;
    m_stallTimer.setInterval(stallMs);
}

// Ends the running transfer as failed, keeping nothing of what arrived.
void FetchView::refuse(const QString &why)
{
    // With no reply running there is nothing to end, so state, flags and signals stay as they are.
    if (!m_reply)
        return;
    // The reply is dropped before RetrievalEnded is emitted, so a receiver that starts a new load
    // finds no old reply still connected.
    dropReply();
    m_stallTimer.stop();
    m_bytes.clear();
    m_refusal = why;
    m_failed = true;
    m_complete = false;
    setState(TransferError);
    emit RetrievalEnded();
}

FetchView::~FetchView()
{
    dropReply();
}

void FetchView::begin()
{
    // The running reply is dropped first so its signals no longer reach this view. The raised
    // generation makes any endLater still queued for the earlier load return without effect.
    dropReply();
    ++m_generation;
    m_bytes.clear();
    m_expected = -1;
    m_ready = false;
    m_complete = false;
    m_failed = false;
    m_httpStatus = 0;
    m_refusal.clear();
    m_stallTimer.stop();
}

void FetchView::dropReply()
{
    if (m_reply) {
        // m_reply is cleared and the reply disconnected before abort, so the signals that abort
        // may send never reach onFinished or refuse.
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void FetchView::setState(int code)
{
    m_state = code;
    emit TransferStateChanged(code);
}

void FetchView::reportReady()
{
    // DocumentReady is emitted at most once per transfer; begin clears the flag.
    if (m_ready)
        return;
    m_ready = true;
    setState(DataArriving);
    emit DocumentReady();
}

// Ends the transfer from the event loop, like a network transfer would.
void FetchView::endLater(bool failed, bool complete)
{
    // Captured so that a LoadUrl, SubmitForm or CancelLoad made before the queued call runs turns
    // it into a no-op.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation, failed, complete] {
        if (generation != m_generation)
            return;
        if (complete)
            reportReady();
        m_failed = failed;
        m_complete = complete;
        setState(failed ? TransferError : DocumentReceived);
        emit RetrievalEnded();
    }, Qt::QueuedConnection);
}

void FetchView::LoadUrl(const QString &address)
{
    begin();
    setState(NoTransfer);
    m_url = address;
    if (IsFileAddress(address)) {
        // A file over m_maxBytes fails just like one that cannot be read, and in both cases no
        // bytes are kept.
        if (ReadRegularFile(LocalPathFromAddress(address), m_maxBytes + 1, m_bytes, &m_refusal)
            && m_bytes.size() <= m_maxBytes) {
            m_expected = m_bytes.size();
            endLater(false, true);
        } else {
            m_bytes.clear();
            endLater(true, false);
        }
        return;
    }
    const QUrl url = UrlFromAddress(address);
    // Only http and https are fetched. Any other scheme, or an address that does not parse, fails
    // through the event loop with HttpStatus 0.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        endLater(true, false);
        return;
    }
    QNetworkRequest request(url);
    // Who asks, and the bytes exactly as the server sends them (sizes that
    // match), as the run from the command line asks.
    for (const auto &[name, value] : DocumentRequestHeaders(m_identity))
        request.setRawHeader(name, value);
    // Always goes to the server, never to a cache. Redirects are followed except from https to
    // http.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &FetchView::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &FetchView::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &FetchView::onFinished);
    m_stallTimer.start();
}

void FetchView::onMetaData()
{
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400 && m_reply->hasRawHeader("Location"))
        return; // a redirect is followed; its headers are not the document's
    m_httpStatus = status;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_expected = length.isValid() ? length.toLongLong() : -1;
    // A declared length over the limit is refused before any body is read. With no length declared
    // (-1), the size is checked only as bytes arrive.
    if (m_expected > m_maxBytes) {
        refuse(TooLargeText(m_maxBytes));
        return;
    }
    m_stallTimer.start();
    reportReady();
}

void FetchView::onReadyRead()
{
    if (!m_reply)
        return;
    m_stallTimer.start();
    // A receiver of DocumentReady may call CancelLoad or LoadUrl, which drop the reply; that is
    // why the check below is needed.
    reportReady();
    if (!m_reply)
        return; // the document's first news ended the transfer
    m_bytes += m_reply->readAll();
    if (m_bytes.size() > m_maxBytes)
        refuse(TooLargeText(m_maxBytes));
}

void FetchView::onFinished()
{
    if (!m_reply)
        return;
    m_stallTimer.stop();
    // m_reply stays set until the size check so that refuse can still end the transfer. After the
    // check it is cleared by hand, because dropReply would abort a reply that has already
    // finished.
    QNetworkReply *reply = m_reply;
    m_bytes += reply->readAll();
    if (m_bytes.size() > m_maxBytes) {
        refuse(TooLargeText(m_maxBytes));
        return;
    }
    m_reply = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_httpStatus = status.toInt();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    // A server that answered (even with an error status) delivered a
    // document; no answer at all is a failed transfer.
    const bool answered = status.isValid();
    // For example, a 404 page is a complete document with HttpStatus 404. A refused connection has
    // no status and fails, and a 3xx status that ends with a network error also fails.
    const bool complete = answered && (error == QNetworkReply::NoError || m_httpStatus >= 400);
    if (complete) {
        reportReady();
        // Once complete, the total is what actually arrived, whatever Content-Length said.
        m_expected = m_bytes.size();
    }
    m_failed = !complete;
    m_complete = complete;
    setState(complete ? DocumentReceived : TransferError);
    emit RetrievalEnded();
}

void FetchView::CancelLoad()
{
    // The state goes back to NoTransfer only if a reply was running. The raised generation also
    // cancels a file or address result that endLater has queued, so that result never emits
    // RetrievalEnded.
    const bool running = m_reply;
    m_stallTimer.stop();
    dropReply();
    ++m_generation;
    if (running)
        setState(NoTransfer);
}

void FetchView::SubmitForm()
{
    begin();
    // The state first reports a form transfer. The queued end then turns it into TransferError.
    setState(FormTransferStarted);
    endLater(true, false);
}

QString FetchView::DocumentText() const
{
    return DecodeFileText(m_bytes);
}

qint64 FetchView::BytesTotal() const
{
    // Before the end, the declared length wins: 1000 declared with 400 received gives 1000, and
    // nothing declared gives 400.
    if (m_complete)
        return m_bytes.size();
    return m_expected >= 0 ? m_expected : m_bytes.size();
}

HtmlView *CreateFetchView(QObject *parent, const RequestIdentity &identity)
{
    return new FetchView(parent, identity);
}
