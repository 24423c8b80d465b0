#pragma once
// A small HTTP/1.1 server for tests, on its own threads, listening on
// 127.0.0.1 and an ephemeral port only. Records every request and answers
// with scripted replies, some of them deliberately broken.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace PL::test {

class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;                                       // as sent, query included
        std::string path;                                         // without the query
        std::vector<std::pair<std::string, std::string>> headers; // in order
        std::string body;
        // The first header of that name, case ignored; empty when none.
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        int delayMs = 0;             // before the status line
        bool held = false;           // no status line before Release(): on its way for as long as a test needs
        int slowChunkBytes = 0;      // > 0: the body (a generated one too) goes out in pieces this size...
        int slowChunkDelayMs = 0;    // ...with this pause between them
        long cutAfter = -1;          // >= 0: announce the whole body, send this much, close
        bool noAnswer = false;       // read the request, never answer
        uint64_t generatedBytes = 0; // > 0: a body this long, generated, instead of body
        bool malformedStatus = false;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path = "") const;

    // The reply for a method and path (query ignored); others get 404.
    void SetReply(const std::string& method, const std::string& path, const Reply& reply);

    std::vector<Request> Requests() const;
    size_t RequestCount() const;
    // True once n requests have come in, false after the time-out.
    bool WaitForRequests(size_t n, int timeoutMs) const;
    uint64_t BytesSent() const { return m_bytesSent.load(); }

    // Lets held replies go, those waiting and those to come until Hold().
    void Release();
    void Hold();

    // Closes every connection and joins the threads; the destructor calls it.
    void Stop();

private:
    void AcceptLoop();
    void Serve(int fd);
    bool SleepUnlessStopped(int ms);
    // False when the server stopped first.
    bool WaitForRelease();
    bool SendAll(int fd, const char* data, size_t size);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    bool m_released = false;
    std::atomic<uint64_t> m_bytesSent{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Request> m_requests;
    std::map<std::string, Reply> m_replies;
    std::vector<int> m_clients;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace PL::test
