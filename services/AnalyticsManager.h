#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

// Sends one usage event per request to the statistics collector of the
// settings (none set up: nothing leaves the machine) and drops the replies.
class AnalyticsLoader : public EventManager::EventReceiver {
public:
    static constexpr const char* kMeasurementId = "X-QT7VH2KC9D";

    void Init() override;
    void Shutdown() override;
    int64_t GetEventType() const override;
    void OnEvent(const Handle<Event>& event) override;

    void SetIds(const char* clientId, const char* startTag);
    void SendEvent(const char* name, bool asynchronous);
    void SendEventWithValue(const char* name, int32_t value, bool asynchronous);
    bool IsHandled(int32_t id) const;
    void Detach();

    // The collect address for an event, built part by part; empty when the
    // collector is not set up or the ids are not set.
    std::string BuildAddress(const char* name, const int32_t* value) const;
    const std::vector<Handle<StringObject>>& GetHeaders() const { return headers; }

private:
    void Send(const char* name, const int32_t* value, bool asynchronous);

    Handle<StringObject> measurementId;
    Handle<StringObject> clientIdText;
    Handle<StringObject> startTag;
    std::vector<int32_t> pending;
    std::vector<int32_t> handled;
    Handle<StringObject> url; // the collector's base address
    std::vector<Handle<StringObject>> headers;
    bool registered = false;
};

// Service of the editor root for usage statistics, sent only when the
// project allows them (the command layer checks). The client id, the start
// tag and the started flag belong to the process: opening a project makes a
// new root, and its manager carries on with them.
class AnalyticsManager : public Object {
public:
    static constexpr size_t kClientIdSize = 22; // 21 characters and the NUL

    struct SentEvent {
        std::string name;
        int32_t value;
        bool hasValue;
        bool queued; // false: the caller waits until it went out
    };

    void Init() override;
    void Shutdown() override;

    // Keeps the client id (cut to fit), makes the start tag and starts the
    // statistics for the rest of the run, whichever root asks.
    void Start(const char* clientId);
    // Keeps the client id without starting.
    static void SetClientId(const char* clientId);
    static const char* GetClientId();
    static bool IsStarted();
    // Forgets the client id and the start (a fresh run, for tests).
    static void ResetProcessState();

    // Dropped before Start.
    void SendEvent(const char* name, bool queued);
    void SendEventValues(const char* name, int32_t value, bool queued);

    // What this manager handed on to its loader.
    const std::vector<SentEvent>& GetSentEvents() const { return m_sent; }
    const char* GetStartTag() const;
    Handle<AnalyticsLoader> GetLoader() const { return m_loader; }

private:
    Handle<AnalyticsLoader> m_loader;
    std::vector<SentEvent> m_sent;
};

// Three draws of the C library's generator, each drawn again while it is
// 2147483647, folded into 32 bits: a ^ b << 16 ^ c << 24.
uint32_t DrawAnalyticsNumber();
// One such number as ten digits with leading zeros; snprintf's result.
int FormatRandomDigits(char* buffer, size_t size);
// Ten digits, a dot, ten digits: the only client id form that is sent.
bool IsAnalyticsClientId(const char* text);

} // namespace PL
