#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace PL {

// Service of the editor root for usage statistics, sent only when the
// project allows them (the command layer checks). This form records what it
// is given and sends nothing; it reads no host and no key.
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

    const std::vector<SentEvent>& GetSentEvents() const { return m_sent; }
    const char* GetStartTag() const { return m_startTag; }

private:
    std::vector<SentEvent> m_sent;
    char m_startTag[11] = {};
};

// Three draws of the C library's generator, each drawn again while it is
// 2147483647, folded into 32 bits: a ^ b << 16 ^ c << 24.
uint32_t DrawAnalyticsNumber();
// One such number as ten digits with leading zeros; snprintf's result.
int FormatRandomDigits(char* buffer, size_t size);

} // namespace PL
