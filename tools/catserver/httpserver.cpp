#include "httpserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace catserver {

namespace {

// Read from one connection per turn of the loop, so that one fast sender
// does not keep the others waiting.
constexpr std::size_t ReadChunkBytes = 64 * 1024;
constexpr std::size_t ReadBytesPerTurn = 1024 * 1024;

// A short answer from the polling thread. It fits into an empty socket
// buffer, so it is sent without waiting.
void SendShortAnswer(int fd, int status, const std::string &text)
{
    const std::string answer = ResponseHead(status, "text/plain; charset=utf-8", text.size(), false) + text;
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Where the head ends (just past its blank line), searching from "from".
std::size_t HeadEnd(const std::string &input, std::size_t from)
{
    for (std::size_t i = input.find('\n', from); i != std::string::npos; i = input.find('\n', i + 1)) {
        if ((i >= 1 && input[i - 1] == '\n') || (i >= 2 && input[i - 1] == '\r' && input[i - 2] == '\n'))
            return i + 1;
    }
    return std::string::npos;
}

} // namespace

HttpServer::HttpServer(HttpLimits limits) : m_limits(limits)
{
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HttpServer::~HttpServer()
{
    Stop();
    StopWorkers();
    for (const auto &entry : m_connections)
        ::close(entry.first);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void HttpServer::Route(const std::string &method, const std::string &pattern, Handler handler)
{
    m_routes.push_back({method, std::regex(pattern), std::move(handler)});
}

int HttpServer::Bind(const std::string &host, int port, std::string &error)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    const int yes = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "bad address " + host;
        return -1;
    }
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(m_listenFd, SOMAXCONN) != 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    return ntohs(addr.sin_port);
}

void HttpServer::Stop()
{
    m_stopping = true;
    Wake();
}

void HttpServer::Wake()
{
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
}

void HttpServer::Serve()
{
    std::vector<pollfd> polled;
    std::vector<int> readyConnections;
    std::vector<std::pair<int, short>> readyOutgoing;
    while (!m_stopping) {
        const auto before = Clock::now();
        polled.clear();
        polled.push_back({m_wakeFd, POLLIN, 0});
        polled.push_back({m_listenFd, static_cast<short>(before < m_acceptPausedUntil ? 0 : POLLIN), 0});
        for (const auto &entry : m_connections)
            polled.push_back({entry.first, POLLIN, 0});
        const std::size_t firstOutgoing = polled.size();
        for (const auto &entry : m_outgoing)
            polled.push_back({entry.first, OutgoingEvents(*entry.second), 0});
        const int n = ::poll(polled.data(), polled.size(), PollTimeoutMs(before));
        if (n < 0 && errno != EINTR)
            break;
        const auto now = Clock::now();
        if (polled[0].revents) {
            std::uint64_t count;
            (void)!::read(m_wakeFd, &count, sizeof count);
            TakeHandedOver(now);
        }
        // Taken from the polled list before any is served, since serving one
        // may close another.
        readyConnections.clear();
        readyOutgoing.clear();
        for (std::size_t i = 2; i < polled.size(); ++i) {
            if (!polled[i].revents)
                continue;
            if (i < firstOutgoing)
                readyConnections.push_back(polled[i].fd);
            else
                readyOutgoing.emplace_back(polled[i].fd, polled[i].revents);
        }
        for (const int fd : readyConnections) {
            const auto it = m_connections.find(fd);
            if (it != m_connections.end())
                ReadFrom(it->second, now);
        }
        for (const auto &[fd, revents] : readyOutgoing) {
            const auto it = m_outgoing.find(fd);
            if (it != m_outgoing.end())
                Progress(*it->second, revents, now);
        }
        if (polled[1].revents)
            AcceptNewConnections(now);
        ServeDue(Clock::now());
        ExpireOverdue(Clock::now());
    }
    for (const auto &entry : m_connections)
        ::close(entry.first);
    m_connections.clear();
    for (const auto &entry : m_outgoing)
        ::close(entry.first);
    m_outgoing.clear();
    StopWorkers();
}

int HttpServer::PollTimeoutMs(Clock::time_point now) const
{
    auto next = now + std::chrono::seconds(1);
    for (const auto &entry : m_connections)
        next = std::min(next, entry.second.deadline);
    for (const auto &entry : m_outgoing) {
        const Outgoing &out = *entry.second;
        if (out.Pending())
            next = std::min(next, out.writeDeadline);
        else if (out.job || out.Paced())
            next = std::min(next, out.due);
    }
    if (now < m_acceptPausedUntil)
        next = std::min(next, m_acceptPausedUntil);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    return static_cast<int>(std::max<long long>(ms, 0));
}

void HttpServer::AcceptNewConnections(Clock::time_point now)
{
    while (true) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EMFILE && errno != ENFILE)
                return;
            // Out of descriptors: a waiting connection makes room, or else
            // the oldest held one; with nothing to give up, new clients wait
            // in the backlog for a moment.
            if (!m_connections.empty()) {
                EvictWaitingConnection();
            } else if (m_heldConnections > 0) {
                EvictOldestHeld();
            } else {
                m_acceptPausedUntil = now + std::chrono::milliseconds(100);
                return;
            }
            continue;
        }
        if (m_connections.size() >= m_limits.maxConnections)
            EvictWaitingConnection();
        AddConnection(fd, std::string(), now);
    }
}

void HttpServer::AddConnection(int fd, std::string input, Clock::time_point now)
{
    Connection &c = m_connections[fd];
    c = Connection();
    c.fd = fd;
    c.readySince = ++m_readyCount;
    c.deadline = now + m_limits.requestDeadline;
    m_buffered += input.size();
    c.input = std::move(input);
    if (!c.input.empty())
        TakeRequest(c, now);
}

// Makes room for a new connection. Those that have sent nothing of a
// request go first, then those already answered with an error, and only
// then one that is part way through its request; the oldest of the kind.
void HttpServer::EvictWaitingConnection()
{
    const auto rank = [](const Connection &c) {
        if (c.draining)
            return 1;
        return c.input.empty() && !c.hasHead ? 0 : 2;
    };
    const auto first = std::min_element(m_connections.begin(), m_connections.end(), [&](const auto &a, const auto &b) {
        const int ra = rank(a.second), rb = rank(b.second);
        return ra != rb ? ra < rb : a.second.readySince < b.second.readySince;
    });
    if (first != m_connections.end())
        CloseConnection(first->first);
}

void HttpServer::CloseConnection(int fd)
{
    const auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    m_buffered -= it->second.input.size();
    m_connections.erase(it);
    ::close(fd);
}

void HttpServer::ReadFrom(Connection &c, Clock::time_point now)
{
    const int fd = c.fd;
    char buffer[ReadChunkBytes];
    std::size_t readThisTurn = 0;
    while (readThisTurn < ReadBytesPerTurn) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            CloseConnection(fd);
            return;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        readThisTurn += static_cast<std::size_t>(n);
        if (c.draining) {
            // A client still sending the body of a refused request gets
            // time to finish and read the answer, within a bound.
            c.deadline = std::min(now + m_limits.requestDeadline, c.drainEnd);
            continue;
        }
        if (m_buffered + static_cast<std::size_t>(n) > m_limits.maxBufferedBytes) {
            AnswerAndDrain(c, 503, "The server is busy. Please try again shortly.\n", now);
            return;
        }
        c.input.append(buffer, static_cast<std::size_t>(n));
        m_buffered += static_cast<std::size_t>(n);
        TakeRequest(c, now);
        // A whole request went to a worker (or the connection was closed).
        if (m_connections.find(fd) == m_connections.end() || c.draining)
            return;
    }
}

void HttpServer::TakeRequest(Connection &c, Clock::time_point now)
{
    if (!c.hasHead && !ReadHead(c))
        return;
    if (!c.hasHead || c.draining)
        return;
    const BodyFraming framing = BodyFramingOf(c.head);
    if (framing.kind == BodyFraming::Invalid) {
        AnswerAndDrain(c, 400, "The request's Content-Length is not valid.\n", now);
        return;
    }
    if (framing.kind == BodyFraming::Chunked) {
        AnswerAndDrain(c, 411, "A request body must state its length (Content-Length).\n", now);
        return;
    }
    if (framing.length > m_limits.maxBodyBytes) {
        AnswerAndDrain(c, 413, "The request body is too large: at most " + std::to_string(m_limits.maxBodyBytes)
                                   + " bytes are taken.\n", now);
        return;
    }
    c.bodyLength = framing.length;
    if (c.input.size() - c.headBytes >= c.bodyLength)
        Dispatch(c, c.headBytes + c.bodyLength);
}

// True once the head is read (c.hasHead) or has been refused; false while
// more of it is awaited.
bool HttpServer::ReadHead(Connection &c)
{
    // Blank lines before a request line are allowed and skipped.
    if (c.scanned == 0) {
        const std::size_t start = c.input.find_first_not_of("\r\n");
        m_buffered -= start == std::string::npos ? c.input.size() : start;
        c.input.erase(0, start);
        if (c.input.empty())
            return false;
    }
    // Only what arrived since the last call is searched, so a request sent
    // a byte at a time costs no more than one sent at once.
    const std::size_t from = c.scanned >= 2 ? c.scanned - 2 : 0;
    const std::size_t end = HeadEnd(c.input, from);
    if (c.requestLineEnd == std::string::npos)
        c.requestLineEnd = c.input.find('\n', from);
    const std::size_t requestLineBytes = std::min(c.requestLineEnd, c.input.size());
    const auto now = Clock::now();
    if (requestLineBytes > m_limits.maxUriBytes + 64) {
        AnswerAndDrain(c, 414, "The request's address is too long: at most " + std::to_string(m_limits.maxUriBytes)
                                   + " bytes are taken.\n", now);
        return true;
    }
    const std::size_t headerBytes = (end == std::string::npos ? c.input.size() : end) - requestLineBytes;
    if (c.requestLineEnd != std::string::npos && headerBytes > m_limits.maxHeaderBytes) {
        AnswerAndDrain(c, 431, "The request's header fields are too large.\n", now);
        return true;
    }
    if (end == std::string::npos) {
        c.scanned = c.input.size();
        return false;
    }
    const HeadLimits limits{m_limits.maxUriBytes, m_limits.maxPathBytes};
    switch (ParseRequestHead(c.input.substr(0, end), limits, c.head)) {
    case HeadStatus::Ok:
        break;
    case HeadStatus::UriTooLong:
        AnswerAndDrain(c, 414, "The request's address is too long.\n", now);
        return true;
    case HeadStatus::BadRequest:
        AnswerAndDrain(c, 400, "The request could not be read.\n", now);
        return true;
    }
    c.hasHead = true;
    c.headBytes = end;
    const BodyFraming framing = BodyFramingOf(c.head);
    if (framing.kind == BodyFraming::Length && framing.length > 0 && framing.length <= m_limits.maxBodyBytes
        && c.input.size() == end && c.head.Header("Expect") == "100-continue") {
        const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        ::send(c.fd, goOn.data(), goOn.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return true;
}

void HttpServer::Dispatch(Connection &c, std::size_t requestBytes)
{
    Job job;
    job.fd = c.fd;
    job.heldBytes = c.input.size();
    static_cast<RequestHead &>(job.request) = std::move(c.head);
    job.request.body = c.input.substr(c.headBytes, c.bodyLength);
    job.following = c.input.substr(requestBytes);
    // The connection now belongs to the worker until it hands it back.
    m_connections.erase(job.fd);
    Enqueue(std::move(job));
}

void HttpServer::AnswerAndDrain(Connection &c, int status, const std::string &text, Clock::time_point now)
{
    SendShortAnswer(c.fd, status, text);
    // What the client is still sending is read and dropped until it has
    // seen the answer and closed, so the answer is not lost to a reset.
    ::shutdown(c.fd, SHUT_WR);
    m_buffered -= c.input.size();
    c.input.clear();
    c.input.shrink_to_fit();
    c.draining = true;
    c.deadline = now + m_limits.requestDeadline;
    c.drainEnd = now + 6 * m_limits.requestDeadline;
}

void HttpServer::AnswerAndClose(Connection &c, int status, const std::string &text)
{
    SendShortAnswer(c.fd, status, text);
    CloseConnection(c.fd);
}

void HttpServer::ExpireOverdue(Clock::time_point now)
{
    std::vector<int> overdue;
    for (const auto &entry : m_connections)
        if (entry.second.deadline <= now)
            overdue.push_back(entry.first);
    for (const int fd : overdue) {
        Connection &c = m_connections[fd];
        if (c.draining || c.input.empty())
            CloseConnection(fd);
        else
            AnswerAndClose(c, 408, "The request did not arrive in time.\n");
    }
}

// ---- answers, on the polling thread ---------------------------------------

void HttpServer::TakeHandedOver(Clock::time_point now)
{
    std::vector<std::unique_ptr<Outgoing>> handed;
    {
        std::lock_guard<std::mutex> lock(m_handOverMutex);
        handed.swap(m_handedOver);
    }
    for (auto &out : handed)
        AddOutgoing(std::move(out), now);
}

void HttpServer::AddOutgoing(std::unique_ptr<Outgoing> out, Clock::time_point now)
{
    if (out->Held()) {
        if (m_heldConnections >= m_limits.maxHeldConnections)
            EvictOldestHeld();
        ++m_heldConnections;
    }
    out->heldSince = ++m_outgoingCount;
    out->writeDeadline = now + m_limits.answerDeadline;
    const int fd = out->fd;
    Outgoing &added = *out;
    m_outgoing[fd] = std::move(out);
    if (added.Pending())
        WritePending(added, now);
}

void HttpServer::EvictOldestHeld()
{
    Outgoing *oldest = nullptr;
    for (const auto &entry : m_outgoing)
        if (entry.second->Held() && (!oldest || entry.second->heldSince < oldest->heldSince))
            oldest = entry.second.get();
    if (oldest)
        ClientGone(*oldest);
}

short HttpServer::OutgoingEvents(const Outgoing &out) const
{
    // A late answer waits without reading: what the client sends meanwhile
    // is its next request. Only its going away is watched for.
    if (out.job)
        return POLLRDHUP;
    short events = out.Pending() ? POLLOUT : 0;
    // A held connection reads and drops whatever the client sends, so that
    // neither side fills up, and ends when the client closes.
    if (out.then == Outgoing::Then::Hold || out.Paced())
        events |= POLLIN | POLLRDHUP;
    return events;
}

void HttpServer::Progress(Outgoing &out, short revents, Clock::time_point now)
{
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        ClientGone(out);
        return;
    }
    if (out.Held() && (revents & POLLRDHUP)) {
        ClientGone(out);
        return;
    }
    if (revents & POLLIN) {
        char dropped[ReadChunkBytes];
        const ssize_t n = ::recv(out.fd, dropped, sizeof dropped, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            ClientGone(out);
            return;
        }
    }
    if ((revents & POLLOUT) && out.Pending())
        WritePending(out, now);
}

// Writes as much of the pending output as the client takes, and moves on
// once all of it is written.
void HttpServer::WritePending(Outgoing &out, Clock::time_point now)
{
    while (out.Pending()) {
        const ssize_t n = ::send(out.fd, out.output.data() + out.written, out.output.size() - out.written,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out.written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        ClientGone(out);
        return;
    }
    switch (out.then) {
    case Outgoing::Then::ReadNext:
        ReadNextRequest(out, now);
        return;
    case Outgoing::Then::Close:
        CloseOutgoing(out.fd);
        return;
    case Outgoing::Then::Hold:
        break;
    case Outgoing::Then::Repeat:
        out.due = now + out.pace;
        break;
    case Outgoing::Then::Trickle:
        if (out.repeat.empty()) {
            CloseOutgoing(out.fd);
            return;
        }
        out.due = now + out.pace;
        break;
    }
    m_buffered -= out.output.size();
    out.heldBytes -= out.output.size();
    out.output.clear();
    out.written = 0;
}

void HttpServer::ServeDue(Clock::time_point now)
{
    std::vector<int> lateAnswers, overdue, repeats;
    for (const auto &entry : m_outgoing) {
        const Outgoing &out = *entry.second;
        if (out.Pending()) {
            if (out.writeDeadline <= now)
                overdue.push_back(entry.first);
        } else if (out.job) {
            if (out.due <= now)
                lateAnswers.push_back(entry.first);
        } else if (out.Paced() && out.due <= now) {
            repeats.push_back(entry.first);
        }
    }
    for (const int fd : lateAnswers)
        MakeLateAnswer(fd);
    for (const int fd : overdue)
        ClientGone(*m_outgoing.at(fd));
    for (const int fd : repeats) {
        Outgoing &out = *m_outgoing.at(fd);
        if (out.then == Outgoing::Then::Trickle) {
            out.output = out.repeat.substr(0, 1);
            out.repeat.erase(0, 1);
        } else {
            out.output = out.repeat;
        }
        out.heldBytes += out.output.size();
        m_buffered += out.output.size();
        out.writeDeadline = now + m_limits.answerDeadline;
        WritePending(out, now);
    }
}

// A late answer's time has come: a worker makes it, and hands it back to
// be written.
void HttpServer::MakeLateAnswer(int fd)
{
    const auto it = m_outgoing.find(fd);
    std::unique_ptr<Job> job = std::move(it->second->job);
    m_buffered -= it->second->heldBytes;
    m_outgoing.erase(it);
    --m_heldConnections;
    Enqueue(std::move(*job));
}

void HttpServer::ReadNextRequest(Outgoing &out, Clock::time_point now)
{
    const int fd = out.fd;
    std::string following = std::move(out.following);
    m_buffered -= out.heldBytes;
    if (out.Held())
        --m_heldConnections;
    m_outgoing.erase(fd);
    if (m_connections.size() >= m_limits.maxConnections)
        EvictWaitingConnection();
    AddConnection(fd, std::move(following), now);
}

// The client left, stopped taking its answer, or had to make room. A late
// answer that was never made is still shown to the observer.
void HttpServer::ClientGone(Outgoing &out)
{
    if (out.job && m_observer)
        m_observer(out.job->request, out.job->response);
    CloseOutgoing(out.fd);
}

void HttpServer::CloseOutgoing(int fd)
{
    const auto it = m_outgoing.find(fd);
    if (it == m_outgoing.end())
        return;
    const Outgoing &out = *it->second;
    m_buffered -= out.heldBytes + (out.job ? out.job->heldBytes : 0);
    if (out.Held())
        --m_heldConnections;
    m_outgoing.erase(it);
    ::close(fd);
}

// ---- workers --------------------------------------------------------------

void HttpServer::Enqueue(Job job)
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_jobs.push_back(std::move(job));
    WakeWorker();
}

// With m_jobMutex held. One worker at a time is on its way to the queue:
// the one that comes takes a job and, if more are waiting, wakes the next.
// A burst of short requests is then served by as many threads as keep up
// with it, and a job that blocks its worker still has the next one woken
// for what waits behind it. Waking a thread per job would wake most of the
// pool for every burst, each to find the queue already emptied.
void HttpServer::WakeWorker()
{
    if (m_workerComing)
        return;
    if (m_idleWorkers > 0) {
        m_workerComing = true;
        m_jobReady.notify_one();
    } else if (m_workers.size() < m_limits.maxWorkers) {
        m_workerComing = true;
        m_workers.emplace_back([this] { WorkerLoop(); });
    }
    // Otherwise every worker is busy, and each comes back to the queue when
    // its job is done.
}

void HttpServer::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_jobMutex);
    // A new worker was started for a job: it has come.
    m_workerComing = false;
    while (true) {
        if (m_jobs.empty()) {
            if (m_stopping)
                return;
            ++m_idleWorkers;
            m_jobReady.wait(lock);
            --m_idleWorkers;
            m_workerComing = false;
            continue;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (!m_jobs.empty())
            WakeWorker();
        lock.unlock();
        Handle(job);
        lock.lock();
    }
}

void HttpServer::Handle(Job &job)
{
    HttpRequest &request = job.request;
    HttpResponse response;
    if (job.late) {
        response = std::move(job.response);
        if (response.makeLate)
            response.makeLate(response);
    } else {
        if (!request.IsMultipartForm()) {
            RouteRequest(request, response);
        } else if (auto parts = ParseMultipartForm(request.body, MultipartBoundary(request.Header("Content-Type")))) {
            request.parts = std::move(*parts);
            RouteRequest(request, response);
        } else {
            response.status = 400;
            response.body = "The form's multipart body could not be read.\n";
        }
        if (response.delivery == HttpResponse::Delivery::Answer && response.delay.count() > 0) {
            // Waits on the polling thread, holding what follows the request
            // and nothing of its body.
            request.body = std::string();
            request.parts.clear();
            const std::size_t kept = job.following.size();
            m_buffered -= job.heldBytes - kept;
            job.heldBytes = kept;
            job.late = true;
            job.response = std::move(response);
            auto out = std::make_unique<Outgoing>();
            out->fd = job.fd;
            out->due = Clock::now() + job.response.delay;
            out->job = std::make_unique<Job>(std::move(job));
            HandOver(std::move(out));
            return;
        }
    }
    if (m_observer)
        m_observer(request, response);
    Deliver(job, response);
}

// Turns the answer into what the polling thread writes.
void HttpServer::Deliver(Job &job, HttpResponse &response)
{
    auto out = std::make_unique<Outgoing>();
    out->fd = job.fd;
    switch (response.delivery) {
    case HttpResponse::Delivery::Drop:
        m_buffered -= job.heldBytes;
        ::close(job.fd);
        return;
    case HttpResponse::Delivery::Answer: {
        const bool keepAlive = job.request.WantsKeepAlive() && !m_stopping;
        out->output =
            ResponseHead(response.status, response.contentType, response.body.size(), keepAlive, response.headers)
            + response.body;
        out->then = keepAlive ? Outgoing::Then::ReadNext : Outgoing::Then::Close;
        out->following = std::move(job.following);
        break;
    }
    case HttpResponse::Delivery::Silence:
        out->output = std::move(response.raw);
        out->then = Outgoing::Then::Hold;
        break;
    case HttpResponse::Delivery::Endless:
        out->output = std::move(response.raw);
        out->then = Outgoing::Then::Repeat;
        out->repeat = std::move(response.repeat);
        out->pace = response.pace;
        break;
    case HttpResponse::Delivery::Trickle:
        out->output = ResponseHead(response.status, response.contentType, response.body.size(), false);
        out->then = Outgoing::Then::Trickle;
        out->repeat = std::move(response.body);
        out->pace = std::max(response.pace, std::chrono::milliseconds(1));
        break;
    }
    out->heldBytes = out->output.size() + out->following.size();
    m_buffered += out->heldBytes;
    m_buffered -= job.heldBytes;
    HandOver(std::move(out));
}

void HttpServer::RouteRequest(HttpRequest &request, HttpResponse &response)
{
    for (const auto &route : m_routes) {
        std::smatch match;
        if (route.method != request.method || !std::regex_match(request.path, match, route.pattern))
            continue;
        for (const auto &group : match)
            request.matches.push_back(group.str());
        try {
            route.handler(request, response);
        } catch (const std::exception &e) {
            response = HttpResponse();
            response.status = 500;
            response.body = std::string("The server failed: ") + e.what() + "\n";
        }
        return;
    }
    response.status = 404;
    response.body = "Not found.\n";
}

void HttpServer::HandOver(std::unique_ptr<Outgoing> out)
{
    bool first;
    {
        std::lock_guard<std::mutex> lock(m_handOverMutex);
        first = m_handedOver.empty();
        m_handedOver.push_back(std::move(out));
    }
    // The polling thread takes the whole list when it wakes, so it is woken
    // once for the answers that reach it together.
    if (first)
        Wake();
}

void HttpServer::StopWorkers()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_stopping = true;
        workers.swap(m_workers);
    }
    m_jobReady.notify_all();
    for (auto &t : workers)
        t.join();
    std::lock_guard<std::mutex> lock(m_jobMutex);
    for (const Job &job : m_jobs)
        ::close(job.fd);
    m_jobs.clear();
    std::lock_guard<std::mutex> handOverLock(m_handOverMutex);
    for (const auto &out : m_handedOver)
        ::close(out->fd);
    m_handedOver.clear();
}

} // namespace catserver
