#include "services/AnalyticsManager.h"

#include <cstdio>

#include "engine/core/Random.h"

namespace PL {

namespace {
// One per run, shared by every root: opening a project replaces the root.
char g_clientId[AnalyticsManager::kClientIdSize] = {};
bool g_started = false;

uint32_t DrawBelowMax() {
    int32_t r = RandomInt();
    while (r == 2147483647) r = RandomInt();
    return static_cast<uint32_t>(r);
}
} // namespace

uint32_t DrawAnalyticsNumber() {
    const uint32_t a = DrawBelowMax();
    const uint32_t b = DrawBelowMax();
    const uint32_t c = DrawBelowMax();
    return a ^ (b << 16) ^ (c << 24);
}

int FormatRandomDigits(char* buffer, size_t size) {
    return std::snprintf(buffer, size, "%010lu", static_cast<unsigned long>(DrawAnalyticsNumber()));
}

void AnalyticsManager::Init() { m_startTag[0] = '\0'; }

void AnalyticsManager::Start(const char* clientId) {
    SetClientId(clientId);
    FormatRandomDigits(m_startTag, sizeof(m_startTag));
    g_started = true;
}

void AnalyticsManager::SetClientId(const char* clientId) {
    std::snprintf(g_clientId, sizeof(g_clientId), "%s", clientId ? clientId : "");
}

const char* AnalyticsManager::GetClientId() { return g_clientId; }
bool AnalyticsManager::IsStarted() { return g_started; }

void AnalyticsManager::ResetProcessState() {
    g_clientId[0] = '\0';
    g_started = false;
}

void AnalyticsManager::SendEvent(const char* name, bool queued) {
    if (!g_started || !name) return;
    m_sent.push_back({name, 0, false, queued});
}

void AnalyticsManager::SendEventValues(const char* name, int32_t value, bool queued) {
    if (!g_started || !name) return;
    m_sent.push_back({name, value, true, queued});
}

} // namespace PL
