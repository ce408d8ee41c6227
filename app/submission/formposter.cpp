#include "submission/formposter.h"

#include "submission/judgement.h"


#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <vector>
#include <chrono>
#include <climits>
#include <memory>
#include <utility>

namespace {

int timerMs(qint64 ms) { return int(std::clamp<qint64>(ms, 0, INT_MAX)); }

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Connections that servers left open after a complete answer, for the next
// request to the same server. One is used again only while it is fresh
// (idle for less than a second, well within any server's keep-alive time)
// and the server has not begun to close it. A server may still close it as
// the request goes out: a post that meets that close fails, it is never
// sent again; a GET (a redirect's, or a form's sent by GET), which changes
// nothing, goes again once over a new connection, as the browser does.
class ConnectionPool {
public:
    ConnectionPool() = default;
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;
    ~ConnectionPool()
    {
        for (Idle &i : m_idle)
            delete i.socket;
    }

    QTcpSocket *take(const ConnectionKey &key)
    {
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if (it->key != key)
                continue;
            Idle idle = *it;
            m_idle.erase(it);
            if (idle.since.elapsed() < kFreshMs && stillOpen(idle.socket))
                return idle.socket;
            delete idle.socket;
            return nullptr;
        }
        return nullptr;
    }

    void put(const ConnectionKey &key, QTcpSocket *socket)
    {
        if (m_idle.size() >= kMaxIdle) {
            delete m_idle.front().socket;
            m_idle.erase(m_idle.begin());
        }
        Idle idle{key, socket, {}};
        idle.since.start();
        m_idle.push_back(idle);
    }

private:
    static constexpr qint64 kFreshMs = 1000;
    static constexpr std::size_t kMaxIdle = 64;
    struct Idle {
        ConnectionKey key;
        QTcpSocket *socket;
        QElapsedTimer since;
    };
    // Nothing arrived since the answer, not even the server's close.
    static bool stillOpen(QTcpSocket *socket)
    {
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0)
            return false;
        char byte;
        const ssize_t n = ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    std::vector<Idle> m_idle;
};

// One request on its way: sent, its redirects followed, watched against its
// two limits, judged.
class PostWatch : public QObject {
public:
    PostWatch(const ReadyPost &post, const PostSettings &settings, ConnectionPool *pool,
              std::function<void(const PostResult &)> judged)
        : m_judged(std::move(judged)), m_pool(pool)
    {
        m_clock.start();
        const FormRequest &request = post.request;
        if (!request.ok) {
            // The browser sends nothing for such a form and waits in vain.
            judge(request.sendsNothing ? EngineOutcome::TimedOut : EngineOutcome::ScriptError, request.error);
            return;
        }
        m_result.sent = true;
        m_keepAnswerBytes = settings.keepAnswerBytes;
        m_next = post.wire;
        m_result.finalUrl = post.address;
        m_feedbackWaitMs = settings.feedbackWaitMs;
        startWait(m_serverWait, settings.serverWaitMs); // across every redirect
        send();
        m_constructing = false;
    }

    // Cuts the post off where it is.
    void interrupt()
    {
        if (m_judged && m_result.sent) {
            m_result.interrupted = true;
            judge(EngineOutcome::None, QStringLiteral("the run was interrupted before the answer was judged"));
        }
    }

private:
    enum class Connection { MayReuse, New };
    void send(Connection connection = Connection::MayReuse)
    {
        m_result.method = m_next.data.method;
        if (m_exchange) // this may be inside its signal: it goes later
            m_exchange.release()->deleteLater();
        m_exchange = std::make_unique<HttpExchange>();
        m_exchange->keepHead(m_keepAnswerBytes);
        m_bytesCounted = false;
        connect(m_exchange.get(), &HttpExchange::headReceived, this, &PostWatch::onHead);
        connect(m_exchange.get(), &HttpExchange::finished, this, &PostWatch::onFinished);
        QTcpSocket *reused = m_pool && connection == Connection::MayReuse ? m_pool->take(m_next.key) : nullptr;
        m_overReusedConnection = reused != nullptr;
        m_exchange->start(m_next, reused);
    }

    // A kept connection the server closed as the request went out, with no
    // answer: the request never reached it, or was dropped unanswered.
    bool reusedConnectionDropped() const
    {
        return m_overReusedConnection && m_exchange->failure() == HttpExchange::Failure::Closed
            && m_exchange->status() == 0;
    }

    bool followsRedirect() const
    {
        return isRedirect(m_exchange->status()) && !m_exchange->header("Location").isEmpty();
    }

    // The two waits are timers of the watch itself rather than timer
    // objects: a batch run makes a watch for every post. A wait is its
    // timer's id, 0 when it is not running.
    void startWait(int &wait, qint64 ms)
    {
        stopWait(wait);
        wait = startTimer(std::chrono::milliseconds(timerMs(ms)), Qt::PreciseTimer);
    }
    void stopWait(int &wait)
    {
        if (wait)
            killTimer(std::exchange(wait, 0));
    }
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == m_serverWait) {
            stopWait(m_serverWait);
            judge(JudgeAnswer({}).kind, QString());
        } else if (event->timerId() == m_feedbackWait) {
            // The answer has had its time: it counts, as in the window.
            stopWait(m_feedbackWait);
            judgeAnswer();
        }
    }

    void onHead()
    {
        // A redirect is not the answer: the wait for the answer goes on.
        if (followsRedirect())
            return;
        stopWait(m_serverWait);
        startWait(m_feedbackWait, m_feedbackWaitMs);
    }

    void countAnswerBytes()
    {
        if (!m_bytesCounted)
            m_result.answerBytes += m_exchange->bodyBytes();
        m_bytesCounted = true;
    }

    void onFinished()
    {
        countAnswerBytes();
        if (QTcpSocket *open = m_exchange->takeConnection()) {
            if (m_pool)
                m_pool->put(m_next.key, open);
            else
                delete open;
        }
        if (reusedConnectionDropped() && m_next.data.method == "GET") {
            send(Connection::New);
            return;
        }
        switch (m_exchange->failure()) {
        case HttpExchange::Failure::None:
            break;
        case HttpExchange::Failure::Connect:
        case HttpExchange::Failure::Closed:
        case HttpExchange::Failure::BadAnswer:
            judge(JudgeAnswer({true, true, 0, false}).kind, m_exchange->failureText());
            return;
        }
        if (followsRedirect()) {
            redirect();
            return;
        }
        judgeAnswer();
    }

    void redirect()
    {
        const QByteArray location = m_exchange->header("Location");
        const QUrl target = m_next.data.url.resolved(QUrl::fromEncoded(location.trimmed()));
        const QString scheme = target.scheme().toLower();
        if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || target.host().isEmpty()) {
            m_result.outcome.httpStatus = m_exchange->status();
            judge(JudgeAnswer({true, false, m_exchange->status(), true}).kind,
                  QStringLiteral("redirected to %1, an address that is not followed").arg(QString::fromLatin1(location)));
            return;
        }
        if (m_result.redirects == kMaxRedirects) {
            m_result.outcome.httpStatus = m_exchange->status();
            judge(JudgeAnswer({true, false, m_exchange->status(), true}).kind, QStringLiteral("too many redirects (more than %1)").arg(kMaxRedirects));
            return;
        }
        // As the browser does: 307 and 308 repeat the post at the new
        // address, the others fetch it.
        HttpRequestData next = m_next.data;
        const int status = m_exchange->status();
        if (status != 307 && status != 308 && next.method != "GET") {
            next.method = "GET";
            next.body.clear();
            next.headers.removeIf([](const QPair<QByteArray, QByteArray> &h) {
                return h.first == "Content-Type" || h.first == "Origin" || h.first == "Cache-Control";
            });
        }
        ++m_result.redirects;
        next.url = target;
        m_next = MakeWireRequest(std::move(next));
        m_result.finalUrl = target.toString(QUrl::FullyEncoded);
        send();
    }

    // An answer that has begun, ended or given its time.
    void judgeAnswer()
    {
        const int status = m_exchange->status();
        m_result.outcome.httpStatus = status;
        const bool unfollowed = isRedirect(status);
        judge(JudgeAnswer({true, false, status, unfollowed}).kind,
              unfollowed && status < 400 ? QStringLiteral("a redirect without an address to follow") : QString());
    }

    void judge(EngineOutcome::Kind kind, const QString &detail)
    {
        if (!m_judged)
            return;
        stopWait(m_serverWait);
        stopWait(m_feedbackWait);
        if (m_exchange) {
            countAnswerBytes();
            m_result.answerHead = m_exchange->body();
            m_result.answerHeaders = m_exchange->headers();
            m_exchange->disconnect(this);
            m_exchange->cancel();
        }
        m_result.outcome.kind = kind;
        m_result.seconds = m_clock.nsecsElapsed() / 1e9;
        m_result.detail = kind == EngineOutcome::Success ? QString() : detail;
        if (m_result.detail.isEmpty() && kind != EngineOutcome::Success)
            m_result.detail = m_result.outcome.note();
        auto judged = std::move(m_judged);
        m_judged = nullptr;
        // A request judged before its watch is even made waits for the event
        // loop, so that the caller has its watch in hand; the others are told
        // at once. Either way the caller keeps this watch alive until its
        // next event.
        if (m_constructing)
            QTimer::singleShot(0, this, [judged, r = m_result] { judged(r); });
        else
            judged(m_result);
    }

    std::function<void(const PostResult &)> m_judged;
    bool m_constructing = true;
    ConnectionPool *m_pool;
    PostResult m_result;
    WireRequest m_next;
    std::unique_ptr<HttpExchange> m_exchange;
    bool m_overReusedConnection = false;
    bool m_bytesCounted = false;
    qint64 m_keepAnswerBytes = 0;
    QElapsedTimer m_clock;
    int m_serverWait = 0;   // the server must begin its answer
    int m_feedbackWait = 0; // an answer that began is given its time
    qint64 m_feedbackWaitMs = 0;
};

} // namespace

HttpHeaders FormPostHeaders(const FormRequest &request, const RequestIdentity &identity)
{
    // Names and fixed values are the program's own text, used where they
    // lie: a batch run makes thousands of these lists.
    HttpHeaders h;
    h.reserve(11);
    auto add = [&h](const QByteArray &name, const QByteArray &value) { h.append(qMakePair(name, value)); };
    // In the browser's order. The document is never decoded, so any
    // encoding the browser accepts will do.
    const bool post = request.method == "POST";
    if (post)
        add(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=0"));
    add(QByteArrayLiteral("Upgrade-Insecure-Requests"), QByteArrayLiteral("1"));
    if (post) {
        // The form lies in a local page, an origin of its own.
        add(QByteArrayLiteral("Origin"), QByteArrayLiteral("null"));
        add(QByteArrayLiteral("Content-Type"), request.contentType);
    }
    add(QByteArrayLiteral("User-Agent"), identity.userAgent);
    add(QByteArrayLiteral("Accept"),
        QByteArrayLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,"
                          "*/*;q=0.8,application/signed-exchange;v=b3;q=0.9"));
    add(QByteArrayLiteral("Sec-Fetch-Site"), QByteArrayLiteral("cross-site"));
    add(QByteArrayLiteral("Sec-Fetch-Mode"), QByteArrayLiteral("navigate"));
    add(QByteArrayLiteral("Sec-Fetch-Dest"), QByteArrayLiteral("document"));
    add(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip, deflate, br"));
    add(QByteArrayLiteral("Accept-Language"), identity.acceptLanguage);
    return h;
}

ReadyPost MakeReadyPost(FormRequest request, const RequestIdentity &identity)
{
    ReadyPost post;
    post.address = request.url.toString(QUrl::FullyEncoded);
    if (request.ok)
        post.wire = MakeWireRequest({request.method, request.url, FormPostHeaders(request, identity), request.body});
    post.request = std::move(request);
    return post;
}

QVector<PostResult> PostFormRequests(const QVector<FormRequest> &requests, int concurrency, const PostSettings &settings,
                                     const PostDone &done, PostStop *stop)
{
    QVector<ReadyPost> posts;
    posts.reserve(requests.size());
    for (const FormRequest &request : requests)
        posts.append(MakeReadyPost(request, settings.identity));
    return PostFormRequests(int(posts.size()), [&](int i) -> const ReadyPost & { return posts[i]; }, concurrency,
                            settings, done, stop);
}

QVector<PostResult> PostFormRequests(int count, const RequestAt &requestAt, int concurrency, const PostSettings &settings,
                                     const PostDone &done, PostStop *stop)
{
    QVector<PostResult> results(count);
    for (PostResult &r : results)
        r.outcome = {EngineOutcome::None, 0};
    if (count == 0 || (stop && stop->isRequested()))
        return results;
    const int lanes = qBound(1, concurrency, count);
    ConnectionPool pool; // outlives the watches below
    std::vector<std::unique_ptr<PostWatch>> watches(lanes);
    // A lane's last judged watch: it may still be on the stack when its
    // judgement arrives, and goes when the lane's next one is judged.
    std::vector<std::unique_ptr<PostWatch>> retired(lanes);
    QEventLoop loop;
    int next = 0;
    int running = 0;
    std::function<void(int)> startNext = [&](int lane) {
        if (next >= count || (stop && stop->isRequested()))
            return;
        const int index = next++;
        ++running;
        watches[lane] =
            std::make_unique<PostWatch>(requestAt(index), settings, &pool, [&, lane, index](const PostResult &r) {
                results[index] = r;
                retired[lane] = std::move(watches[lane]);
                --running;
                // The lane's next request goes out before this one is handed on:
                // the server works on it while the caller keeps the result.
                startNext(lane);
                if (done)
                    done(index, results[index]);
                if (running == 0)
                    loop.quit();
            });
    };
    QMetaObject::Connection onStop;
    if (stop)
        onStop = QObject::connect(stop, &PostStop::requested, &loop, [&] {
            for (auto &watch : watches)
                if (watch)
                    watch->interrupt();
        });
    for (int lane = 0; lane < lanes; ++lane)
        startNext(lane);
    if (running > 0)
        loop.exec();
    QObject::disconnect(onStop);
    return results;
}

PostResult PostFormRequest(const FormRequest &request, const PostSettings &settings, PostStop *stop)
{
    return PostFormRequests({request}, 1, settings, {}, stop).value(0);
}
