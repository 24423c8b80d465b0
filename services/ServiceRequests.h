#pragma once
// Steps every service of the root shares: finding the network manager,
// (un)registering for completed requests, and id bookkeeping.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/core/StringObject.h"
#include "services/NetworkManager.h"

namespace PL {

inline Handle<NetworkManager> NetworkOf(int32_t pool) {
    if (!HasAppRoot(pool)) return Handle<NetworkManager>();
    return GetAppRoot(pool)->networkManager;
}

inline bool RegisterWithRoot(EventManager::EventReceiver* receiver) {
    Handle<AppRoot> root = GetAppRoot(receiver->GetPool());
    if (!root.IsValid() || !root->eventManager.IsValid()) return false;
    root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(receiver));
    return true;
}

// Leaves a root that is still there; a root being torn down drops its receivers itself.
inline void UnregisterFromRoot(EventManager::EventReceiver* receiver) {
    if (!HasAppRoot(receiver->GetPool())) return;
    Handle<AppRoot> root = GetAppRoot(receiver->GetPool());
    if (root->eventManager.IsValid())
        root->eventManager->RemoveReceiver(Handle<EventManager::EventReceiver>(receiver));
}

inline bool ContainsId(const std::vector<int32_t>& list, int32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

inline void RemoveId(std::vector<int32_t>& list, int32_t id) {
    auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) list.erase(it);
}

// The request id of a completed-request event of that type, else -1.
inline int32_t CompletedRequestId(const Handle<Event>& event, int64_t type) {
    if (!event.IsValid() || event->GetType() != type) return -1;
    return static_cast<NetworkRequestCompletedEvent*>(event.Get())->requestId;
}

// Why a finished request brought no usable reply: the transport's words for
// a transfer error, or "HTTP n" (with the service's own words when its error
// reply has some) for a status outside 2xx; empty for a delivered reply.
std::string UndeliveredReason(const NetworkManager& network, int32_t id);

// A chat-completions request body: the model, top_p when given (>= 0), and
// the system and user messages, written as JSON.
std::string BuildChatBody(const char* system, const std::string& user, double topP = -1.0);

// The chat service's address and headers for a key: empty when the service's
// address or that key is not set.
struct ChatEndpoint {
    Handle<StringObject> url;
    std::vector<Handle<StringObject>> headers;
};
ChatEndpoint MakeChatEndpoint(int32_t pool, const std::string& key);

} // namespace PL
