/*
 * Turns usage events into requests to a statistics collector. The manager drops events until Start
 * has run, notes each accepted one in m_sent and passes it to its loader, which builds the
 * address, sends it through the root's NetworkManager and keeps the request id in pending. The
 * completion event for that id frees the request and moves the id to handled. Client id, start tag
 * and started flag live at file level and outlast a root, so a manager made later copies them into
 * its own loader in Init.
 */
#include "services/AnalyticsManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Random.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"

namespace PL {

namespace {
// One per run, shared by every root: opening a project replaces the root.
char g_clientId[AnalyticsManager::kClientIdSize] = {};
// Ten digits and the NUL. The largest 32-bit number, 4294967295, has ten digits too, so
// FormatRandomDigits always fits.
char g_startTag[11] = {};
bool g_started = false;

uint32_t DrawBelowMax() {
    int32_t r = RandomInt();
    while (r == 2147483647)
        r = RandomInt();
    return static_cast<uint32_t>(r);
}

Handle<NetworkManager> NetworkOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->networkManager : Handle<NetworkManager>();
}
} // namespace

// The draws are separate statements because operands of a single expression could be evaluated in
// any order. Bits shifted past the 32nd are lost. Draws of 1, 2 and 3 give 0x03020001, which
// FormatRandomDigits writes as 0050462721.
uint32_t DrawAnalyticsNumber() {
    const uint32_t a = DrawBelowMax();
    const uint32_t b = DrawBelowMax();
    const uint32_t c = DrawBelowMax();
    return a ^ (b << 16) ^ (c << 24);
}

// Needs 11 bytes for the whole text; a smaller buffer gets a cut one while the result is still 10.
// The cast matches %lu on platforms where uint32_t is not an unsigned long.
int FormatRandomDigits(char* buffer, size_t size) {
    return std::snprintf(buffer, size, "%010lu", static_cast<unsigned long>(DrawAnalyticsNumber()));
}

// The loop stops at the first wrong character, the NUL included, so a short text is not read past
// its end and text[21] is looked at only after 21 good characters.
bool IsAnalyticsClientId(const char* text) {
    if (!text) return false;
    for (int i = 0; i < 21; ++i) {
        const char c = text[i];
        if (i == 10 ? c != '.' : (c < '0' || c > '9')) return false;
    }
    return text[21] == '\0';
}

// ---- the loader ----------------------------------------------------------------

void AnalyticsLoader::Init() {
    const int32_t pool = GetPool();
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    // Without a collector url stays an empty handle, which makes BuildAddress return an empty
    // address and Send stop before any request.
    if (!settings.statisticsCollector.empty()) url = StringObject::CreateFromString(pool, settings.statisticsCollector);
    // A local string, because pairs keeps only its c_str() and reads it in the loop below.
    const std::string origin = settings.statisticsOrigin;
    const char* const pairs[][2] = {
        {"Content-Type", "text/plain;charset=UTF-8"},
        {"sec-fetch-mode", "no-cors"},
        {"sec-fetch-site", "cross-site"},
        {"sec-fetch-dest", "empty"},
        {"pragma", "no-cache"},
        {"cache-control", "no-cache"},
        {"origin", origin.c_str()},
        {"content-length", "0"},
        {"accept-language", "en-US,en;q=0.9"},
        {"accept-encoding", "gzip, deflate, br"},
        {"user-agent", "dummy"},
    };
    // A flat list: each name is followed by its value. Cleared first so that a second Init does
    // not double the entries.
    headers.clear();
    for (const auto& pair : pairs) {
        headers.push_back(StringObject::Create(pool, pair[0]));
        headers.push_back(StringObject::Create(pool, pair[1]));
    }
    Handle<AppRoot> root = GetAppRoot(pool);
    if (root.IsValid() && root->eventManager.IsValid()) {
        root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(this));
        registered = true;
    }
}

// Reached from the manager's Shutdown and from the loader's own. The flag is cleared first, so the
// second call does nothing, and the root is checked because it may already be gone.
void AnalyticsLoader::Detach() {
    if (!registered) return;
    registered = false;
    if (!HasAppRoot(GetPool())) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (root->eventManager.IsValid()) root->eventManager->RemoveReceiver(Handle<EventManager::EventReceiver>(this));
}

void AnalyticsLoader::Shutdown() { Detach(); }

int64_t AnalyticsLoader::GetEventType() const { return EventTypeOf(NetworkRequestCompletedEvent::kType); }

void AnalyticsLoader::OnEvent(const Handle<Event>& event) {
    if (!event.IsValid() || event->GetType() != GetEventType()) return;
    const int32_t id = static_cast<NetworkRequestCompletedEvent*>(event.Get())->requestId;
    auto it = std::find(pending.begin(), pending.end(), id);
    // The completion event reaches every receiver of this type, so ids that this loader did not
    // send must be left alone, not freed.
    if (it == pending.end()) return; // another client's request
    pending.erase(it);
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (network.IsValid()) network->FreeRequest(id); // the reply is not read
    handled.push_back(id);
}

// Copies both texts, so later changes to the process buffers reach this loader only through
// another call. Until the first call the handles are empty and BuildAddress gives no address.
void AnalyticsLoader::SetIds(const char* clientId, const char* tag) {
    measurementId = StringObject::Create(GetPool(), kMeasurementId);
    clientIdText = StringObject::Create(GetPool(), clientId ? clientId : "");
    startTag = StringObject::Create(GetPool(), tag ? tag : "");
}

std::string AnalyticsLoader::BuildAddress(const char* name, const int32_t* value) const {
    if (!url.IsValid() || !measurementId.IsValid() || !clientIdText.IsValid() || !startTag.IsValid() || !name)
        return {};
    // Concatenated, never formatted: nothing in a name or an id is a directive.
    std::string address = url->Str();
    address += "/g/collect?";
    address += "v=2";
    address += "&_dbg=1";
    address += "&tid=" + measurementId->Str();
    address += "&dma=0";
    address += "&cid=" + FormEncodeText(clientIdText->Str());
    address += "&ul=en-us";
    address += "&are=1";
    address += "&_s=1";
    address += "&seg=1";
    address += "&en=" + FormEncodeText(name);
    // Null means no value, so a value of 0 is still reported, as &ep.param1=0.
    if (value) address += "&ep.param1=" + std::to_string(*value);
    address += "&_ee=1";
    return address;
}

void AnalyticsLoader::Send(const char* name, const int32_t* value, bool asynchronous) {
    Handle<NetworkManager> network = NetworkOf(GetPool());
    if (!network.IsValid()) return;
    const std::string address = BuildAddress(name, value);
    if (address.empty()) return;
    Handle<StringObject> target = StringObject::CreateFromString(GetPool(), address);
    Handle<StringObject> body = StringObject::Create(GetPool(), "");
    // Both calls give an id, negative when no request was made; such an id is not put in pending
    // since no completion would remove it.
    const int32_t id = asynchronous ? network->SendRequest(target, headers, body)
                                    : network->SendRequestBlocking(target, headers, body);
    // A blocking send's event is queued too; the request is freed when it comes.
    if (id >= 0) pending.push_back(id);
}

void AnalyticsLoader::SendEvent(const char* name, bool asynchronous) { Send(name, nullptr, asynchronous); }

void AnalyticsLoader::SendEventWithValue(const char* name, int32_t value, bool asynchronous) {
    // The address of the parameter is enough: BuildAddress turns the number into text before Send
    // returns.
    Send(name, &value, asynchronous);
}

bool AnalyticsLoader::IsHandled(int32_t id) const {
    return std::find(handled.begin(), handled.end(), id) != handled.end();
}

// ---- the manager ---------------------------------------------------------------

void AnalyticsManager::Init() {
    m_loader = NewObject<AnalyticsLoader>(GetPool());
    // A root made after the start (a project opened) carries on reporting.
    if (g_started) m_loader->SetIds(g_clientId, g_startTag);
}

// Ends only the delivery of completion events. The loader object and the process-wide state stay,
// so the next root's manager can carry on.
void AnalyticsManager::Shutdown() {
    if (m_loader.IsValid()) m_loader->Detach();
}

// The buffers must be filled before SetIds copies them. Each call draws a new start tag, also when
// the statistics were already started.
void AnalyticsManager::Start(const char* clientId) {
    SetClientId(clientId);
    FormatRandomDigits(g_startTag, sizeof(g_startTag));
    g_started = true;
    if (m_loader.IsValid()) m_loader->SetIds(g_clientId, g_startTag);
}

void AnalyticsManager::SetClientId(const char* clientId) {
    // Passing the id through "%s" keeps a percent sign in it as plain text, and snprintf cuts it
    // to 21 characters with a closing NUL.
    std::snprintf(g_clientId, sizeof(g_clientId), "%s", clientId ? clientId : "");
}

const char* AnalyticsManager::GetClientId() { return g_clientId; }
bool AnalyticsManager::IsStarted() { return g_started; }
const char* AnalyticsManager::GetStartTag() const { return g_startTag; }

// The loader keeps the ids it was given, but the cleared flag makes the manager drop events until
// the next Start.
void AnalyticsManager::ResetProcessState() {
    g_clientId[0] = '\0';
    g_startTag[0] = '\0';
    g_started = false;
}

void AnalyticsManager::SendEvent(const char* name, bool queued) {
    if (!g_started || !name) return;
    // Noted before the loader acts, so an entry says that the event was accepted, not that a
    // request went out.
    m_sent.push_back({name, 0, false, queued});
    if (m_loader.IsValid()) m_loader->SendEvent(name, queued);
}

void AnalyticsManager::SendEventValues(const char* name, int32_t value, bool queued) {
    if (!g_started || !name) return;
    m_sent.push_back({name, value, true, queued});
    if (m_loader.IsValid()) m_loader->SendEventWithValue(name, value, queued);
}

} // namespace PL
