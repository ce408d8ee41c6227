#pragma once
// The catalogue server's HTTP/1.1 connections.
//
// One thread does every read and write of every connection with poll(), so
// a client that sends or reads slowly, or not at all, costs a descriptor,
// not a thread. A request must arrive whole (head and body) within a
// deadline counted from the moment its connection was ready for it:
// accepted, or its previous answer sent. A request that is too large is
// answered at once with its status and a short text. Whole requests are
// handled on worker threads, which only work out the answer: writing it,
// waiting before it, or holding the connection without one (the
// demonstration engines that are slow or never answer) is left to the
// polling thread, and ends at once when the client goes away.
#include "httpmessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace catserver {

struct HttpLimits {
    std::chrono::milliseconds requestDeadline{10000}; // from ready to the whole request read
    std::chrono::milliseconds answerDeadline{30000};  // writing one answer; an endless one's pieces
    std::size_t maxUriBytes = 10u << 20;
    std::size_t maxPathBytes = 4096;
    std::size_t maxHeaderBytes = 64u << 10;
    std::size_t maxBodyBytes = 16u << 20;
    std::size_t maxBufferedBytes = 64u << 20; // request and answer bytes in memory, all connections together
    std::size_t maxConnections = 1024;        // connections waiting for or sending a request
    std::size_t maxHeldConnections = 1024;    // connections waiting for a late answer or held without one
    std::size_t maxWorkers = 512;             // handlers running at once
};

struct HttpRequest : RequestHead {
    std::string body;
    std::vector<FormPart> parts;      // the parts of a multipart/form-data body
    std::vector<std::string> matches; // the route's groups; [0] is the whole path
};

struct HttpResponse {
    // How the answer goes out. The polling thread writes it and holds the
    // connection meanwhile; a client that goes away ends the wait at once.
    enum class Delivery {
        Answer,  // status, type and body, once delay has passed
        Drop,    // no answer: the connection is closed
        Silence, // raw as it is, then nothing more for as long as the client stays
        Endless, // raw, then repeat every pace, for as long as the client stays
        Trickle, // status, type and body, the body one byte every pace, then closed
    };

    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<HeaderField> headers; // further fields of an Answer (Retry-After)
    std::string body;
    Delivery delivery = Delivery::Answer;
    std::chrono::milliseconds delay{0};
    // Run on a worker once the delay has passed, to make the answer then
    // rather than when the request came.
    std::function<void(HttpResponse &)> makeLate;
    std::string raw;    // Silence, Endless: written without a head of its own
    std::string repeat; // Endless
    std::chrono::milliseconds pace{0};
};

class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;
    // Sees every request and its answer once: before the answer goes out,
    // or when the client leaves before a late answer was due.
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
    // A connection waiting for or sending a request.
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
    // A request on its way through a worker.
    struct Job {
        int fd = -1;
        HttpRequest request;
        std::string following; // bytes the client sent after this request
        std::size_t heldBytes = 0; // counted in m_buffered while the job lives
        bool late = false;         // its delay has passed: only the answer is still to be made
        HttpResponse response;     // a late job's answer so far
    };
    // A connection whose answer the polling thread gives: a late answer
    // waiting for its time, an answer being written, or a connection held
    // without an end (Silence, Endless).
    struct Outgoing {
        enum class Then {
            ReadNext, // once written, the connection waits for its next request
            Close,    // once written, it is closed
            Hold,     // once written, nothing more is sent
            Repeat,   // once written, repeat goes out again after pace
            Trickle,  // once written, the next byte of repeat goes out after pace; closed when none is left
        };
        int fd = -1;
        std::uint64_t heldSince = 0; // order of arrival, for eviction
        std::unique_ptr<Job> job;    // a late answer: made on a worker at due
        Clock::time_point due;       // the late answer, or the next repeat
        std::string output;
        std::size_t written = 0;
        Clock::time_point writeDeadline; // the client must have taken output by then
        Then then = Then::Close;
        std::string repeat;
        std::chrono::milliseconds pace{0};
        std::string following;       // ReadNext: bytes the client sent after its request
        std::size_t heldBytes = 0;   // counted in m_buffered while it lives

        bool Pending() const { return written < output.size(); }
        // Waits on the client rather than on the server's own work.
        bool Held() const { return job || then == Then::Hold || then == Then::Repeat || then == Then::Trickle; }
        // Writes out again after pace rather than at once.
        bool Paced() const { return then == Then::Repeat || then == Then::Trickle; }
    };
    struct RouteEntry {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    // The polling thread: requests.
    void AcceptNewConnections(Clock::time_point now);
    void AddConnection(int fd, std::string input, Clock::time_point now);
    void EvictWaitingConnection();
    void ReadFrom(Connection &c, Clock::time_point now);
    void TakeRequest(Connection &c, Clock::time_point now);
    bool ReadHead(Connection &c);
    void Dispatch(Connection &c, std::size_t requestBytes);
    void AnswerAndDrain(Connection &c, int status, const std::string &text, Clock::time_point now);
    void AnswerAndClose(Connection &c, int status, const std::string &text);
    void ExpireOverdue(Clock::time_point now);
    void CloseConnection(int fd);
    // The polling thread: answers.
    void TakeHandedOver(Clock::time_point now);
    void AddOutgoing(std::unique_ptr<Outgoing> out, Clock::time_point now);
    void EvictOldestHeld();
    short OutgoingEvents(const Outgoing &out) const;
    void Progress(Outgoing &out, short revents, Clock::time_point now);
    void WritePending(Outgoing &out, Clock::time_point now);
    void ServeDue(Clock::time_point now);
    void MakeLateAnswer(int fd);
    void ReadNextRequest(Outgoing &out, Clock::time_point now);
    void ClientGone(Outgoing &out);
    void CloseOutgoing(int fd);
    int PollTimeoutMs(Clock::time_point now) const;
    void Wake();

    // The workers.
    void Enqueue(Job job);
    void WakeWorker();
    void WorkerLoop();
    void Handle(Job &job);
    void RouteRequest(HttpRequest &request, HttpResponse &response);
    void Deliver(Job &job, HttpResponse &response);
    void HandOver(std::unique_ptr<Outgoing> out);
    void StopWorkers();

    HttpLimits m_limits;
    std::vector<RouteEntry> m_routes;
    Observer m_observer;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_buffered{0};
    // Owned by the polling thread.
    std::map<int, Connection> m_connections;
    std::map<int, std::unique_ptr<Outgoing>> m_outgoing;
    std::uint64_t m_readyCount = 0;
    std::uint64_t m_outgoingCount = 0;
    std::size_t m_heldConnections = 0;
    Clock::time_point m_acceptPausedUntil;

    std::mutex m_handOverMutex;
    std::vector<std::unique_ptr<Outgoing>> m_handedOver; // from workers to the polling thread

    std::mutex m_jobMutex;
    std::condition_variable m_jobReady;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_workers;
    std::size_t m_idleWorkers = 0;
    // A worker has been woken (or started) for the waiting jobs and has not
    // yet come to the queue.
    bool m_workerComing = false;
};

} // namespace catserver
