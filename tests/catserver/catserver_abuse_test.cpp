// The catalogue server under abuse: requests read whole and in bounded
// memory, slow and idle clients that cannot starve the others, oversized
// requests refused with their status while the program's own largest posts
// still fit, and names from a request that never lead out of the catalogue
// or the inbox.
#include "catserverfixture.h"
#include "processmemory.h"
#include "httpmessage.h"
#include "httpserver.h"
#include "sha256.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace catserver;

namespace {

// A client that sends exactly the bytes it is given, for requests that a
// well-behaved client library would never send.
class RawConnection {
public:
    // receiveBufferBytes: a small window for a client that never reads,
    // so that an endless answer does not fill the machine's memory.
    explicit RawConnection(int port, int receiveBufferBytes = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBufferBytes > 0)
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return m_fd >= 0; }

    bool send(const std::string &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Sends size bytes of filler; false once the server stops taking them.
    bool sendFiller(std::size_t size)
    {
        const std::string block(1 << 20, 'x');
        while (size > 0) {
            const std::size_t take = std::min(size, block.size());
            if (!send(block.substr(0, take)))
                return false;
            size -= take;
        }
        return true;
    }

    // What arrives until the server closes the connection or waitMs pass
    // (0: what has arrived already).
    std::string readUntilClosed(int waitMs)
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            pollfd p{m_fd, POLLIN, 0};
            if (left < 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return got;
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
                return got;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // True when the server closed the connection within waitMs.
    bool closedByServer(int waitMs)
    {
        readUntilClosed(waitMs);
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
};

int StatusOf(const std::string &answer)
{
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string BodyOf(const std::string &answer)
{
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

struct Answer {
    int status = 0;
    std::string body;
    qint64 ms = 0;
};

Answer Fetch(int port, const std::string &path)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    QElapsedTimer clock;
    clock.start();
    const auto res = client.Get(path);
    return {res ? res->status : 0, res ? res->body : std::string(), clock.elapsed()};
}

// How many descriptors a process has open.
int OpenDescriptors(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

std::string Random(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (char &c : out)
        c = static_cast<char>(gen() & 0xFF);
    return out;
}

} // namespace

// ---- reading requests, without a socket -----------------------------------

TEST(HttpMessage, ReadsRequestHeads)
{
    struct Case {
        std::string text;
        HeadStatus status;
        std::string path, query;
    };
    const std::vector<Case> cases{
        {"GET /a%2Fb+c?x=1&y HTTP/1.1\r\nHost: h\r\nX-Empty:\r\n\r\n", HeadStatus::Ok, "/a/b+c", "x=1&y"},
        {"\r\n\r\nPOST /p HTTP/1.0\nContent-Length: 3\n\n", HeadStatus::Ok, "/p", ""},
        {"GET http://h:1/p?q HTTP/1.1\r\n\r\n", HeadStatus::Ok, "/p", "q"},
        {"GET /%2e%2e%2fx HTTP/1.1\r\n\r\n", HeadStatus::Ok, "/../x", ""},
        {"GET /x%00y HTTP/1.1\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"GET /x%0d%0aSet-Cookie:%20a HTTP/1.1\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"GET  / HTTP/1.1\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"GET / HTTP/2.0\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"GET x HTTP/1.1\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"G(T / HTTP/1.1\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"GET / HTTP/1.1\r\n folded: x\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"GET / HTTP/1.1\r\nno colon\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"GET / HTTP/1.1\r\nX: a\x01z\r\n\r\n", HeadStatus::BadRequest, "", ""},
        {"", HeadStatus::BadRequest, "", ""},
        {"GET /" + std::string(5000, 'a') + " HTTP/1.1\r\n\r\n", HeadStatus::UriTooLong, "", ""},
        {"GET /?" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", HeadStatus::UriTooLong, "", ""},
        {"GET /?" + std::string(16000, 'a') + " HTTP/1.1\r\n\r\n", HeadStatus::Ok, "/", std::string(16000, 'a')},
    };
    const HeadLimits limits{16384, 4096};
    for (const auto &c : cases) {
        RequestHead head;
        const std::string label = c.text.substr(0, 60);
        ASSERT_EQ(ParseRequestHead(c.text, limits, head), c.status) << label;
        if (c.status != HeadStatus::Ok)
            continue;
        EXPECT_EQ(head.path, c.path) << label;
        EXPECT_EQ(head.query, c.query) << label;
    }
    RequestHead head;
    ASSERT_EQ(ParseRequestHead("GET / HTTP/1.0\r\ncOnNeCtIoN: Keep-Alive\r\nHost:  h \r\n\r\n", limits, head),
              HeadStatus::Ok);
    EXPECT_EQ(head.Header("host"), "h");
    EXPECT_TRUE(head.WantsKeepAlive());
    ASSERT_EQ(ParseRequestHead("GET / HTTP/1.1\r\nConnection: close\r\n\r\n", limits, head), HeadStatus::Ok);
    EXPECT_FALSE(head.WantsKeepAlive());
}

TEST(HttpMessage, FramesBodies)
{
    struct Case {
        std::vector<HeaderField> headers;
        BodyFraming::Kind kind;
        std::size_t length;
    };
    const std::vector<Case> cases{
        {{}, BodyFraming::Length, 0},
        {{{"Content-Length", "12"}}, BodyFraming::Length, 12},
        {{{"content-length", "12"}, {"Content-Length", "12"}}, BodyFraming::Length, 12},
        {{{"Content-Length", "12"}, {"Content-Length", "13"}}, BodyFraming::Invalid, 0},
        {{{"Content-Length", "-1"}}, BodyFraming::Invalid, 0},
        {{{"Content-Length", "1e3"}}, BodyFraming::Invalid, 0},
        {{{"Content-Length", ""}}, BodyFraming::Invalid, 0},
        {{{"Content-Length", "99999999999999999999"}}, BodyFraming::Invalid, 0},
        {{{"Content-Length", "104857600"}}, BodyFraming::Length, 104857600},
        {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}}, BodyFraming::Chunked, 0},
    };
    for (const auto &c : cases) {
        RequestHead head;
        head.headers = c.headers;
        const BodyFraming framing = BodyFramingOf(head);
        EXPECT_EQ(framing.kind, c.kind) << (c.headers.empty() ? "" : c.headers[0].value);
        EXPECT_EQ(framing.length, c.length);
    }
}

TEST(HttpMessage, ReadsMultipartForms)
{
    const std::string type = "multipart/form-data; charset=utf-8; boundary=\"b-1\"";
    ASSERT_EQ(MultipartBoundary(type), "b-1");
    const std::string body = "preamble\r\n--b-1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n"
                             "line one\r\n--b-1x not the end\r\n--b-1\r\n"
                             "Content-Disposition: form-data; name=\"f\\\"q\"; filename=\"x;y.txt\"\r\n"
                             "Content-Type: text/plain\r\n\r\n\r\n--b-1--\r\nepilogue";
    const auto parts = ParseMultipartForm(body, "b-1");
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "a");
    EXPECT_EQ((*parts)[0].content, "line one\r\n--b-1x not the end");
    EXPECT_EQ((*parts)[1].name, "f\"q");
    EXPECT_EQ((*parts)[1].fileName, "x;y.txt");
    EXPECT_EQ((*parts)[1].contentType, "text/plain");
    EXPECT_EQ((*parts)[1].content, "");

    const std::vector<std::string> broken{
        "--b-1\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end",
        "--b-1\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b-1--",
        "--b-1\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--b-1--",
        "--b-1garbage\r\n\r\nx\r\n--b-1--",
        "no delimiter at all",
        "--b-1",
    };
    for (const auto &text : broken)
        EXPECT_FALSE(ParseMultipartForm(text, "b-1")) << text;
    std::string many;
    for (int i = 0; i < 4; ++i)
        many += "--b\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nv\r\n";
    EXPECT_TRUE(ParseMultipartForm(many + "--b--", "b", 4));
    EXPECT_FALSE(ParseMultipartForm(many + "--b--", "b", 3));
}

TEST(Sha256, AgreesWithTheReferenceForEveryBlockBoundary)
{
    for (const std::size_t size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 1 << 20}) {
        const std::string bytes = Random(size, static_cast<unsigned>(size));
        const QByteArray want
            = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex();
        EXPECT_EQ(Sha256Hex(bytes), want.toStdString()) << size;
        // Fed in uneven pieces, the same.
        Sha256 pieces;
        for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 97 + 1)
            pieces.Add(bytes.substr(at, step));
        EXPECT_EQ(pieces.HexDigest(), want.toStdString()) << size;
    }
}

// ---- the running server ---------------------------------------------------

class CatServerAbuse : public ::testing::Test {
protected:
    void start(const QStringList &arguments = {})
    {
        const QString cat = server.catalogueDir();
        WriteFile(cat + "/wizdata.kvx", "Heading\r\ncats\r\nArts\r\nendcats\r\negr1\r\n");
        WriteFile(cat + "/mansub.dat", "Manual One,@SERVER@/pages/one.html,NA\r\n");
        WriteFile(cat + "/engs/acme.edt", CatServerFixture::ScriptText("Acme", "SPIDER", "@SERVER@/engine/ok", "POST", {}));
        WriteFile(cat + "/pages/one.html", "<p>one</p>");
        WriteFile(cat + "/ad1.html", "<p>ad</p>");
        server.setServerArguments(arguments);
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        port = server.port();
    }

    CatServerFixture server;
    int port = 0;
};

// Clients that send their request a byte at a time hold no worker: others
// are answered at once, and each slow request ends at its deadline.
TEST_F(CatServerAbuse, SlowClientsDoNotStarveOthers)
{
    start({"--request-deadline-ms", "2000"});
    const std::string request = "GET /wizard/wizdata.kvx HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: "
        + std::string(200, 'p') + "\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(slow.back()->connected());
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (std::size_t at = 0; at < request.size() && !done; ++at) {
            for (auto &c : slow)
                c->send(request.substr(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    QElapsedTimer clock;
    clock.start();
    qint64 slowest = 0;
    while (clock.elapsed() < 1500) {
        const Answer a = Fetch(port, "/wizard/wizdata.kvx");
        EXPECT_EQ(a.status, 200);
        slowest = std::max(slowest, a.ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(slowest, 500) << "a normal request waited behind the slow ones";
    // They stop sending before their deadline, so that what the server
    // answers is not lost to a reset.
    done = true;
    // The slow requests are cut off at their deadline with 408.
    for (auto &c : slow) {
        const std::string answer = c->readUntilClosed(3000);
        EXPECT_EQ(StatusOf(answer), 408);
    }
    trickle.join();
    EXPECT_EQ(Fetch(port, "/wizard/wizdata.kvx").status, 200);
}

// Connections that send nothing cost no worker either; past the connection
// limit the oldest waiting ones make room for new ones.
TEST_F(CatServerAbuse, IdleConnectionsCauseNoOutage)
{
    struct Case {
        int idle;
        QString maxConnections; // empty: the default
        bool oldestDropped;
    };
    for (const Case &c : {Case{500, {}, false}, Case{500, "200", true}}) {
        start(c.maxConnections.isEmpty() ? QStringList() : QStringList{"--max-connections", c.maxConnections});
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int i = 0; i < c.idle; ++i) {
            idle.push_back(std::make_unique<RawConnection>(port));
            ASSERT_TRUE(idle.back()->connected()) << i;
        }
        const Answer a = Fetch(port, "/wizdata/mansub.dat");
        EXPECT_EQ(a.status, 200);
        EXPECT_LT(a.ms, 1000);
        EXPECT_EQ(idle.front()->closedByServer(c.oldestDropped ? 1000 : 100), c.oldestDropped);
        EXPECT_FALSE(idle.back()->closedByServer(100));
        server.stop();
    }
}

// A flood of connections that send nothing makes room by closing the idle
// ones: a client part way through its request is not cut off.
TEST_F(CatServerAbuse, AnIdleFloodSparesARequestUnderWay)
{
    start({"--max-connections", "50"});
    RawConnection partial(port);
    ASSERT_TRUE(partial.send("GET /wizard/wizdata.kvx HTTP/1.1\r\nHost: h\r\n"));
    // Read by the server before the flood comes.
    ASSERT_TRUE(partial.readUntilClosed(200).empty());
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    EXPECT_TRUE(idle.front()->closedByServer(1000));
    ASSERT_TRUE(partial.send("Connection: close\r\n\r\n"));
    const std::string answer = partial.readUntilClosed(3000);
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_EQ(BodyOf(answer), "Heading\r\ncats\r\nArts\r\nendcats\r\negr1\r\n");
}

// Engines that answer late or never hold no worker: hundreds of clients
// on them, many leaving at once, and the category file is still answered at
// once. Those that left are let go at once, not when their wait would end.
TEST_F(CatServerAbuse, WaitingEnginesDoNotStarveOthers)
{
    start();
    const qint64 pid = server.processId();
    const int descriptorsBefore = OpenDescriptors(pid);
    struct Crowd {
        const char *path;
        int staying, leaving;
    };
    const std::vector<Crowd> crowds{
        {"/engine/delay/600000", 100, 300},
        {"/engine/never", 100, 50},
        {"/engine/stall", 100, 50},
        {"/engine/stream", 20, 80},
    };
    std::vector<std::unique_ptr<RawConnection>> staying;
    int leavers = 0;
    for (const Crowd &crowd : crowds) {
        const std::string request = std::string("GET ") + crowd.path + " HTTP/1.1\r\nHost: h\r\n\r\n";
        for (int i = 0; i < crowd.staying + crowd.leaving; ++i) {
            auto client = std::make_unique<RawConnection>(port, 4096);
            ASSERT_TRUE(client->connected());
            client->send(request);
            if (i < crowd.staying)
                staying.push_back(std::move(client));
            else
                ++leavers;
        }
    }
    ASSERT_GT(staying.size() + leavers, 512u);

    qint64 slowest = 0;
    for (int i = 0; i < 5; ++i) {
        const Answer a = Fetch(port, "/wizard/wizdata.kvx");
        EXPECT_EQ(a.status, 200);
        slowest = std::max(slowest, a.ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(slowest, 500) << "the category file waited behind the engines";

    // Only the staying clients' connections are still open.
    QElapsedTimer clock;
    clock.start();
    int open = OpenDescriptors(pid);
    while (open > descriptorsBefore + int(staying.size()) + 5 && clock.elapsed() < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open = OpenDescriptors(pid);
    }
    // The staying ones are still held.
    EXPECT_LE(open, descriptorsBefore + int(staying.size()) + 5);
    EXPECT_GE(open, descriptorsBefore + int(staying.size()));
}

// Past the limit of held connections the oldest ones make room.
TEST_F(CatServerAbuse, HeldConnectionsHaveALimit)
{
    start({"--max-held-connections", "40"});
    auto holdMore = [&](std::vector<std::unique_ptr<RawConnection>> &into, int count) {
        for (int i = 0; i < count; ++i) {
            into.push_back(std::make_unique<RawConnection>(port));
            into.back()->send("GET /engine/never HTTP/1.1\r\nHost: h\r\n\r\n");
        }
    };
    std::vector<std::unique_ptr<RawConnection>> older, newer;
    holdMore(older, 40);
    EXPECT_FALSE(older.front()->closedByServer(300));
    holdMore(newer, 10);
    auto closedCount = [&] {
        int closed = 0;
        for (auto &c : older)
            closed += c->closedByServer(0);
        return closed;
    };
    QElapsedTimer clock;
    clock.start();
    while (closedCount() < 10 && clock.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(closedCount(), 10);
    for (auto &c : newer)
        EXPECT_FALSE(c->closedByServer(0));
    EXPECT_EQ(Fetch(port, "/wizdata/checklist.dat").status, 200);
}

// Delays are cut to their limit, whatever number the address or the
// catalogue gives; a late answer keeps its connection for the next request.
TEST_F(CatServerAbuse, DelaysHaveALimit)
{
    start({"--max-delay-ms", "300"});
    server.writeCatalogueFile("wizdata.kvx.delay", "600000");
    for (const std::string path : {"/engine/delay/600000", "/engine/delay/99999999999999999999999", "/wizard/wizdata.kvx"}) {
        const Answer a = Fetch(port, path);
        EXPECT_EQ(a.status, 200) << path;
        EXPECT_GE(a.ms, 250) << path;
        EXPECT_LT(a.ms, 4000) << path;
    }

    RawConnection kept(port);
    kept.send("GET /engine/delay/200 HTTP/1.1\r\nHost: h\r\n\r\n"
              "GET /wizdata/checklist.dat HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    const std::string both = kept.readUntilClosed(4000);
    EXPECT_EQ(StatusOf(both), 200);
    EXPECT_NE(both.find("Thank you!"), std::string::npos);
    const std::size_t second = both.find("HTTP/1.1 200", 1);
    ASSERT_NE(second, std::string::npos) << both;
    EXPECT_EQ(BodyOf(both.substr(second)), "[acme.edt]\r\n");
}

TEST_F(CatServerAbuse, IdleConnectionsEndAtTheDeadline)
{
    start({"--request-deadline-ms", "300"});
    RawConnection idle(port);
    ASSERT_TRUE(idle.connected());
    QElapsedTimer clock;
    clock.start();
    // Nothing was asked, so nothing is answered: the connection just ends.
    EXPECT_EQ(idle.readUntilClosed(3000), "");
    EXPECT_TRUE(idle.closedByServer(0));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 2000);
}

// Many clients at once, some of them holding engines that never answer.
TEST_F(CatServerAbuse, ManyClientsAtOnceAreAllAnswered)
{
    start();
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 150; ++i) {
        held.push_back(std::make_unique<RawConnection>(port));
        held.back()->send("GET /engine/never HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 300; ++i) {
        clients.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(clients.back()->connected());
    }
    for (auto &c : clients)
        c->send("GET /wizdata/checklist.dat HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    int answered = 0;
    for (auto &c : clients)
        answered += BodyOf(c->readUntilClosed(5000)) == "[acme.edt]\r\n";
    EXPECT_EQ(answered, 300);
    EXPECT_EQ(Fetch(port, "/wizard/wizdata.kvx").status, 200);
}

// Handlers that block their worker (a key fetched from a slow site) do not
// hold the requests that arrived with them: each is woken a worker of its
// own, and the quick one behind them is answered while they still wait.
TEST(HttpServerWorkers, HandlersThatBlockDoNotHoldTheRequestsBehindThem)
{
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool released = false;
    HttpServer server{HttpLimits{}};
    server.Route("GET", "/hold", [&](const HttpRequest &, HttpResponse &res) {
        std::unique_lock<std::mutex> lock(mutex);
        ++holding;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
        res.body = "held";
    });
    server.Route("GET", "/quick", [](const HttpRequest &, HttpResponse &res) { res.body = "quick"; });
    std::string error;
    const int port = server.Bind("127.0.0.1", 0, error);
    ASSERT_GT(port, 0) << error;
    std::thread serving([&] { server.Serve(); });

    constexpr int kHeld = 3;
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < kHeld; ++i)
        held.push_back(std::make_unique<RawConnection>(port));
    RawConnection quick(port);
    for (auto &c : held)
        c->send("GET /hold HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    quick.send("GET /quick HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");

    EXPECT_EQ(BodyOf(quick.readUntilClosed(5000)), "quick");
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return holding == kHeld; }))
            << holding << " of the blocking handlers were reached";
        EXPECT_FALSE(released);
        released = true;
        changed.notify_all();
    }
    for (auto &c : held)
        EXPECT_EQ(BodyOf(c->readUntilClosed(5000)), "held");
    server.Stop();
    serving.join();
}

// An engine that never answers holds its connection without spinning, even
// when the client goes on sending.
TEST_F(CatServerAbuse, HeldConnectionsCostNoProcessorTime)
{
    start();
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<RawConnection>(port));
        held.back()->send("GET /engine/never HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    // Sent once the requests are being held.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto &c : held)
        c->send("more bytes nobody asked for");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double before = ProcessorSeconds(server.processId());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double used = ProcessorSeconds(server.processId()) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(used, 0.2) << "seconds in one second";
    EXPECT_EQ(Fetch(port, "/wizdata/checklist.dat").status, 200);
}

TEST_F(CatServerAbuse, SpeaksHttpOnKeptConnections)
{
    start();
    RawConnection c(port);
    // Two requests in one go: two answers, in order, on the same connection.
    c.send("GET /wizdata/checklist.dat HTTP/1.1\r\nHost: h\r\n\r\n"
           "POST /engine/ok HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nConnection: close\r\n\r\nq=abc");
    const std::string both = c.readUntilClosed(3000);
    const std::size_t second = both.find("HTTP/1.1 200", 1);
    ASSERT_NE(second, std::string::npos) << both;
    EXPECT_NE(both.find("Connection: keep-alive"), std::string::npos);
    EXPECT_NE(both.find("[acme.edt]"), std::string::npos);
    EXPECT_NE(both.find("abc", second), std::string::npos);
    ASSERT_EQ(server.received("engine").size(), 1);
    EXPECT_EQ(server.received("engine")[0].field("q"), "abc");

    // A path just inside its limit is matched against the routes like any.
    const Answer longPath = Fetch(port, "/engine/ok/" + std::string(4000, 'a'));
    EXPECT_EQ(longPath.status, 200);

    // A client that waits to be told before it sends its body is told so.
    RawConnection waiting(port);
    waiting.send("POST /engine/ok HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(StatusOf(waiting.readUntilClosed(300)), 100);
    waiting.send("a=1");
    EXPECT_EQ(StatusOf(waiting.readUntilClosed(300)), 200);
}

// Requests past a limit get their status and a short text at once, and the
// server goes on answering others.
TEST_F(CatServerAbuse, RefusesOversizedRequestsWithAClearStatus)
{
    start();
    struct Case {
        const char *what;
        std::string head;
        std::size_t filler; // body bytes sent after the head
        int status;
    };
    const std::vector<Case> cases{
        {"body over the limit", "POST /engine/ok HTTP/1.1\r\nHost: h\r\nContent-Length: 17000000\r\n\r\n", 17000000,
         413},
        {"address over the limit", "GET /cgi-bin/wizard/updateeng.cgi?data=" + std::string(11u << 20, 'a'), 0, 414},
        {"path over the limit", "GET /engine/ok/" + std::string(5000, 'a') + " HTTP/1.1\r\n\r\n", 0, 414},
        {"header fields over the limit", "GET / HTTP/1.1\r\nX-Big: " + std::string(100000, 'h') + "\r\n\r\n", 0, 431},
        {"body without a length", "POST /engine/ok HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 0,
         411},
        {"two lengths", "POST /engine/ok HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 0, 400},
        {"NUL in the path", "GET /wizdata/engs/acme.edt%00.txt HTTP/1.1\r\n\r\n", 0, 400},
        {"not HTTP", std::string("\x16\x03\x01\x02\x00\x01", 6) + "\r\n\r\n", 0, 400},
    };
    for (const auto &c : cases) {
        RawConnection raw(port);
        raw.send(c.head);
        raw.sendFiller(c.filler);
        const std::string answer = raw.readUntilClosed(5000);
        EXPECT_EQ(StatusOf(answer), c.status) << c.what;
        EXPECT_LT(BodyOf(answer).size(), 200u) << c.what;
        EXPECT_FALSE(BodyOf(answer).empty()) << c.what;
        EXPECT_TRUE(raw.closedByServer(0)) << c.what;
    }
    EXPECT_EQ(server.received().size(), 0);
    EXPECT_EQ(Fetch(port, "/wizard/wizdata.kvx").status, 200);
}

// The largest requests the program itself sends: a script of the largest
// size (1 MB) uploaded by GET in the address, where each byte can grow to
// nine ("%EF%BF%BD", a byte the browser reads as U+FFFD), and an engine
// post carrying such a script's fields as a multipart body.
TEST_F(CatServerAbuse, TheProgramsLargestPostsFit)
{
    start();
    std::string data;
    for (std::size_t i = 0; i < (1u << 20); ++i)
        data += "\xEF\xBF\xBD";
    std::string query = "email=me%40my-site.example&recipient=maker%40korvane.example&subject=New+Wizard+Data+File"
                        "&data=";
    for (std::size_t i = 0; i < (1u << 20); ++i)
        query += "%EF%BF%BD";
    ASSERT_GT(query.size(), 9u << 20);
    RawConnection upload(port);
    upload.send("GET /cgi-bin/wizard/updateeng.cgi?" + query + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(StatusOf(upload.readUntilClosed(10000)), 200);
    const auto uploads = server.received("upload");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads[0].dataIs(QByteArray::fromStdString(data)));
    EXPECT_EQ(uploads[0].field("subject"), "New Wizard Data File");
    QFile stored(server.inboxDir() + "/" + uploads[0].inboxFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll().toStdString(), data);

    // A multipart post of small fields: each costs about a hundred bytes of
    // part headers for a few bytes of script.
    std::string body;
    while (body.size() < (12u << 20))
        body += "--XyZ\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\n"
                "value value value value\r\n";
    body += "--XyZ--\r\n";
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    const auto res = client.Post("/engine/ok/big", body, "multipart/form-data; boundary=XyZ");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// A file sent to an engine is recorded as its size and digest, as is the
// body that carries it; the small fields beside it are recorded whole.
TEST_F(CatServerAbuse, AFileSentToAnEngineIsRecordedAsItsDigest)
{
    start();
    std::string file(3u << 20, '\0');
    std::mt19937 random(7);
    for (char &c : file)
        c = static_cast<char>(random());
    const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nMy Site\r\n"
                             "--XyZ\r\nContent-Disposition: form-data; name=\"logo\"; filename=\"logo.png\"\r\n"
                             "Content-Type: image/png\r\n\r\n"
        + file + "\r\n--XyZ--\r\n";
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    const auto res = client.Post("/engine/ok/file", body, "multipart/form-data; boundary=XyZ");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    const auto Sha256Of = [](const std::string &bytes) {
        return QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
    };
    const auto posts = server.received("engine");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].field("title"), "My Site");
    EXPECT_TRUE(posts[0].body.isEmpty());
    EXPECT_EQ(posts[0].bodySize, static_cast<qint64>(body.size()));
    EXPECT_EQ(posts[0].bodySha256, Sha256Of(body));
    ASSERT_EQ(posts[0].digestedFields.size(), 1);
    EXPECT_EQ(posts[0].digestedFields[0].name, "logo");
    EXPECT_EQ(posts[0].digestedFields[0].size, static_cast<qint64>(file.size()));
    EXPECT_EQ(posts[0].digestedFields[0].sha256, Sha256Of(file));
    EXPECT_TRUE(posts[0].field("logo").isEmpty());
}

// Three uploads of 100 MB are refused as they begin; the server's memory
// stays small and it answers others meanwhile.
TEST_F(CatServerAbuse, HugeUploadsDoNotFillMemory)
{
    start();
    const std::size_t size = 100u << 20;
    std::vector<std::thread> senders;
    std::vector<int> statuses(3);
    for (int i = 0; i < 3; ++i) {
        senders.emplace_back([&, i] {
            RawConnection raw(port);
            raw.send("POST /cgi-bin/wizard/updateeng.cgi HTTP/1.1\r\nHost: h\r\n"
                     "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: "
                     + std::to_string(size) + "\r\n\r\n--B\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n");
            raw.sendFiller(size);
            statuses[i] = StatusOf(raw.readUntilClosed(10000));
        });
    }
    EXPECT_EQ(Fetch(port, "/wizard/wizdata.kvx").status, 200);
    for (auto &t : senders)
        t.join();
    EXPECT_EQ(statuses, (std::vector<int>{413, 413, 413}));
    const long peakKb = PeakMemoryKb(server.processId());
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 64 * 1024);
    EXPECT_TRUE(server.received().isEmpty());
    EXPECT_TRUE(QDir(server.inboxDir()).entryList(QDir::Files).isEmpty());
}

// Requests that fit one by one but not all together: a request that would
// take the memory held for requests past its limit is refused with 503,
// and the one before it is still served.
TEST_F(CatServerAbuse, RequestsTogetherStayWithinTheBufferLimit)
{
    start({"--max-buffered-bytes", "1000000", "--max-body-bytes", "800000"});
    const std::string head = "POST /engine/ok HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 700000\r\n\r\n";
    RawConnection first(port);
    first.send(head);
    first.sendFiller(600000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection second(port);
    second.send(head);
    second.sendFiller(600000);
    EXPECT_EQ(StatusOf(second.readUntilClosed(3000)), 503);
    first.sendFiller(100000);
    EXPECT_EQ(StatusOf(first.readUntilClosed(3000)), 200);
}

// Every route, with every way of spelling a way out of its folder: nothing
// outside the catalogue is served, and nothing outside the inbox is written.
TEST_F(CatServerAbuse, PathsNeverLeaveTheirFolders)
{
    start();
    const QString top = QFileInfo(server.catalogueDir()).absolutePath();
    WriteFile(top + "/secret.html", "TOP SECRET");
    WriteFile(server.catalogueDir() + "/engs/.hidden.edt", "TOP SECRET hidden");
    QFile::link(top + "/secret.html", server.catalogueDir() + "/pages/link.html");

    auto snapshot = [&] {
        QMap<QString, QByteArray> files;
        QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(server.inboxDir() + "/") && !path.endsWith("records.jsonl"))
                files[path] = QFileInfo(path).lastModified().toString(Qt::ISODateWithMs).toUtf8()
                    + QByteArray::number(QFileInfo(path).size());
        }
        return files;
    };
    const auto before = snapshot();

    const std::vector<std::string> routes{
        "/wizard/wizdata.kvx", "/wizdata/mansub.dat", "/wizdata/englist.dat", "/wizdata/checklist.dat",
        "/wizdata/engs/",      "/wizard/",            "/pages/",              "/cgi-bin/wizard/rivlog.cgi",
        "/cgi-bin/wizard/updateeng.cgi", "/engine/ok/", "/engine/status/404/", "/_test/received", "/",
    };
    const std::vector<std::string> escapes{
        "../secret.html", "..%2fsecret.html", "%2e%2e%2fsecret.html", "%2e%2e/secret.html",
        "..%5csecret.html", "..\\secret.html", "%2e%2e%5c..%5csecret.html", "..%2f..%2f..%2fetc%2fpasswd",
        "secret.html%00.html", "%00", "%2fsecret.html", ".hidden.edt", "%2ehidden.edt", "link.html",
        "..%252fsecret.html", "?name=../secret.html&data=Name:..%2F..%2Fevil%00",
    };
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    for (const auto &route : routes) {
        for (const auto &escape : escapes) {
            for (const bool post : {false, true}) {
                const std::string target = route + escape;
                const auto res = post ? client.Post(target, "data=1%0D%0A2%0D%0AName%3A..%2F..%2Fx%00%0D%0AType%3AT",
                                                    "application/x-www-form-urlencoded")
                                      : client.Get(target);
                ASSERT_TRUE(res) << target;
                EXPECT_EQ(res->body.find("TOP SECRET"), std::string::npos) << target;
                EXPECT_EQ(res->body.find("root:"), std::string::npos) << target;
            }
        }
    }
    EXPECT_EQ(snapshot(), before);
    // Whatever the uploads named themselves, they lie in the inbox under
    // plain names.
    const QStringList stored = QDir(server.inboxDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_FALSE(stored.isEmpty());
    for (const QString &name : stored)
        EXPECT_TRUE(QRegularExpression("^[0-9]{4,}-[A-Za-z0-9_-]+\\.edt$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(Fetch(port, "/pages/one.html").body, "<p>one</p>");
}
