/*
 * Sends one HTTP/1.1 request over a plain or TLS socket and reads the answer's status, headers and
 * body. MakeWireRequest builds the request bytes and the connection key once. HttpExchange::start
 * either reuses a connection it is given or opens a new one, and writes the bytes once connected.
 * onReadyRead then steps through stages: the status line, the headers, and a body bounded by its
 * length, by the close, or by chunks. Every outcome passes through end, which records the failure,
 * keeps a reusable socket for takeConnection and emits finished once.
 */
#include "submission/httpexchange.h"

#include <QScopedValueRollback>
#include <QVarLengthArray>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace {

// How far the socket reads ahead of the answer's reader.
constexpr qint64 kSocketBufferBytes = 64 * 1024;
// A chunk-size or trailer line longer than this is not HTTP.
constexpr qint64 kMaxChunkLineBytes = 4096;

QByteArray requestTarget(const QUrl &url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    return target;
}

QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 host contains ':' and must be bracketed in the header.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    // The port is written only when it differs from the scheme's default: 8080 on http gives
    // "host:8080", 443 on https gives "host".
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// Fills a buffer whose size was counted beforehand from the same pieces:
// QByteArray's own appends each go through its general insert, and a
// request is some fifty pieces.
class ByteFiller {
public:
    explicit ByteFiller(qsizetype size) : m_bytes(size, Qt::Uninitialized), m_next(m_bytes.data()) {}
    ByteFiller &operator<<(QByteArrayView piece)
    {
        if (!piece.isEmpty()) {
            std::memcpy(m_next, piece.data(), size_t(piece.size()));
            m_next += piece.size();
        }
        return *this;
    }
    QByteArray take()
    {
        Q_ASSERT(m_next == m_bytes.constData() + m_bytes.size());
        // If fewer bytes came than were counted, truncate trims the buffer to what was written.
        m_bytes.truncate(m_next - m_bytes.constData());
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    char *m_next;
};

// The request as it goes on the wire, made in one buffer (a batch run
// makes thousands a second).
QByteArray requestBytes(const HttpRequestData &request)
{
    // Only POST carries a body and Content-Length; any other method sends none, even when
    // request.body is set.
    const bool post = request.method == "POST";
    const QByteArray target = requestTarget(request.url);
    const QByteArray host = hostHeader(request.url);
    const QByteArray length = post ? QByteArray::number(request.body.size()) : QByteArray();
    struct Field {
        QByteArrayView name, value;
    };
    // The fields are views into host, length and the request's headers, all of which outlive the
    // filling below.
    QVarLengthArray<Field, 16> fields;
    fields.append({"Host", host});
    for (const auto &[name, value] : request.headers)
        fields.append({name, value});
    if (post)
        fields.append({"Content-Length", length});
    fields.append({"Connection", "keep-alive"});

    const QByteArrayView requestLineEnd = " HTTP/1.1\r\n";
    // This count mirrors the writes below piece for piece: method, space, target, " HTTP/1.1\r\n",
    // each "name: value\r\n" and the closing blank line's two bytes; a change to what is written
    // must change this count too.
    qsizetype size = request.method.size() + 1 + target.size() + requestLineEnd.size() + 2;
    for (const Field &f : fields)
        size += f.name.size() + 2 + f.value.size() + 2;
    if (post)
        size += request.body.size();
    ByteFiller bytes(size);
    bytes << request.method << " " << target << requestLineEnd;
    for (const Field &f : fields)
        bytes << f.name << ": " << f.value << "\r\n";
    bytes << "\r\n";
    if (post)
        bytes << request.body;
    return bytes.take();
}

} // namespace

ConnectionKey ConnectionKeyOf(const QUrl &url)
{
    // QUrl keeps the scheme and the host in lower case already.
    const bool secure = url.scheme() == QLatin1String("https");
    return {secure, url.host(), url.port(secure ? 443 : 80)};
}

WireRequest MakeWireRequest(HttpRequestData data)
{
    WireRequest request{std::move(data), {}, {}};
    // bytes and key are computed from the data already moved into request.
    request.bytes = requestBytes(request.data);
    request.key = ConnectionKeyOf(request.data.url);
    return request;
}

HttpExchange::HttpExchange(QObject *parent) : QObject(parent) {}

HttpExchange::~HttpExchange()
{
    // Both the current socket and one kept open but never taken are closed and deleted;
    // disconnecting first keeps their signals from reaching this object while it is destroyed.
    for (QTcpSocket *socket : {m_socket.data(), m_openConnection}) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
    }
}

QTcpSocket *HttpExchange::takeConnection()
{
    // Hands over the connection kept by a successful end; the caller owns it after this, and a
    // second call gives null.
    QTcpSocket *socket = m_openConnection;
    m_openConnection = nullptr;
    if (socket)
        socket->setParent(nullptr);
    return socket;
}

void HttpExchange::watch(QTcpSocket *socket)
{
    m_socket = socket;
    socket->setParent(this);
    // The read buffer limit keeps the socket from reading far ahead of the answer, which readLine
    // relies on to detect an overlong line.
    socket->setReadBufferSize(kSocketBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpExchange::onSocketError);
}

void HttpExchange::start(const WireRequest &request, QTcpSocket *connection)
{
    m_method = request.data.method;
    m_requestBytes = request.bytes;

    m_stage = Stage::Connecting;
    // m_starting is true only during this call, so an end reached inside it is delivered later;
    // with a reused connection the request is written at once.
    const QScopedValueRollback<bool> starting(m_starting, true);
    if (connection) {
        watch(connection);
        onConnected();
        return;
    }
    const bool secure = request.key.secure;
    const quint16 port = quint16(request.key.port);
    const QString &host = request.key.host;
    if (secure) {
        if (!QSslSocket::supportsSsl()) {
            // Queued, so that finished is not emitted before start returns.
            QMetaObject::invokeMethod(this, [this] { end(Failure::Connect, QStringLiteral("secure connections are not available")); },
                                      Qt::QueuedConnection);
            return;
        }
        auto *socket = new QSslSocket(this);
        watch(socket);
        // For TLS the request waits for encrypted rather than connected, so it is not written
        // before the handshake.
        connect(socket, &QSslSocket::encrypted, this, &HttpExchange::onConnected);
        socket->connectToHostEncrypted(host, port);
    } else {
        auto *socket = new QTcpSocket(this);
        watch(socket);
        connect(socket, &QTcpSocket::connected, this, &HttpExchange::onConnected);
        socket->connectToHost(host, port);
    }
}

bool HttpExchange::leavesConnectionOpen() const
{
    // Reuse needs HTTP/1.1, a body read to its exact end (a close-bounded body keeps m_bodyLeft at
    // -1), no "close" in Connection, a live socket and no unread bytes left over.
    return m_http11 && m_bodyLeft == 0 && !header("Connection").toLower().contains("close") && m_socket
        && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0;
}

void HttpExchange::abortSocket()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    // m_socket is cleared first and the socket is deleted later, so a signal on its way or a
    // caller still in the socket's own code does not reach a deleted object.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpExchange::cancel()
{
    // With the stage Done, end does nothing, so a cancelled exchange emits no finished.
    m_stage = Stage::Done;
    abortSocket();
}

QByteArray HttpExchange::header(const QByteArray &name) const
{
    // Names are compared case-insensitively; the first of repeated headers wins, and a missing one
    // gives an empty array.
    for (const auto &[n, v] : m_headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

void HttpExchange::onConnected()
{
    // Ignores a second connected signal or one that arrives after the exchange ended.
    if (m_stage != Stage::Connecting)
        return;
    m_stage = Stage::StatusLine;
    m_socket->write(m_requestBytes);
    // Out now rather than at the event loop's next turn: the server starts
    // on it while the answers of the other connections are still read.
    m_socket->flush();
    m_requestBytes.clear();
}

bool HttpExchange::readLine(QByteArray &line)
{
    // Returns false both when no full line has arrived and when end was called; callers return
    // either way. Head lines share one budget across the whole head, counted in m_headBytes; each
    // chunk-size or trailer line gets kMaxChunkLineBytes on its own.
    const bool head = m_stage == Stage::StatusLine || m_stage == Stage::Headers;
    const qint64 most = head ? kMaxHeadBytes - m_headBytes : kMaxChunkLineBytes;
    if (!m_socket->canReadLine()) {
        // A line that cannot end within its limit would fill the buffer for ever.
        if (m_socket->bytesAvailable() >= std::min(most, kSocketBufferBytes))
            end(Failure::BadAnswer, head ? QStringLiteral("the answer's headers are too long")
                                         : QStringLiteral("the answer's chunk lines are too long"));
        return false;
    }
    // Into the caller's line, whose room is kept from line to line: a
    // readLine that makes its own array sizes it to the limit every time.
    const qint64 room = std::min(most + 1, m_socket->bytesAvailable()) + 1;
    line.resize(qsizetype(room));
    const qint64 n = m_socket->readLine(line.data(), room);
    line.resize(qsizetype(std::max<qint64>(n, 0)));
    if (head)
        m_headBytes += line.size();
    if (!line.endsWith('\n')) {
        end(Failure::BadAnswer, QStringLiteral("the answer's headers are too long"));
        return false;
    }
    // Both "\r\n" and a bare "\n" end a line.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool HttpExchange::takeStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK"
    if (!line.startsWith("HTTP/1."))
        return false;
    // The word after the first blank, up to the next blank or the end.
    const qsizetype from = line.indexOf(' ');
    if (from < 0)
        return false;
    const qsizetype to = line.indexOf(' ', from + 1);
    bool ok = false;
    // "HTTP/1.1 200 OK" gives "200"; a status line without a reason phrase, "HTTP/1.1 204", is
    // read to the end.
    const int status = QByteArrayView(line).sliced(from + 1, (to < 0 ? line.size() : to) - from - 1).toInt(&ok);
    if (!ok || status < 100 || status > 999)
        return false;
    m_status = status;
    // Only an HTTP/1.1 answer can leave the connection open for reuse.
    m_http11 = line.startsWith("HTTP/1.1 ");
    // Headers of an interim answer are dropped when the next status line arrives.
    m_headers.clear();
    return true;
}

void HttpExchange::beginBody()
{
    // These answers have no body, whatever their headers say.
    if (m_method == "HEAD" || m_status == 204 || m_status == 304) {
        m_bodyLeft = 0;
        end(Failure::None);
        return;
    }
    // Chunked takes precedence over Content-Length.
    if (header("Transfer-Encoding").toLower().contains("chunked")) {
        m_stage = Stage::ChunkSize;
        return;
    }
    const QByteArray length = header("Content-Length").trimmed();
    bool ok = false;
    const qint64 n = length.toLongLong(&ok);
    // A missing or unreadable length gives -1: the body runs until the connection closes.
    m_bodyLeft = ok && n >= 0 ? n : -1;
    m_stage = Stage::Body;
    if (m_bodyLeft == 0)
        end(Failure::None);
}

void HttpExchange::consumeBody(qint64 most)
{
    // Reads at most most bytes in 16 KiB steps, counting them against m_bodyLeft. With m_keepBytes
    // not negative, the whole body is kept up to that size and a larger one fails; otherwise only
    // the first m_keepHeadBytes are kept and the rest is counted and dropped.
    char buffer[16 * 1024];
    while (most > 0 && m_socket) {
        const qint64 n = m_socket->read(buffer, std::min<qint64>(most, sizeof buffer));
        // No more data for now; the stage loop returns when bytesAvailable is zero.
        if (n <= 0)
            break;
        most -= n;
        m_bodyBytes += n;
        if (m_bodyLeft > 0)
            m_bodyLeft -= n;
        if (m_keepBytes >= 0) {
            if (m_bodyBytes > m_keepBytes) {
                end(Failure::BadAnswer, QStringLiteral("the document is larger than %1 bytes").arg(m_keepBytes));
                return;
            }
            m_body.append(buffer, n);
        } else if (m_body.size() < m_keepHeadBytes) {
            m_body.append(buffer, qsizetype(std::min<qint64>(n, m_keepHeadBytes - m_body.size())));
        }
    }
}

void HttpExchange::onReadyRead()
{
    // The loop continues while data lets a stage advance, so one readyRead can carry the answer
    // from its status line to its end; line is reused to keep its capacity.
    QByteArray line;
    while (m_socket && m_stage != Stage::Done) {
        switch (m_stage) {
        case Stage::Idle:
        case Stage::Connecting:
        case Stage::Done:
            return;
        case Stage::StatusLine:
            if (!readLine(line))
                return;
            if (line.isEmpty())
                break; // a stray line end before the status line
            if (!takeStatusLine(line)) {
                end(Failure::BadAnswer, QStringLiteral("the server's answer is not HTTP"));
                return;
            }
            m_stage = Stage::Headers;
            break;
        case Stage::Headers: {
            if (!readLine(line))
                return;
            if (!line.isEmpty()) {
                const qsizetype colon = line.indexOf(':');
                // A line without a ':', or starting with one, is skipped.
                if (colon > 0)
                    m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                break;
            }
            if (m_status < 200) { // an interim answer ("100 Continue"): the real one follows
                m_stage = Stage::StatusLine;
                break;
            }
            // A slot on headReceived may end or cancel the exchange, so the body begins only if
            // the stage is still Headers.
            emit headReceived();
            if (m_stage == Stage::Headers)
                beginBody();
            break;
        }
        case Stage::Body: {
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0)
                return;
            // A length-bounded body is read no further than its end, so bytes of a following
            // answer stay in the socket.
            consumeBody(m_bodyLeft < 0 ? available : std::min(available, m_bodyLeft));
            if (m_bodyLeft == 0)
                end(Failure::None);
            break;
        }
        case Stage::ChunkSize: {
            if (!readLine(line))
                return;
            const qsizetype semicolon = line.indexOf(';');
            bool ok = false;
            // Chunk extensions after ';' are ignored and the size is hex: "1a;x=y" gives 26.
            const qint64 size = (semicolon < 0 ? line : line.left(semicolon)).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                end(Failure::BadAnswer, QStringLiteral("the answer's chunks are damaged"));
                return;
            }
            m_bodyLeft = size;
            // A zero-size chunk ends the data; trailers up to a blank line follow.
            m_stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
            break;
        }
        case Stage::ChunkData: {
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0)
                return;
            consumeBody(std::min(available, m_bodyLeft));
            if (m_bodyLeft == 0)
                m_stage = Stage::ChunkEnd;
            break;
        }
        // The line end after each chunk's data is read and discarded.
        case Stage::ChunkEnd:
            if (!readLine(line))
                return;
            m_stage = Stage::ChunkSize;
            break;
        case Stage::Trailers:
            if (!readLine(line))
                return;
            // Trailer lines are read but not kept.
            if (line.isEmpty())
                end(Failure::None);
            break;
        }
    }
}

void HttpExchange::onDisconnected()
{
    if (!m_socket || m_stage == Stage::Done)
        return;
    // Data and the close can be reported together, so the buffered answer is read before the close
    // is judged.
    onReadyRead(); // what arrived before the close counts
    if (!m_socket || m_stage == Stage::Done)
        return;
    if (m_stage == Stage::Body && m_bodyLeft < 0)
        end(Failure::None); // a body that runs to the close has ended
    else if (m_stage == Stage::Connecting)
        end(Failure::Connect, QStringLiteral("the connection could not be made"));
    else if (m_status == 0)
        end(Failure::Closed, QStringLiteral("the connection was closed without an answer"));
    else
        end(Failure::Closed, QStringLiteral("the connection was closed before the answer ended"));
}

void HttpExchange::onSocketError()
{
    if (!m_socket || m_stage == Stage::Done)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        // The close itself is judged when the socket reports it.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
        return;
    }
    const QString text = m_socket->errorString();
    // Before the status line an error means there is no answer; after it, buffered data is read
    // first, and an error during a close-bounded body counts as that body's end.
    if (m_stage == Stage::Connecting)
        end(Failure::Connect, text);
    else if (m_status == 0)
        end(Failure::Closed, text);
    else {
        onReadyRead();
        if (m_stage != Stage::Done)
            end(m_stage == Stage::Body && m_bodyLeft < 0 ? Failure::None : Failure::Closed, text);
    }
}

void HttpExchange::end(Failure failure, const QString &text)
{
    // Runs only once: later calls return because the stage is Done.
    if (m_stage == Stage::Done)
        return;
    m_stage = Stage::Done;
    m_failure = failure;
    m_failureText = text;
    // A good answer on a reusable socket is moved to m_openConnection with its signals cut, so
    // abortSocket below finds m_socket null and leaves the connection open.
    if (failure == Failure::None && leavesConnectionOpen()) {
        m_openConnection = m_socket;
        m_openConnection->disconnect(this);
        m_socket = nullptr;
    }
    abortSocket();
    // An end inside start() (a connection refused at once) waits for the
    // event loop, so that the caller's start() has returned before it hears.
    if (m_starting)
        QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
    else
        emit finished();
}
