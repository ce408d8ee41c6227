#pragma once
// The catalogue server's HTTP/1.1 connections.
//
// One thread reads the requests of every connection with poll(), so a client
// that sends slowly or not at all costs a descriptor, not a thread. A request
// must arrive whole (head and body) within a deadline counted from the moment
// its connection was ready for it: accepted, or its previous answer sent. A
// request that is too large is answered at once with its status and a short
// text. Whole requests are handled on worker threads, which may keep a
// connection as long as their handler likes (the demonstration engines that
// never answer).
#include "httpmessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace catserver {

struct HttpLimits {
    std::chrono::milliseconds requestDeadline{10000}; // from ready to the whole request read
    std::chrono::milliseconds answerDeadline{30000};  // writing one answer
    std::size_t maxUriBytes = 10u << 20;
    std::size_t maxPathBytes = 4096;
    std::size_t maxHeaderBytes = 64u << 10;
    std::size_t maxBodyBytes = 16u << 20;
    std::size_t maxBufferedBytes = 64u << 20; // request bytes in memory, all connections together
    std::size_t maxConnections = 1024;        // connections waiting for or sending a request
    std::size_t maxWorkers = 512;       // engines that never answer each hold one
};

struct HttpRequest : RequestHead {
    std::string body;
    std::vector<FormPart> parts;      // the parts of a multipart/form-data body
    std::vector<std::string> matches; // the route's groups; [0] is the whole path
    int socket = -1;                  // the connection, for handlers that answer on it themselves
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // The handler answered on the socket itself or dropped it: nothing more
    // is sent and the connection is closed.
    bool tookConnection = false;
};

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;
    // Sees every request and its answer before the answer goes out.
    using Observer = std::function<void(const HttpRequest &, const HttpResponse &)>;

    explicit HttpServer(HttpLimits limits);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // The path (decoded, without the query) must match pattern whole.
    void Route(const std::string &method, const std::string &pattern, Handler handler);
    void SetObserver(Observer observer) { m_observer = std::move(observer); }

    // Listens on host:port (0: any free port). The port, or -1 with error set.
    int Bind(const std::string &host, int port, std::string &error);
    // Serves until Stop() is called (from any thread); returns once every
    // worker has finished.
    void Serve();
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd = -1;
        std::uint64_t readySince = 0; // when it became ready for its request, as a count of such events
        std::string input;         // received and not yet taken as a request
        std::size_t scanned = 0;   // how much of input has been searched for the head's end
        std::size_t requestLineEnd = std::string::npos; // the first line end in input, once found
        Clock::time_point deadline;
        bool draining = false;     // answered with an error: what still comes is read and dropped
        Clock::time_point drainEnd; // draining stops here even if the client is still sending
        bool hasHead = false;
        RequestHead head;
        std::size_t headBytes = 0;
        std::size_t bodyLength = 0;
    };
    struct Job {
        int fd = -1;
        HttpRequest request;
        std::string following; // bytes the client sent after this request
        std::size_t heldBytes = 0;
    };
    struct RouteEntry {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    // The reading thread.
    void AcceptNewConnections(Clock::time_point now);
    void AddConnection(int fd, std::string input, Clock::time_point now);
    void EvictOldestConnection();
    void ReadFrom(Connection &c, Clock::time_point now);
    void TakeRequest(Connection &c, Clock::time_point now);
    bool ReadHead(Connection &c);
    void Dispatch(Connection &c, std::size_t requestBytes);
    void AnswerAndDrain(Connection &c, int status, const std::string &text, Clock::time_point now);
    void AnswerAndClose(Connection &c, int status, const std::string &text);
    void ExpireOverdue(Clock::time_point now);
    void TakeReturnedConnections(Clock::time_point now);
    void CloseConnection(int fd);
    int PollTimeoutMs(Clock::time_point now) const;
    void Wake();

    // The workers.
    void Enqueue(Job job);
    void WorkerLoop();
    void Handle(Job &job);
    void RouteRequest(HttpRequest &request, HttpResponse &response);
    void ReturnConnection(int fd, std::string following);
    void StopWorkers();

    HttpLimits m_limits;
    std::vector<RouteEntry> m_routes;
    Observer m_observer;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_buffered{0};
    std::map<int, Connection> m_connections; // owned by the reading thread
    std::uint64_t m_readyCount = 0;

    std::mutex m_returnMutex;
    std::vector<std::pair<int, std::string>> m_returned; // keep-alive connections back from workers

    std::mutex m_jobMutex;
    std::condition_variable m_jobReady;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_workers;
    std::size_t m_idleWorkers = 0;
    std::set<int> m_busySockets; // connections a worker holds
};

} // namespace catserver
