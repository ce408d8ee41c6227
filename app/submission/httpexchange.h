#pragma once
// One HTTP/1.1 request and its answer over a connection of its own, or one
// that an earlier exchange with the same server left open. Nothing is ever
// sent twice: a connection that ends before the answer is a failure, never
// a reason to send again. The
// answer's body is counted and dropped as it arrives and the socket reads
// at most a small buffer ahead, so memory stays the same whatever the
// server sends. Redirects are not followed here: the answer's status and
// Location header say where to go next.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpSocket;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequestData {
    QByteArray method; // "GET", "POST"
    QUrl url;          // http or https
    HttpHeaders headers; // besides Host, Content-Length and Connection
    QByteArray body;   // sent with Content-Length when the method is POST
};

// Where a request's connection leads: requests with the same key may take
// turns on one connection.
struct ConnectionKey {
    bool secure = false;
    QString host;
    int port = 0;
    friend bool operator==(const ConnectionKey &, const ConnectionKey &) = default;
};
ConnectionKey ConnectionKeyOf(const QUrl &url);

// A request together with its bytes as they go on the wire and where its
// connection leads, made once: a caller with thousands to send makes them
// ahead of their turn, away from the thread that sends.
struct WireRequest {
    HttpRequestData data;
    QByteArray bytes;
    ConnectionKey key;
};
WireRequest MakeWireRequest(HttpRequestData data);

class HttpExchange : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        None,
        Connect,   // the connection could not be made (refused, no such host, TLS)
        Closed,    // the connection ended before the answer or in its middle
        BadAnswer, // the server's bytes are not an HTTP answer
    };
    // Largest status line and headers read; a longer head is a bad answer.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;

    explicit HttpExchange(QObject *parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends, over connection when one is given (it is taken
    // over). The signals follow from the event loop.
    void start(const WireRequest &request, QTcpSocket *connection = nullptr);
    // After a complete answer that leaves the connection open (HTTP/1.1, not
    // "Connection: close", the body's end known from its length): the
    // connection, handed over to the caller. Otherwise nothing.
    QTcpSocket *takeConnection();
    // Closes the connection; no signal follows.
    void cancel();
    // Keeps the body (call before start()); one larger than maxBytes ends
    // the exchange as a bad answer.
    void keepBody(qint64 maxBytes) { m_keepBytes = maxBytes; }
    // Keeps the body's first bytes (call before start()); the rest is
    // counted and dropped as ever.
    void keepHead(qint64 bytes) { m_keepHeadBytes = bytes; }
    // The body kept, whole or its head.
    QByteArray body() const { return m_body; }
    // The answer's headers as they came, in order.
    const HttpHeaders &headers() const { return m_headers; }

    int status() const { return m_status; }
    QByteArray header(const QByteArray &name) const; // the answer's, first of that name
    qint64 bodyBytes() const { return m_bodyBytes; }
    Failure failure() const { return m_failure; }
    QString failureText() const { return m_failureText; }

signals:
    // The answer's status line and headers have arrived.
    void headReceived();
    // The answer has ended (complete, or failure() says why not). Emitted
    // as it happens, possibly from inside the socket's own signal (but never
    // from inside start()): a receiver lets the exchange go with
    // deleteLater(), never delete.
    void finished();

private:
    enum class Stage { Idle, Connecting, StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    bool readLine(QByteArray &line);
    bool takeStatusLine(const QByteArray &line);
    void beginBody();
    void consumeBody(qint64 most);
    void end(Failure failure, const QString &text = QString());
    // Closes the exchange's connection, if it still has one, and lets it go.
    void abortSocket();

    void watch(QTcpSocket *socket);
    bool leavesConnectionOpen() const;

    QPointer<QTcpSocket> m_socket;
    QTcpSocket *m_openConnection = nullptr; // kept after the answer for takeConnection()
    bool m_http11 = false;
    QByteArray m_requestBytes;
    QByteArray m_method;
    Stage m_stage = Stage::Idle;
    bool m_starting = false; // inside start()
    int m_status = 0;
    HttpHeaders m_headers;
    qint64 m_headBytes = 0;
    qint64 m_bodyLeft = -1; // bytes still to come of a sized body or chunk; -1 until the close
    qint64 m_bodyBytes = 0;
    qint64 m_keepBytes = -1; // < 0: the body is dropped
    qint64 m_keepHeadBytes = 0; // the body's first bytes kept when it is dropped
    QByteArray m_body;
    Failure m_failure = Failure::None;
    QString m_failureText;
};
