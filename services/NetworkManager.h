#pragma once
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/FourCC.h"
#include "engine/core/Handle.h"
#include "engine/core/Job.h"
#include "engine/core/StringObject.h"

namespace PL {

class Asset;
class WakeWatch;

// Completion of one request: (id, reply bytes or null, byte count, context).
using NetworkCallback = void (*)(int32_t id, const uint8_t* data, size_t size, void* context);

// Which total time-out a transfer gets: the ordinary one, or the longer one
// for generation services that answer slowly.
enum class NetworkTimeout : uint8_t { kNormal = 0, kGeneration = 1 };

// One request, owned by its job from AddRequest to FreeRequest.
struct NetworkRequest {
    Handle<StringObject> url;
    NetworkCallback callback = nullptr;
    std::vector<uint8_t> response; // the reply body, not NUL-terminated
    uint8_t startNow = 0;
    uint8_t done = 0;
    uint8_t started = 0;
    int32_t id = -1;
    void* context = nullptr;
    std::vector<Handle<StringObject>> headers; // name, value, name, value, ...
    Handle<StringObject> body;                 // empty handle: a GET
    NetworkTimeout timeout = NetworkTimeout::kNormal;
    long responseCode = 0;      // HTTP status, 0 when none came
    int transferError = 0;      // 0, or the transport's error code
    uint8_t overflowed = 0;     // stopped past the reply cap
    void* transfer = nullptr;   // the transport's handle while in flight
    void* headerList = nullptr; // the transport's header lines while in flight
};

// The request queue of a network manager: at most maxInFlight transfers at
// once, queued ones started lowest id first, one per step. Ids are indexes
// into the request list and are never reused.
class NetworkRequestJob : public Job {
public:
    static constexpr int32_t kMaxInFlight = 10;

    ~NetworkRequestJob() override;
    void Init() override;
    void Shutdown() override;
    void Step() override;
    bool IsDone() override;
    float GetProgress() override;

    // -1 with nothing queued when a header name or value holds CR, LF or NUL,
    // or when the address is missing.
    int32_t AddRequest(const Handle<StringObject>& url, const std::vector<Handle<StringObject>>& headers,
                       const Handle<StringObject>& body, NetworkCallback callback, void* context, bool startNow,
                       NetworkTimeout timeout = NetworkTimeout::kNormal);
    int32_t AddRequest(const Handle<StringObject>& url, NetworkCallback callback, void* context);
    // Body and header values are zeroed before they are freed. A request still
    // in flight is abandoned without a callback. Safe twice and from a callback.
    void FreeRequest(int32_t index);
    bool IsRequestDone(int32_t index) const;
    void GetResponse(int32_t index, const uint8_t** outData, size_t* outSize) const;
    const NetworkRequest* GetRequest(int32_t index) const;
    // Sleeps until a transfer has something to do, at most this long.
    virtual void Wait(int milliseconds);
    // Ends every unfinished request without a callback (a manager shutting down).
    void AbandonAll();
    // The transport's words for a transfer error, for the log and alerts.
    virtual const char* DescribeTransferError(int code) const;

    int32_t GetAddedCount() const { return addedCount; }
    int32_t GetInFlightCount() const { return inFlightCount; }
    int32_t GetFinishedCount() const { return finishedCount; }

    // Test hooks: called with a request just before its record is freed
    // (after the wipe), and the largest reply buffer any request has held.
    using FreeHook = void (*)(const NetworkRequest& request);
    static void SetFreeHook(FreeHook hook);
    size_t GetLargestReplyHeld() const { return largestReply; }

protected:
    virtual void StartRequest(NetworkRequest& request) = 0;
    virtual void OnRequestFinished(int32_t id);
    virtual void ReleaseRequest(NetworkRequest& request);
    // Starts the lowest-id queued request when there is room; at most one.
    void StartNextQueued();
    void Start(NetworkRequest& request);
    void FreeRecord(std::unique_ptr<NetworkRequest>& slot);

    std::vector<std::unique_ptr<NetworkRequest>> requests;
    int32_t addedCount = 0;
    int32_t inFlightCount = 0;
    int32_t finishedCount = 0;
    int32_t maxInFlight = kMaxInFlight;
    size_t nextToStart = 0; // no queued request below this index
    size_t largestReply = 0;
};

// The libcurl form: one multi handle, stepped without blocking through curl's
// socket interface, which names every socket a transfer uses. Between steps
// a thread watches those sockets and wakes the main loop when one is ready
// or curl's timer falls due, so the editor may rest meanwhile.
class NetworkRequestJobCurl : public NetworkRequestJob {
public:
    NetworkRequestJobCurl();
    ~NetworkRequestJobCurl() override;
    void Init() override;
    void Shutdown() override;
    void Step() override;
    void Wait(int milliseconds) override;
    // False while every transfer in flight is watched and nothing is queued.
    bool NeedsFrames() override;

protected:
    void StartRequest(NetworkRequest& request) override;
    void ReleaseRequest(NetworkRequest& request) override;
    const char* DescribeTransferError(int code) const override;

private:
    friend size_t CurlWriteCallback(char* data, size_t size, size_t count, void* user);
    friend int CurlSocketCallback(void* easy, int socket, int what, void* user, void* socketData);
    // One non-blocking pass of the transfers, then every finished one ended.
    void Perform();
    // After a step: the sockets and timer to watch until the next one.
    void WatchTransfers();
    // The sockets curl uses, with what it waits for on each.
    std::vector<pollfd> WatchedSockets() const;
    void* multi = nullptr;
    std::map<int, short> sockets; // as curl's socket callback names them
    std::unique_ptr<WakeWatch> watch;
    bool watched = false;
};

// Queued on the network manager's root when a request ends.
class NetworkRequestCompletedEvent : public Event {
public:
    static constexpr uint32_t kType = FourCC("NETE");
    int64_t GetType() const override { return EventTypeOf(kType); }
    int32_t requestId = -1;
};

// Every web request of the editor goes through here; the play root shares
// the editor root's manager. Clients wait for the 'NETE' event with their id,
// read the reply, then free the request.
class NetworkManager : public Object {
public:
    // Makes the request job of each new manager; the online services install
    // the libcurl one, so readers and tests can link without the transport.
    using JobFactory = Handle<NetworkRequestJob> (*)(int32_t pool);
    static void SetJobFactory(JobFactory factory);

    void Init() override;
    void Shutdown() override;

    int32_t SendRequest(const Handle<StringObject>& url, const std::vector<Handle<StringObject>>& headers,
                        const Handle<StringObject>& body, NetworkTimeout timeout = NetworkTimeout::kNormal);
    // Steps the job until it holds nothing unfinished, or until the blocking
    // wait of the settings has passed; what still runs carries on in later frames.
    int32_t SendRequestBlocking(const Handle<StringObject>& url, const std::vector<Handle<StringObject>>& headers,
                                const Handle<StringObject>& body);

    bool IsRequestDone(int32_t id) const;
    const uint8_t* GetResponseData(int32_t id) const;
    size_t GetResponseSize(int32_t id) const;
    long GetResponseCode(int32_t id) const;
    int GetTransferError(int32_t id) const;
    // The transport's words for a GetTransferError code.
    std::string DescribeTransferError(int code) const;
    void FreeRequest(int32_t id);

    Handle<StringObject> FormEncode(const char* text);
    Handle<StringObject> UrlEncode(const char* text);
    // Forwards to the asset database of the manager's root.
    void PostAssetChanged(const Handle<Asset>& asset);

    Handle<NetworkRequestJob> GetJob() const { return job; }

private:
    static void OnCompleted(int32_t id, const uint8_t* data, size_t size, void* context);

    Handle<NetworkRequestJob> job;
};

// "METHOD scheme://host/path" for a log line: no user part, query or headers.
std::string DescribeRequestForLog(const NetworkRequest& request);

// The libcurl request job, in the given pool.
Handle<NetworkRequestJob> CreateCurlRequestJob(int32_t pool);

// The header lines a flat name/value list gives: entry k, then ": " when the
// list has two or more entries, then entry k+1 when there is one.
std::vector<std::string> NetworkHeaderLines(const std::vector<Handle<StringObject>>& headers);

// Byte-wise over UTF-8, lower-case hex. Form: unreserved pass, space is '+'.
// Address: unreserved and the delimiters pass, space is %20.
std::string FormEncodeText(const std::string& text);
std::string UrlEncodeText(const std::string& text);

} // namespace PL
