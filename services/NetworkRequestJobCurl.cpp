#include "services/NetworkManager.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "services/OnlineServiceSettings.h"

namespace PL {

namespace {

long Seconds(double value) { return std::max(1L, static_cast<long>(std::ceil(value))); }

} // namespace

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
}

const char* NetworkRequestJobCurl::DescribeTransferError(int code) const {
    return curl_easy_strerror(static_cast<CURLcode>(code));
}

Handle<NetworkRequestJob> CreateCurlRequestJob(int32_t pool) {
    return Handle<NetworkRequestJob>(NewObject<NetworkRequestJobCurl>(pool));
}

} // namespace PL
