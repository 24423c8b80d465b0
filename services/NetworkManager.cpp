/*
 * Queues web requests and reports completions as events, apart from any transport, which a derived
 * job supplies through StartRequest and ReleaseRequest. SendRequest adds a record to the job and
 * puts the job on the job manager; steps start queued records; the transport calls
 * OnRequestFinished, whose callback queues an event with the id. The reply stays in the record
 * until FreeRequest wipes it. Added minus finished minus in flight is the number still queued, so
 * a path that ends a request has to keep those three counts in step.
 */
#include "services/NetworkManager.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <string>

#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/core/JobManager.h"
#include "engine/core/Platform.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "services/OnlineServiceSettings.h"

namespace PL {

namespace {

NetworkRequestJob::FreeHook g_freeHook = nullptr;
NetworkManager::JobFactory g_jobFactory = nullptr;

// Zeroes the characters in place, so other holders of the same text object would see the zeros
// too. A plain memset before a free could be dropped by the optimiser.
void Wipe(const Handle<StringObject>& text) {
    if (!text.IsValid() || text->Str().empty()) return;
    // The text object is never const; only its accessor is.
    explicit_bzero(const_cast<char*>(text->Str().data()), text->Str().size());
}

bool IsCleanHeaderText(const std::string& text) {
    // The length 3 makes the NUL part of the set; built from the literal alone, the string would
    // end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

} // namespace

// Method, scheme, host and path only: a query may carry ids.
std::string DescribeRequestForLog(const NetworkRequest& request) {
    std::string url = request.url.IsValid() ? request.url->Str() : std::string();
    url = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        // With the scheme mark at 5 and the @ at 11, the erase takes 4 characters from index 8 on,
        // the user part and its @. An @ past the first slash belongs to the path and stays.
        const size_t at = url.find('@', scheme + 3);
        const size_t slash = url.find('/', scheme + 3);
        if (at != std::string::npos && (slash == std::string::npos || at < slash))
            url.erase(scheme + 3, at - scheme - 2);
    }
    return std::string(request.body.IsValid() ? "POST " : "GET ") + url;
}

// ---- the queue ---------------------------------------------------------------

NetworkRequestJob::~NetworkRequestJob() {
    // The derived part is already destroyed here, so ReleaseRequest resolves to the empty base
    // version. Transport handles have to be released by an earlier Shutdown, after which the slots
    // are empty and this loop does nothing.
    for (auto& slot : requests)
        FreeRecord(slot);
}

void NetworkRequestJob::Init() {
    Job::Init();
    addedCount = 0;
    inFlightCount = 0;
    finishedCount = 0;
    maxInFlight = kMaxInFlight;
    nextToStart = 0;
}

void NetworkRequestJob::Shutdown() {
    for (auto& slot : requests)
        FreeRecord(slot);
}

void NetworkRequestJob::SetFreeHook(FreeHook hook) { g_freeHook = hook; }

// The checks run before the record exists, so a refusal leaves list and counts as they were. If
// the transport fails at once, the callback runs before the id is returned, and OnRequestFinished
// takes the lock again on the same thread.
int32_t NetworkRequestJob::AddRequest(const Handle<StringObject>& url, const std::vector<Handle<StringObject>>& headers,
                                      const Handle<StringObject>& body, NetworkCallback callback, void* context,
                                      bool startNow, NetworkTimeout timeout) {
    ScopedLock lock;
    if (!url.IsValid() || url->Str().empty()) {
        PL_LOG("Network: a request without an address is not sent");
        return -1;
    }
    for (size_t i = 0; i < headers.size(); ++i) {
        const std::string text = headers[i].IsValid() ? headers[i]->Str() : std::string();
        if (IsCleanHeaderText(text)) continue;
        // Clearing the low bit gives the name of the pair: a bad value at entry 3 is reported by
        // the name at 2, and the value itself is not logged.
        const size_t nameIndex = i & ~size_t(1);
        std::string name = headers[nameIndex].IsValid() ? headers[nameIndex]->Str() : std::string();
        name = name.substr(0, name.find_first_of(std::string("\r\n\0", 3)));
        PL_LOG("Network: header \"%s\" holds a line break or NUL; the request is not sent", name.c_str());
        return -1;
    }
    auto record = std::make_unique<NetworkRequest>();
    record->url = url;
    record->callback = callback;
    record->startNow = startNow ? 1 : 0;
    record->context = context;
    // Own copies of the header texts: they are wiped when the request goes.
    record->headers.reserve(headers.size());
    for (const Handle<StringObject>& text : headers)
        record->headers.push_back(
            StringObject::CreateFromString(GetPool(), text.IsValid() ? text->Str() : std::string()));
    // The body is shared, not copied, so the caller must leave it unchanged while the request
    // lives; FreeRecord looks at its reference count for the same reason.
    record->body = body;
    record->timeout = timeout;
    const int32_t id = static_cast<int32_t>(requests.size());
    record->id = id;
    requests.push_back(std::move(record));
    ++addedCount;
    // startNow goes past the limit: with 10 in flight it makes 11, and queued requests then wait
    // until fewer than 10 remain.
    if (startNow || inFlightCount < maxInFlight) Start(*requests.back());
    return id;
}

int32_t NetworkRequestJob::AddRequest(const Handle<StringObject>& url, NetworkCallback callback, void* context) {
    return AddRequest(url, {}, Handle<StringObject>(), callback, context, false);
}

void NetworkRequestJob::Start(NetworkRequest& request) {
    if (request.started) return;
    // Flag and count are set before the transport is called, because a failing StartRequest
    // reaches OnRequestFinished at once and that takes the count down again.
    request.started = 1;
    ++inFlightCount;
    StartRequest(request);
}

void NetworkRequestJob::StartNextQueued() {
    if (inFlightCount >= maxInFlight) return;
    // The index moves only past slots that are freed or started; neither can become queued again,
    // so they need no second look.
    while (nextToStart < requests.size()) {
        std::unique_ptr<NetworkRequest>& slot = requests[nextToStart];
        if (slot && !slot->started) {
            Start(*slot);
            return;
        }
        ++nextToStart;
    }
}

void NetworkRequestJob::Step() { StartNextQueued(); }

bool NetworkRequestJob::IsDone() { return IsStopRequested() || finishedCount >= addedCount; }

float NetworkRequestJob::GetProgress() {
    if (addedCount == 0) return 1.0f;
    return static_cast<float>(finishedCount) / static_cast<float>(addedCount);
}

// Called when a transfer ends, well or badly. A second call for the same id changes nothing, so
// the counts move once per request. The transport's handles are released before the callback, and
// nothing touches the record after it.
void NetworkRequestJob::OnRequestFinished(int32_t id) {
    ScopedLock lock;
    if (id < 0 || static_cast<size_t>(id) >= requests.size() || !requests[static_cast<size_t>(id)]) return;
    NetworkRequest& request = *requests[static_cast<size_t>(id)];
    if (request.done) return;
    request.done = 1;
    --inFlightCount;
    ++finishedCount;
    ReleaseRequest(request);
    if (request.transferError != 0 || request.responseCode >= 400 || request.responseCode == 0) {
        PL_LOG("Network: %s ended with status %ld, transfer error %d (%s)", DescribeRequestForLog(request).c_str(),
               request.responseCode, request.transferError,
               request.transferError ? DescribeTransferError(request.transferError) : "none");
    }
    if (request.callback) {
        const bool empty = request.response.empty();
        // The callback may free the request: hand it what it needs first.
        request.callback(id, empty ? nullptr : request.response.data(), empty ? 0 : request.response.size(),
                         request.context);
    }
}

void NetworkRequestJob::ReleaseRequest(NetworkRequest&) {}

const char* NetworkRequestJob::DescribeTransferError(int) const { return "transfer failed"; }

// Ends a record in whichever state it is. In flight, it leaves that count and becomes finished;
// never started, it only becomes finished; already done, the counts stay. Without this IsDone
// would wait for requests that no longer exist.
void NetworkRequestJob::FreeRecord(std::unique_ptr<NetworkRequest>& slot) {
    if (!slot) return;
    std::unique_ptr<NetworkRequest> record = std::move(slot);
    if (record->started && !record->done) {
        // Abandoned in flight: it counts as finished, without a callback.
        record->done = 1;
        --inFlightCount;
        ++finishedCount;
    }
    // The transport lets go before the wipe, as it may still be reading the body from this memory.
    ReleaseRequest(*record);
    // A body nobody else holds is wiped; a shared one is the caller's.
    if (record->body.IsValid() && record->body->GetRefCount() == 1) Wipe(record->body);
    for (size_t i = 1; i < record->headers.size(); i += 2)
        Wipe(record->headers[i]);
    if (!record->response.empty()) explicit_bzero(record->response.data(), record->response.size());
    if (!record->started) ++finishedCount; // never started: nothing left to wait for
    if (g_freeHook) g_freeHook(*record);
}

void NetworkRequestJob::FreeRequest(int32_t index) {
    ScopedLock lock;
    if (index < 0 || static_cast<size_t>(index) >= requests.size()) return;
    FreeRecord(requests[static_cast<size_t>(index)]);
}

// Records stay in the list with their ids, and only their work ends. Marking a queued one started
// keeps FreeRecord from counting it finished a second time.
void NetworkRequestJob::AbandonAll() {
    for (auto& slot : requests) {
        if (!slot || slot->done) continue;
        slot->callback = nullptr;
        if (slot->started) {
            ReleaseRequest(*slot);
            --inFlightCount;
        } else {
            slot->started = 1;
        }
        slot->done = 1;
        ++finishedCount;
    }
    nextToStart = requests.size();
}

// Unknown and freed ids report done, so a caller polling one does not wait for ever.
bool NetworkRequestJob::IsRequestDone(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= requests.size() || !requests[static_cast<size_t>(index)])
        return true;
    return requests[static_cast<size_t>(index)]->done != 0;
}

const NetworkRequest* NetworkRequestJob::GetRequest(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= requests.size()) return nullptr;
    return requests[static_cast<size_t>(index)].get();
}

void NetworkRequestJob::GetResponse(int32_t index, const uint8_t** outData, size_t* outSize) const {
    if (!outData || !outSize) return;
    const NetworkRequest* request = GetRequest(index);
    const bool has = request && !request->response.empty();
    *outData = has ? request->response.data() : nullptr;
    *outSize = has ? request->response.size() : 0;
}

std::vector<std::string> NetworkHeaderLines(const std::vector<Handle<StringObject>>& headers) {
    std::vector<std::string> lines;
    const size_t n = headers.size();
    for (size_t k = 0; k < n; k += 2) {
        std::string line = headers[k].IsValid() ? headers[k]->Str() : std::string();
        // The test is on the whole list: a lone X gives the line X, while A, 1, B gives A: 1 and
        // then B with a colon and no value.
        if (n >= 2) line += ": ";
        if (k + 1 < n && headers[k + 1].IsValid()) line += headers[k + 1]->Str();
        lines.push_back(std::move(line));
    }
    return lines;
}

void NetworkRequestJob::Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// ---- the manager -------------------------------------------------------------

void NetworkManager::Init() {
    // The transport is installed with the services; without one nothing is sent.
    if (g_jobFactory) job = g_jobFactory(GetPool());
}

void NetworkManager::SetJobFactory(JobFactory factory) { g_jobFactory = factory; }

// Abandoning clears the callbacks, whose context is a raw pointer to this manager. The job may
// still be held elsewhere, and the stop makes its IsDone true.
void NetworkManager::Shutdown() {
    if (!job.IsValid()) return;
    job->RequestStop();
    job->AbandonAll();
}

// Passes on the id alone: the reply stays in the record, and the client fetches it by id when the
// event arrives.
void NetworkManager::OnCompleted(int32_t id, const uint8_t*, size_t, void* context) {
    auto* manager = static_cast<NetworkManager*>(context);
    if (!manager) return;
    Handle<AppRoot> root = GetAppRoot(manager->GetPool());
    if (!root.IsValid() || !root->eventManager.IsValid()) return;
    Handle<NetworkRequestCompletedEvent> event = NewObject<NetworkRequestCompletedEvent>(manager->GetPool());
    event->requestId = id;
    root->eventManager->QueueEvent(Handle<Event>(event));
    // The event is handled by the next tick: a resting main loop takes it now.
    CallWakeHook();
}

int32_t NetworkManager::SendRequest(const Handle<StringObject>& url, const std::vector<Handle<StringObject>>& headers,
                                    const Handle<StringObject>& body, NetworkTimeout timeout) {
    if (!job.IsValid()) return -1;
    const int32_t id = job->AddRequest(url, headers, body, &NetworkManager::OnCompleted, this, false, timeout);
    if (id < 0) return id;
    // A job that ran dry may no longer be running, so a new request has to put it back; a running
    // one is not added again.
    if (!job->IsRunning()) {
        Handle<AppRoot> root = GetAppRoot(GetPool());
        if (root.IsValid() && root->jobManager.IsValid()) root->jobManager->AddJobHandle(job);
    }
    return id;
}

int32_t NetworkManager::SendRequestBlocking(const Handle<StringObject>& url,
                                            const std::vector<Handle<StringObject>>& headers,
                                            const Handle<StringObject>& body) {
    if (!job.IsValid()) return -1;
    const int32_t id = job->AddRequest(url, headers, body, &NetworkManager::OnCompleted, this, true);
    if (id < 0) return id;
    Handle<NetworkRequestJob> keep = job;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(GetOnlineServiceSettings().blockingWait);
    // Waits for the whole job, not just this request, so older ones lengthen the wait. The second
    // check skips the 5 ms pause once all are finished.
    while (!(keep->GetFinishedCount() >= keep->GetAddedCount()) && std::chrono::steady_clock::now() < deadline) {
        keep->Step();
        if (keep->GetFinishedCount() < keep->GetAddedCount()) keep->Wait(5);
    }
    if (keep->GetFinishedCount() < keep->GetAddedCount() && !keep->IsRunning()) {
        // Still running after the wait: later frames carry it on.
        Handle<AppRoot> root = GetAppRoot(GetPool());
        if (root.IsValid() && root->jobManager.IsValid()) root->jobManager->AddJobHandle(keep);
    }
    return id;
}

bool NetworkManager::IsRequestDone(int32_t id) const { return !job.IsValid() || job->IsRequestDone(id); }

const uint8_t* NetworkManager::GetResponseData(int32_t id) const {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (job.IsValid()) job->GetResponse(id, &data, &size);
    return data;
}

size_t NetworkManager::GetResponseSize(int32_t id) const {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (job.IsValid()) job->GetResponse(id, &data, &size);
    return size;
}

long NetworkManager::GetResponseCode(int32_t id) const {
    const NetworkRequest* request = job.IsValid() ? job->GetRequest(id) : nullptr;
    return request ? request->responseCode : 0;
}

int NetworkManager::GetTransferError(int32_t id) const {
    const NetworkRequest* request = job.IsValid() ? job->GetRequest(id) : nullptr;
    return request ? request->transferError : 0;
}

void NetworkManager::FreeRequest(int32_t id) {
    if (job.IsValid()) job->FreeRequest(id);
}

Handle<StringObject> NetworkManager::FormEncode(const char* text) {
    return StringObject::CreateFromString(GetPool(), FormEncodeText(text ? text : ""));
}

std::string NetworkManager::DescribeTransferError(int code) const {
    return job.IsValid() ? job->DescribeTransferError(code) : "transfer failed";
}

void NetworkManager::PostAssetChanged(const Handle<Asset>& asset) {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root.IsValid() && root->assetDatabase.IsValid()) root->assetDatabase->PostAssetChanged(asset);
}

Handle<StringObject> NetworkManager::UrlEncode(const char* text) {
    return StringObject::CreateFromString(GetPool(), UrlEncodeText(text ? text : ""));
}

namespace {
std::string Encode(const std::string& text, const char* pass, bool spaceAsPlus) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned bytes keep the index into kHex in range: C3 A9 becomes %c3%a9. NUL is tested apart
    // because strchr would match its terminator; it becomes %00.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr(pass, c))) {
            out += static_cast<char>(c);
        } else if (c == ' ' && spaceAsPlus) {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
} // namespace

// For a single value: a b&c becomes a+b%26c, and a literal plus becomes %2b so that it is not read
// as a space.
std::string FormEncodeText(const std::string& text) { return Encode(text, "!'()*-._~", true); }
// For a whole address, whose delimiters must survive: a b&c becomes a%20b&c. A percent sign is
// encoded as well, so text already encoded would be encoded twice.
std::string UrlEncodeText(const std::string& text) { return Encode(text, "!#$&'()*+,-./:;=?_~@", false); }

} // namespace PL
