/*
 * Fetches one document over plain http with every socket wait bounded by a single deadline. The
 * socket is non-blocking, and each connect, send and receive step polls for the time still left
 * before it acts. The request asks the server to close, so the answer ends when the connection
 * does. Only then is the whole answer split into its status, head and body.
 */
#include "sitefetch.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace catserver {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll treats a negative timeout as waiting for ever; an expired deadline
// must make poll return at once.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, RemainingMs(deadline));
        if (n > 0)
            return true;
        // A signal retries with whatever time is then left. A timeout or any other poll error
        // gives false.
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Closes the descriptor on every early return from the fetch.
class Socket {
public:
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

} // namespace

SiteDocument FetchSiteDocument(const WebAddress &address, std::chrono::milliseconds limit, std::size_t maxBytes)
{
    SiteDocument doc;
    const Clock::time_point deadline = Clock::now() + limit;
    if (address.scheme != "http") {
        doc.error = "only plain http addresses are fetched";
        return doc;
    }
    std::string host = address.host;
    // A bracketed IPv6 literal such as "[::1]" becomes "::1" for getaddrinfo.
    if (host.size() > 2 && host.front() == '[')
        host = host.substr(1, host.size() - 2);
    std::string port = "80";
    const std::size_t colon = address.authority.rfind(':');
    // The port follows the last colon of the authority unless the authority ends in ']'. For
    // example, "[::1]:8080" gives "8080", while "[::1]" keeps 80.
    if (colon != std::string::npos && colon + 1 < address.authority.size() && address.authority.back() != ']')
        port = address.authority.substr(colon + 1);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        doc.error = "the host " + host + " was not found";
        return doc;
    }
    Socket socket;
    socket.fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    // Only the first resolved address is tried. A non-blocking connect usually reports
    // EINPROGRESS, and its outcome is read below from POLLOUT and SO_ERROR.
    const int connected = socket.fd < 0 ? -1 : ::connect(socket.fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (socket.fd < 0 || (connected != 0 && errno != EINPROGRESS)) {
        doc.error = "the connection could not be made";
        return doc;
    }
    int soError = 0;
    socklen_t length = sizeof soError;
    if (!WaitFor(socket.fd, POLLOUT, deadline) || ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0
        || soError != 0) {
        doc.error = "the connection could not be made";
        return doc;
    }
    const std::string request =
        "GET " + address.path + " HTTP/1.0\r\nHost: " + address.authority + "\r\nConnection: close\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFor(socket.fd, POLLOUT, deadline)) {
            doc.error = "the site did not take the request in time";
            return doc;
        }
        const ssize_t n = ::send(socket.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // EAGAIN and EINTR loop back to wait again. MSG_NOSIGNAL keeps a closed peer from raising
        // SIGPIPE.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            doc.error = "the connection was closed";
            return doc;
        }
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    constexpr std::size_t kMaxHead = 16 * 1024;
    std::string answer;
    char buffer[4096];
    for (;;) {
        if (!WaitFor(socket.fd, POLLIN, deadline)) {
            doc.error = "the site did not answer in time";
            return doc;
        }
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            doc.error = "the connection was closed";
            return doc;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
        // Allows up to 16 KB of head on top of maxBytes of body. Past that, reading stops, but the
        // answer so far is still parsed.
        if (answer.size() > kMaxHead + maxBytes) {
            doc.error = "the document is too large";
            break;
        }
    }
    // "HTTP/1.1 200 OK"
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) {
        doc.error = "the site's answer is not HTTP";
        return doc;
    }
    // The three status digits start after "HTTP/1.x ", so "HTTP/1.1 404 Not Found" gives 404. The
    // size check above ensures they are present.
    doc.status = std::atoi(answer.c_str() + 9);
    const std::size_t bodyStart = answer.find("\r\n\r\n");
    if (bodyStart == std::string::npos) {
        doc.error = "the site's answer has no end of its head";
        return doc;
    }
    doc.body = answer.substr(bodyStart + 4);
    // A body over the limit is dropped but its status is kept.
    if (doc.body.size() > maxBytes) {
        doc.body.clear();
        doc.error = "the document is larger than " + std::to_string(maxBytes) + " bytes";
    }
    return doc;
}

} // namespace catserver
