#include "fetchview.h"

#include "viewaddress.h"

#include "state/textfile.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

FetchView::FetchView(QObject *parent) : HtmlView(parent), m_network(new QNetworkAccessManager(this))
{
    // Nothing kept between runs of the program.
    m_network->setCookieJar(nullptr);
}

FetchView::~FetchView()
{
    dropReply();
}

void FetchView::begin()
{
    dropReply();
    ++m_generation;
    m_bytes.clear();
    m_expected = -1;
    m_ready = false;
    m_complete = false;
    m_failed = false;
    m_httpStatus = 0;
}

void FetchView::dropReply()
{
    if (m_reply) {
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
    if (m_ready)
        return;
    m_ready = true;
    setState(DataArriving);
    emit DocumentReady();
}

// Ends the transfer from the event loop, like a network transfer would.
void FetchView::endLater(bool failed, bool complete)
{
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
        QFile file(LocalPathFromAddress(address));
        if (file.open(QIODevice::ReadOnly)) {
            m_bytes = file.readAll();
            m_expected = m_bytes.size();
            endLater(false, true);
        } else {
            endLater(true, false);
        }
        return;
    }
    const QUrl url = UrlFromAddress(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        endLater(true, false);
        return;
    }
    QNetworkRequest request(url);
    // The bytes exactly as the server sends them, and sizes that match.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &FetchView::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &FetchView::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &FetchView::onFinished);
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
    reportReady();
}

void FetchView::onReadyRead()
{
    if (!m_reply)
        return;
    reportReady();
    m_bytes += m_reply->readAll();
}

void FetchView::onFinished()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_bytes += reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_httpStatus = status.toInt();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    // A server that answered (even with an error status) delivered a
    // document; no answer at all is a failed transfer.
    const bool answered = status.isValid();
    const bool complete = answered && (error == QNetworkReply::NoError || m_httpStatus >= 400);
    if (complete) {
        reportReady();
        m_expected = m_bytes.size();
    }
    m_failed = !complete;
    m_complete = complete;
    setState(complete ? DocumentReceived : TransferError);
    emit RetrievalEnded();
}

void FetchView::CancelLoad()
{
    const bool running = m_reply;
    dropReply();
    ++m_generation;
    if (running)
        setState(NoTransfer);
}

void FetchView::SubmitForm()
{
    begin();
    setState(FormTransferStarted);
    endLater(true, false);
}

QString FetchView::DocumentText() const
{
    return DecodeFileText(m_bytes);
}

qint64 FetchView::BytesTotal() const
{
    if (m_complete)
        return m_bytes.size();
    return m_expected >= 0 ? m_expected : m_bytes.size();
}
