/*
 * Carries the queued requests over libcurl, as the transport behind NetworkRequestJob.
 * StartRequest builds an easy handle from a record and adds it to the one multi handle; each Step
 * lets curl work on ready sockets, ends finished transfers, starts the next queued request, then
 * arms a watch for the time until the next step. curl holds raw pointers to the record, its body
 * and its header list, so ReleaseRequest has to take the handle away before they are freed. The
 * socket map is filled by curl's callback and read for polling and for the watch.
 */
#include "services/NetworkManager.h"

#include <curl/curl.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/WakeWatch.h"
#include "services/OnlineServiceSettings.h"

namespace PL {

namespace {

// curl takes whole seconds and reads 0 as its own default, so the value is rounded up and held at
// 1 or more: 0.2 gives 1 and 2.5 gives 3.
long Seconds(double value) { return std::max(1L, static_cast<long>(std::ceil(value))); }

// The longest a watch waits when curl names no socket (a name being looked
// up): it then has to be asked again soon.
constexpr int kNoSocketWaitMs = 100;

} // namespace

// Both are defined here because the header only declares WakeWatch, and destroying the unique_ptr
// needs the full type.
NetworkRequestJobCurl::NetworkRequestJobCurl() = default;
NetworkRequestJobCurl::~NetworkRequestJobCurl() = default;

size_t CurlWriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<NetworkRequest*>(user);
    const size_t bytes = size * count;
    const uint64_t cap = GetOnlineServiceSettings().maxReplyBytes;
    // A chunk that would pass the cap is refused whole: with a cap of 100 and 90 held, 10 more fit
    // and 11 stop the transfer. The flag tells Perform why it stopped.
    if (request->response.size() + bytes > cap) {
        request->overflowed = 1;
        return CURL_WRITEFUNC_ERROR;
    }
    request->response.insert(request->response.end(), data, data + bytes);
    return bytes;
}

// curl names each socket it uses and what it waits for on it, whatever the
// socket's number (its fd_set form leaves out those past FD_SETSIZE).
int CurlSocketCallback(CURL*, curl_socket_t socket, int what, void* user, void*) {
    auto* job = static_cast<NetworkRequestJobCurl*>(user);
    if (what == CURL_POLL_REMOVE) {
        job->sockets.erase(static_cast<int>(socket));
        return 0;
    }
    short events = 0;
    if (what & CURL_POLL_IN) events |= POLLIN;
    if (what & CURL_POLL_OUT) events |= POLLOUT;
    job->sockets[static_cast<int>(socket)] = events;
    return 0;
}

void NetworkRequestJobCurl::Init() {
    NetworkRequestJob::Init();
    sockets.clear();
    multi = curl_multi_init();
    if (!multi) return;
    CURLM* handle = static_cast<CURLM*>(multi);
    curl_multi_setopt(handle, CURLMOPT_MAXCONNECTS, static_cast<long>(maxInFlight));
    curl_multi_setopt(handle, CURLMOPT_SOCKETFUNCTION, &CurlSocketCallback);
    curl_multi_setopt(handle, CURLMOPT_SOCKETDATA, this);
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
    sockets.clear();
}

// A failure here ends the request through OnRequestFinished before this returns, so the callback
// may already have freed the record; nothing may touch it after that call.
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
        // curl copies the line, so the local text can be zeroed at once. A failed append returns
        // null and leaves the earlier list intact, hence the separate pointer.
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
        // The size is given since the body may hold NUL bytes. curl does not copy these bytes, so
        // the record's body handle has to live until the transfer is released.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->Str().size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->Str().data());
    }
    // Stored before the add, so that a failed add still has ReleaseRequest clean up the handle and
    // header list.
    request.transfer = easy;
    if (curl_multi_add_handle(static_cast<CURLM*>(multi), easy) != CURLM_OK) {
        request.transferError = CURLE_FAILED_INIT;
        OnRequestFinished(request.id);
    }
}

// Runs when a request ends and again when its record is freed, so each pointer is cleared after
// use. The easy handle goes first, as it still refers to the header list.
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

// A copy, because curl changes the map through its callback while Perform walks the list.
std::vector<pollfd> NetworkRequestJobCurl::WatchedSockets() const {
    std::vector<pollfd> list;
    list.reserve(sockets.size());
    for (const auto& [socket, events] : sockets) list.push_back({socket, events, 0});
    return list;
}

void NetworkRequestJobCurl::Perform() {
    CURLM* handle = static_cast<CURLM*>(multi);
    int running = 0;
    // The sockets ready now, each handed to curl with what it is ready for;
    // a look that does not wait.
    std::vector<pollfd> ready = WatchedSockets();
    if (!ready.empty() && ::poll(ready.data(), nfds_t(ready.size()), 0) > 0) {
        for (const pollfd& socket : ready) {
            int mask = 0;
            // A hang-up counts as readable, so curl reads up to the end and sees the close itself.
            if (socket.revents & (POLLIN | POLLHUP)) mask |= CURL_CSELECT_IN;
            if (socket.revents & POLLOUT) mask |= CURL_CSELECT_OUT;
            if (socket.revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
            if (mask) curl_multi_socket_action(handle, socket.fd, mask, &running);
        }
    }
    // Then curl's timers: transfers just added, time-outs, work it put off.
    curl_multi_socket_action(handle, CURL_SOCKET_TIMEOUT, 0, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        NetworkRequest* request = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
        if (!request) continue;
        // Copied now: the message dies when OnRequestFinished removes the easy handle.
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

// Finished transfers make room first, then a queued request may take it, and the watch comes last
// so that it covers the sockets and timer as they now stand.
void NetworkRequestJobCurl::Step() {
    if (multi) Perform();
    NetworkRequestJob::Step();
    WatchTransfers();
}

void NetworkRequestJobCurl::WatchTransfers() {
    watched = false;
    // 12 added, 3 finished and 8 in flight leave 1 queued.
    const int32_t queued = addedCount - finishedCount - inFlightCount;
    long timeoutMs = -1;
    if (!multi || inFlightCount <= 0 || queued > 0 || IsStopRequested() ||
        curl_multi_timeout(static_cast<CURLM*>(multi), &timeoutMs) != CURLM_OK || timeoutMs == 0) {
        // Nothing in flight, or the next frame has work for curl anyway.
        if (watch) watch->Disarm();
        return;
    }
    std::vector<pollfd> watching = WatchedSockets();
    // A negative time means curl has no timer set. The cap of one day, 86400000 ms, keeps the
    // value within int.
    int wait = timeoutMs < 0 ? -1 : int(std::min(timeoutMs, 24L * 3600 * 1000));
    // With no sockets, no timer gives 100, 500 gives 100 and 30 stays 30.
    if (watching.empty()) wait = wait < 0 ? kNoSocketWaitMs : std::min(wait, kNoSocketWaitMs);
    if (!watch) watch = std::make_unique<WakeWatch>();
    watched = watch->Arm(std::move(watching), wait);
}

bool NetworkRequestJobCurl::NeedsFrames() {
    // A request queued since the last step, or a watch that has fired (or
    // stands on transfers since abandoned), wants the next frame's step.
    const int32_t queued = addedCount - finishedCount - inFlightCount;
    // With nothing in flight there is no socket to wake the loop, so frames are asked for.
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
