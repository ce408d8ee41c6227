#pragma once
// A loopback HTTP server for the batch run's hard cases, on threads of its
// own so that it answers while the test waits on the batch process:
//   /redirect/<n>...  302 to /redirect/<n+1>... (a loop that never ends)
//   /redirect-then-drop  302 to /ok over a connection kept open, whose next
//                     request is read and dropped unanswered
//   /to-file          302 to a file: address
//   /huge/<mb>        an answer of <mb> megabytes, sent as fast as possible
//   /endless          an answer without length that never ends, sent as fast as possible
//   /never            reads the request and never answers
//   /trickle          the answer's head, then one byte every 200 ms for ever
//   anything else     200 with a short page
// It counts the requests per path and keeps their heads.
#include <QByteArray>
#include <QMap>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AnswerServer {
public:
    AnswerServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~AnswerServer()
    {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_acceptor.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::thread &t : m_connections)
            t.join();
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    int hits(const QString &pathPrefix) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (auto it = m_hits.cbegin(); it != m_hits.cend(); ++it)
            if (it.key().startsWith(pathPrefix))
                n += it.value();
        return n;
    }

    // The head (request line and headers) of every request, in order of arrival.
    QList<QByteArray> heads() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heads;
    }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    bool sendAll(int fd, const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0 || m_stopping)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    bool sendAll(int fd, const std::string &s) { return sendAll(fd, s.data(), s.size()); }

    void serve(int fd)
    {
        // The request's head, then its body by its length.
        std::string request;
        char buffer[64 * 1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            request.append(buffer, size_t(n));
        }
        const size_t space = request.find(' ');
        const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_hits[QString::fromStdString(path)];
            m_heads.append(QByteArray::fromStdString(request.substr(0, request.find("\r\n\r\n"))));
        }
        const std::string page(64 * 1024, 'x');
        if (path == "/redirect-then-drop") {
            // Kept open, then the next request on it dropped unanswered.
            sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n\r\n");
            std::string next;
            while (next.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                next.append(buffer, size_t(n));
            }
            if (!next.empty()) {
                const size_t at = next.find(' ');
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_hits[QString::fromStdString(next.substr(at + 1, next.find(' ', at + 1) - at - 1))];
            }
        } else if (path.rfind("/redirect/", 0) == 0) {
            const int n = std::atoi(path.c_str() + 10);
            sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /redirect/" + std::to_string(n + 1)
                            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (path == "/to-file") {
            sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n");
        } else if (path.rfind("/huge/", 0) == 0) {
            const long long total = std::atoll(path.c_str() + 6) * 1024 * 1024;
            bool ok = sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(total)
                                      + "\r\nConnection: close\r\n\r\n");
            for (long long sent = 0; ok && sent < total; sent += (long long)page.size())
                ok = sendAll(fd, page.data(), size_t(std::min<long long>((long long)page.size(), total - sent)));
        } else if (path == "/endless") {
            bool ok = sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
            while (ok)
                ok = sendAll(fd, page);
        } else if (path == "/never" || path.rfind("/trickle", 0) == 0 || path.rfind("/wizard/wizdata.kvx", 0) == 0
                   || path.rfind("/wizdata/checklist.dat", 0) == 0) {
            const bool trickle = path != "/never";
            bool ok = !trickle || sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            while (ok && !m_stopping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ok = trickle ? sendAll(fd, "[") : true;
                char probe;
                if (!trickle && ::recv(fd, &probe, 1, MSG_DONTWAIT) == 0)
                    ok = false; // the client left
            }
        } else {
            sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\nConnection: close\r\n\r\n"
                        "<p>Thanks</p>");
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    QMap<QString, int> m_hits;
    QList<QByteArray> m_heads;
};
