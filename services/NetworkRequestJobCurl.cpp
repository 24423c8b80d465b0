#include "services/NetworkManager.h"

#include <curl/curl.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "services/OnlineServiceSettings.h"

namespace PL {

namespace {

long Seconds(double value) { return std::max(1L, static_cast<long>(std::ceil(value))); }

// The longest a watch waits when curl names no socket (a name being looked
// up): it then has to be asked again soon.
constexpr int kNoSocketWaitMs = 100;

} // namespace

// One thread that waits on a set of sockets, or until a time-out, and then
// calls the wake hook once. Each Arm replaces the set; the sockets are only
// polled, never read, so one closed meanwhile costs at most an early wake.
class SocketWatch {
public:
    SocketWatch() : m_cancel(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~SocketWatch() { Stop(); }
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    // False when no thread could watch: the caller keeps stepping by frames.
    bool Arm(std::vector<pollfd> sockets, int timeoutMs) {
        if (m_cancel < 0) return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping) return false;
            m_sockets = std::move(sockets);
            m_timeoutMs = timeoutMs;
            m_armed = true;
            ++m_generation;
        }
        Interrupt();
        m_changed.notify_one();
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        return true;
    }
    // Still waiting: it has not woken the loop since the last Arm.
    bool IsArmed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_armed;
    }
    void Disarm() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_armed) return;
            m_armed = false;
            ++m_generation;
        }
        Interrupt();
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_armed = false;
        }
        Interrupt();
        m_changed.notify_one();
        if (m_thread.joinable()) m_thread.join();
        if (m_cancel >= 0) ::close(m_cancel);
        m_cancel = -1;
    }

private:
    void Interrupt() {
        const uint64_t one = 1;
        if (m_cancel >= 0 && ::write(m_cancel, &one, sizeof one) < 0) {
            // Already signalled (the counter is full): the poll ends anyway.
        }
    }
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stopping || m_armed; });
            if (m_stopping) return;
            const uint64_t generation = m_generation;
            std::vector<pollfd> fds = m_sockets;
            const int timeoutMs = m_timeoutMs;
            lock.unlock();
            fds.push_back({m_cancel, POLLIN, 0});
            const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
            if (fds.back().revents & POLLIN) {
                uint64_t count = 0;
                if (::read(m_cancel, &count, sizeof count) < 0) {
                    // Nothing to drain.
                }
            }
            lock.lock();
            // A new set or a disarm while polling: this wait no longer counts.
            if (m_stopping) return;
            if (generation != m_generation) continue;
            const bool cancelled = ready > 0 && (fds.back().revents & POLLIN) != 0;
            if (cancelled || (ready < 0 && errno == EINTR)) continue;
            m_armed = false;
            lock.unlock();
            CallWakeHook();
            lock.lock();
        }
    }

    int m_cancel = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<pollfd> m_sockets;
    int m_timeoutMs = 0;
    uint64_t m_generation = 0;
    bool m_armed = false;
    bool m_stopping = false;
};

NetworkRequestJobCurl::NetworkRequestJobCurl() = default;
NetworkRequestJobCurl::~NetworkRequestJobCurl() = default;

size_t CurlWriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<NetworkRequest*>(user);
    const size_t bytes = size * count;
    const uint64_t cap = GetOnlineServiceSettings().maxReplyBytes;
    if (request->response.size() + bytes > cap) {
        request->overflowed = 1;
        return CURL_WRITEFUNC_ERROR;
    }
    request->response.insert(request->response.end(), data, data + bytes);
    return bytes;
}

void NetworkRequestJobCurl::Init() {
    NetworkRequestJob::Init();
    multi = curl_multi_init();
    if (multi) curl_multi_setopt(static_cast<CURLM*>(multi), CURLMOPT_MAXCONNECTS, static_cast<long>(maxInFlight));
}

void NetworkRequestJobCurl::Shutdown() {
    // The watch ends before the sockets it polls.
    if (watch) watch->Stop();
    watch.reset();
    watched = false;
    // Transfers leave the multi handle before it goes.
    NetworkRequestJob::Shutdown();
    if (multi) curl_multi_cleanup(static_cast<CURLM*>(multi));
    multi = nullptr;
}

void NetworkRequestJobCurl::StartRequest(NetworkRequest& request) {
    CURL* easy = multi ? curl_easy_init() : nullptr;
    if (!easy) {
        request.transferError = CURLE_FAILED_INIT;
        OnRequestFinished(request.id);
        return;
    }
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlWriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
    curl_easy_setopt(easy, CURLOPT_URL, request.url->CStr());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &request);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, Seconds(settings.connectTimeout));
    curl_easy_setopt(
        easy, CURLOPT_TIMEOUT_MS,
        static_cast<long>(
            1000.0 * (request.timeout == NetworkTimeout::kGeneration ? settings.generationTimeout : settings.timeout)));
    curl_slist* list = nullptr;
    for (std::string& line : NetworkHeaderLines(request.headers)) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        explicit_bzero(line.data(), line.size());
        if (!grown) break;
        list = grown;
    }
    if (list) {
        request.headerList = list;
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    }
    if (request.body.IsValid()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->Str().size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->Str().data());
    }
    request.transfer = easy;
    if (curl_multi_add_handle(static_cast<CURLM*>(multi), easy) != CURLM_OK) {
        request.transferError = CURLE_FAILED_INIT;
        OnRequestFinished(request.id);
    }
}

void NetworkRequestJobCurl::ReleaseRequest(NetworkRequest& request) {
    if (request.transfer) {
        CURL* easy = static_cast<CURL*>(request.transfer);
        if (multi) curl_multi_remove_handle(static_cast<CURLM*>(multi), easy);
        curl_easy_cleanup(easy);
        request.transfer = nullptr;
    }
    if (request.headerList) {
        // The lines carry keys and tokens.
        for (curl_slist* line = static_cast<curl_slist*>(request.headerList); line; line = line->next) {
            if (line->data) explicit_bzero(line->data, std::strlen(line->data));
        }
        curl_slist_free_all(static_cast<curl_slist*>(request.headerList));
        request.headerList = nullptr;
    }
}

void NetworkRequestJobCurl::Wait(int milliseconds) {
    if (!multi || inFlightCount == 0) return NetworkRequestJob::Wait(milliseconds);
    int ready = 0;
    curl_multi_poll(static_cast<CURLM*>(multi), nullptr, 0, milliseconds, &ready);
}

void NetworkRequestJobCurl::Perform() {
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi), &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        NetworkRequest* request = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
        if (!request) continue;
        const CURLcode result = message->data.result;
        curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &request->responseCode);
        request->transferError = static_cast<int>(result);
        largestReply = std::max(largestReply, request->response.size());
        if (request->overflowed || result == CURLE_WRITE_ERROR) {
            if (request->overflowed)
                PL_LOG("Network: %s: the reply passed the size limit and was dropped",
                       DescribeRequestForLog(*request).c_str());
            explicit_bzero(request->response.data(), request->response.size());
            request->response.clear();
            request->response.shrink_to_fit();
        }
        OnRequestFinished(request->id);
    }
}

void NetworkRequestJobCurl::Step() {
    if (multi) Perform();
    NetworkRequestJob::Step();
    WatchTransfers();
}

void NetworkRequestJobCurl::WatchTransfers() {
    watched = false;
    const int32_t queued = addedCount - finishedCount - inFlightCount;
    long timeoutMs = -1;
    if (!multi || inFlightCount <= 0 || queued > 0 || IsStopRequested() ||
        curl_multi_timeout(static_cast<CURLM*>(multi), &timeoutMs) != CURLM_OK || timeoutMs == 0) {
        // Nothing in flight, or the next frame has work for curl anyway.
        if (watch) watch->Disarm();
        return;
    }
    fd_set readable, writable, failing;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failing);
    int highest = -1;
    if (curl_multi_fdset(static_cast<CURLM*>(multi), &readable, &writable, &failing, &highest) != CURLM_OK) {
        if (watch) watch->Disarm();
        return;
    }
    std::vector<pollfd> sockets;
    for (int fd = 0; fd <= highest; ++fd) {
        short events = 0;
        if (FD_ISSET(fd, &readable)) events |= POLLIN;
        if (FD_ISSET(fd, &writable)) events |= POLLOUT;
        if (FD_ISSET(fd, &failing)) events |= POLLPRI;
        if (events) sockets.push_back({fd, events, 0});
    }
    int wait = timeoutMs < 0 ? -1 : int(std::min(timeoutMs, 24L * 3600 * 1000));
    if (sockets.empty()) wait = wait < 0 ? kNoSocketWaitMs : std::min(wait, kNoSocketWaitMs);
    if (!watch) watch = std::make_unique<SocketWatch>();
    watched = watch->Arm(std::move(sockets), wait);
}

bool NetworkRequestJobCurl::NeedsFrames() {
    // A request queued since the last step, or a watch that has fired (or
    // stands on transfers since abandoned), wants the next frame's step.
    const int32_t queued = addedCount - finishedCount - inFlightCount;
    if (queued > 0 || inFlightCount <= 0) return true;
    return !(watched && watch && watch->IsArmed());
}

const char* NetworkRequestJobCurl::DescribeTransferError(int code) const {
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

Handle<NetworkRequestJob> CreateCurlRequestJob(int32_t pool) {
    return Handle<NetworkRequestJob>(NewObject<NetworkRequestJobCurl>(pool));
}

} // namespace PL
