/*
 * Runs an HTTP server on one accepting thread plus one thread per connection. The acceptor hands
 * each new socket to its own thread, which parses requests in turn, records each, looks up its
 * scripted reply by method and path, and plays that reply out. One mutex guards the recorded
 * requests, the replies, the open client sockets and the release flag, and one condition variable
 * announces changes to them. Stopping sets an atomic flag and writes a byte to a pipe that the
 * blocking polls also watch, so threads leave their waits before being joined.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PL::test {

namespace {

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// The map key for a reply, such as "GET /a". A parsed method ends at the first space, so the
// separator cannot be mistaken for part of it. Unlike header names, keys are matched with case.
std::string Key(const std::string& method, const std::string& path) { return method + " " + path; }

} // namespace

std::string LoopbackHttpServer::Request::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return {};
}

bool LoopbackHttpServer::Request::HasHeader(const std::string& name) const {
    for (const auto& header : headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// Port 0 lets the kernel pick a free port, and getsockname reads back which one. The acceptor
// starts last, because its loop uses the listening socket and the pipe at once. A failed setup
// step such as bind aborts the test program, as there would be nothing to connect to.
LoopbackHttpServer::LoopbackHttpServer() {
    if (pipe2(m_wake, O_CLOEXEC) != 0) std::abort();
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) std::abort();
    int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never another address
    address.sin_port = 0;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    if (listen(m_listen, 64) != 0) std::abort();
    socklen_t length = sizeof address;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    Stop();
    // The pipe outlives Stop() because the threads poll its read end until they are joined.
    close(m_wake[0]);
    close(m_wake[1]);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::SetReply(const std::string& method, const std::string& path, const Reply& reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[Key(method, path)] = reply;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t LoopbackHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

bool LoopbackHttpServer::WaitForRequests(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
}

void LoopbackHttpServer::Stop() {
    // The exchange lets just one call do the shutdown; a later one, such as the destructor's after
    // an explicit Stop(), returns at once.
    if (m_stop.exchange(true)) return;
    // Nothing reads this byte, so the pipe stays readable and wakes every thread that polls it,
    // now or later.
    const char byte = 1;
    (void)!write(m_wake[1], &byte, 1);
    {
        // Shutting the sockets down ends blocked sends and receives. Taking the mutex after
        // setting m_stop also matters to the waits on m_changed: a waiter has either seen the flag
        // or is already waiting when the notification below comes, so none misses it.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_clients)
            shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    // The acceptor goes first, since it adds to m_threads. The joins run without the mutex, which
    // each connection thread needs once more to take its socket off the list.
    if (m_acceptor.joinable()) m_acceptor.join();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    close(m_listen);
    m_listen = -1;
}

void LoopbackHttpServer::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

void LoopbackHttpServer::Hold() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = false;
}

// Stopping wins over release: if both have happened the result is false and the reply is dropped.
bool LoopbackHttpServer::WaitForRelease() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_released || m_stop.load(); });
    return !m_stop.load();
}

// New requests and Release() notify the same condition variable, but the predicate sends those
// wake-ups back to waiting, so only a stop cuts the pause short. True means the whole time passed.
bool LoopbackHttpServer::SleepUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop.load(); });
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
// connection into an error return instead of a SIGPIPE that would end the test process. The count
// covers status lines and headers as well as bodies.
bool LoopbackHttpServer::SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_bytesSent += static_cast<uint64_t>(n);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void LoopbackHttpServer::AcceptLoop() {
    while (!m_stop) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (m_stop) return;
        // Woken by something other than a connection, or interrupted by a signal: go round and
        // check m_stop again.
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A small send buffer keeps the count of bytes sent close to what
        // the client took.
        int buffer = 64 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clients.push_back(fd);
        m_threads.emplace_back([this, fd] { Serve(fd); });
    }
}

// Handles one connection until the client closes, a reply calls for hanging up, or the server
// stops. Bytes read past the current request stay in `in`, so a following request sent early is
// not lost.
void LoopbackHttpServer::Serve(int fd) {
    std::string in;
    auto readMore = [&]() -> bool {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (m_stop) return false;
        char chunk[16384];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        in.append(chunk, static_cast<size_t>(n));
        return true;
    };
    bool open = true;
    while (open && !m_stop) {
        size_t end;
        while ((end = in.find("\r\n\r\n")) == std::string::npos) {
            // Not HTTP (a TLS hello, say): hang up rather than wait.
            if ((!in.empty() && (in[0] < 'A' || in[0] > 'Z')) || !readMore()) {
                open = false;
                break;
            }
        }
        if (!open) break;
        Request request;
        const std::string head = in.substr(0, end);
        in.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving the six-character target
        // "/a?x=1" and the path "/a".
        const size_t sp1 = requestLine.find(' ');
        const size_t sp2 = requestLine.find(' ', sp1 + 1);
        request.method = requestLine.substr(0, sp1);
        request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        request.path = request.target.substr(0, request.target.find('?'));
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line =
                head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            // Drops leading spaces. For a value of spaces alone the search gives npos, which min
            // turns into the full size, leaving an empty value.
            value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        // Without the header this parses an empty string, which gives 0: no body to read.
        const size_t length = static_cast<size_t>(std::strtoull(request.Header("Content-Length").c_str(), nullptr, 10));
        // Such a client may hold its body back until it gets this interim answer, so it must go
        // out before the body is awaited.
        if (strcasecmp(request.Header("Expect").c_str(), "100-continue") == 0) {
            const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (!SendAll(fd, kContinue, sizeof kContinue - 1)) break;
        }
        while (in.size() < length) {
            if (!readMore()) {
                open = false;
                break;
            }
        }
        if (!open) break;
        request.body = in.substr(0, length);
        in.erase(0, length);
        const bool clientCloses = strcasecmp(request.Header("Connection").c_str(), "close") == 0;
        Reply reply;
        reply.status = 404;
        {
            // The reply is copied, so a later SetReply() does not change one under way. The
            // request is recorded before its reply starts, so tests can wait for requests that are
            // held or never answered.
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_replies.find(Key(request.method, request.path));
            if (it != m_replies.end()) reply = it->second;
            m_requests.push_back(request);
        }
        m_changed.notify_all();

        if (reply.noAnswer) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            (void)poll(fds, 2, -1); // until the client gives up or the server stops
            break;
        }
        if (reply.held && !WaitForRelease()) break;
        if (reply.delayMs > 0 && !SleepUnlessStopped(reply.delayMs)) break;
        if (reply.malformedStatus) {
            const char kBad[] = "HTTP/1.1 two-hundred OKAY\r\nbroken\r\n\r\n";
            SendAll(fd, kBad, sizeof kBad - 1);
            break;
        }
        // The announced length ignores cutAfter: with a 100-byte body and cutAfter 10, the client
        // is told 100 and receives 10.
        const uint64_t bodySize = reply.generatedBytes > 0 ? reply.generatedBytes : reply.body.size();
        std::string headText = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
        headText += "Content-Length: " + std::to_string(bodySize) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            headText += name + ": " + value + "\r\n";
        if (clientCloses || reply.cutAfter >= 0) headText += "Connection: close\r\n";
        headText += "\r\n";
        if (!SendAll(fd, headText.data(), headText.size())) break;
        if (reply.generatedBytes > 0) {
            // Paced when asked, so what sits unread in the client's buffers stays small.
            const std::string block(reply.slowChunkBytes > 0 ? static_cast<size_t>(reply.slowChunkBytes) : 64 * 1024,
                                    'x');
            uint64_t left = reply.generatedBytes;
            while (left > 0 && !m_stop) {
                // With 150000 bytes and the default block, the pieces are 65536, 65536 and 18928.
                // The pause is skipped before the first piece.
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
                if (left < reply.generatedBytes && reply.slowChunkDelayMs > 0 &&
                    !SleepUnlessStopped(reply.slowChunkDelayMs)) {
                    open = false;
                    break;
                }
                if (!SendAll(fd, block.data(), n)) {
                    open = false;
                    break;
                }
                left -= n;
            }
        } else if (reply.cutAfter >= 0) {
            SendAll(fd, reply.body.data(), std::min(reply.body.size(), static_cast<size_t>(reply.cutAfter)));
            break;
        } else if (reply.slowChunkBytes > 0) {
            // A 10-byte body in pieces of 4 goes out as 4, 4 and 2.
            for (size_t at = 0; at < reply.body.size() && open; at += static_cast<size_t>(reply.slowChunkBytes)) {
                if (at > 0 && !SleepUnlessStopped(reply.slowChunkDelayMs)) open = false;
                const size_t n = std::min(reply.body.size() - at, static_cast<size_t>(reply.slowChunkBytes));
                if (open && !SendAll(fd, reply.body.data() + at, n)) open = false;
            }
        } else if (!SendAll(fd, reply.body.data(), reply.body.size())) {
            break;
        }
        if (clientCloses) break;
    }
    {
        // Off the list before it is closed, so Stop() cannot shut down an unrelated descriptor
        // that has been given the same number.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), fd), m_clients.end());
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

} // namespace PL::test
