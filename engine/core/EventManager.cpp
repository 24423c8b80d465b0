#include "engine/core/EventManager.h"

#include "engine/core/Log.h"

namespace PL {

void EventManager::AddReceiver(const Handle<EventReceiver>& receiver) {
    // Delivering to an invalid handle would call through null.
    PL_WARN_ASSERT(receiver.IsValid(), "AddReceiver: receiver handle is not valid");
    if (!receiver.IsValid()) return;
    ReceiverSet& set = m_subscriptions[receiver->GetEventType()];
    // Ids only grow, so a new receiver almost always goes last: the hint
    // makes that insert constant time.
    set.try_emplace(set.end(), static_cast<uint64_t>(receiver.GetId()), receiver);
}

void EventManager::RemoveReceiver(const Handle<EventReceiver>& receiver) {
    if (!receiver.IsValid()) return;
    const int64_t type = receiver->GetEventType();
    if (type == 0) return;
    m_subscriptions[type].erase(static_cast<uint64_t>(receiver.GetId()));
}

void EventManager::QueueEvent(const Handle<Event>& event) {
    ScopedLock lock;
    m_queue.push_back(event);
}

void EventManager::SendEvent(const Handle<Event>& event) {
    if (!event.IsValid()) return;
    auto it = m_subscriptions.find(event->GetType());
    if (it == m_subscriptions.end()) return;
    // A copy, so receivers may subscribe or unsubscribe while it is walked.
    const ReceiverSet receivers = it->second;
    for (const auto& entry : receivers) {
        Handle<EventReceiver> receiver = entry.second;
        Handle<Event> keep = event;
        if (receiver.IsValid()) receiver->OnEvent(keep);
    }
}

void EventManager::ProcessEvents() {
    ScopedLock lock;
    // The length is read again each time: events queued by receivers go out
    // in this same pass.
    for (size_t i = 0; i < m_queue.size(); ++i) {
        Handle<Event> event = m_queue[i];
        SendEvent(event);
    }
    while (!m_queue.empty()) m_queue.pop_back();
}

const EventManager::ReceiverSet* EventManager::FindReceivers(int64_t type) const {
    auto it = m_subscriptions.find(type);
    return it == m_subscriptions.end() ? nullptr : &it->second;
}

} // namespace PL
