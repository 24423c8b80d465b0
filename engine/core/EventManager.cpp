/*
 * Keeps a sorted receiver set per event type and delivers events to it, at once through SendEvent
 * or later through ProcessEvents, which passes each queued event to SendEvent. Delivery walks a
 * snapshot of the set, so the sets may change while receivers run. Removed entries stay as dead
 * slots until enough of them gather.
 */
#include "engine/core/EventManager.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace PL {

std::vector<EventManager::ReceiverSet::Entry>::iterator EventManager::ReceiverSet::Position(uint64_t id) {
    // Ids only grow: the newest receiver almost always goes last.
    if (m_entries.empty() || m_entries.back().id < id) return m_entries.end();
    return std::lower_bound(m_entries.begin(), m_entries.end(), id,
                            [](const Entry& entry, uint64_t key) { return entry.id < key; });
}

// A dead slot with the same id is revived in place, which keeps the array sorted with one entry
// per id.
bool EventManager::ReceiverSet::Insert(uint64_t id, const Handle<EventReceiver>& receiver) {
    auto it = Position(id);
    if (it != m_entries.end() && it->id == id) {
        if (it->live) return false;
        it->receiver = receiver;
        it->live = true;
    } else {
        m_entries.insert(it, Entry{id, receiver, true});
    }
    ++m_live;
    return true;
}

bool EventManager::ReceiverSet::Erase(uint64_t id) {
    auto it = Position(id);
    if (it == m_entries.end() || it->id != id || !it->live) return false;
    // Released now: the set may hold the receiver's last handle.
    it->receiver.Reset();
    it->live = false;
    --m_live;
    // With four entries, erasing down to two live keeps the gaps (4 < 4 is false); the next erase
    // leaves one live and squeezes the array.
    if (m_live * 2 < m_entries.size()) {
        std::erase_if(m_entries, [](const Entry& entry) { return !entry.live; });
    }
    return true;
}

std::vector<Handle<EventManager::EventReceiver>> EventManager::ReceiverSet::Receivers() const {
    std::vector<Handle<EventReceiver>> out;
    out.reserve(m_live);
    for (const Entry& entry : m_entries)
        if (entry.live) out.push_back(entry.receiver);
    return out;
}

void EventManager::AddReceiver(const Handle<EventReceiver>& receiver) {
    // Delivering to an invalid handle would call through null.
    PL_WARN_ASSERT(receiver.IsValid(), "AddReceiver: receiver handle is not valid");
    if (!receiver.IsValid()) return;
    m_subscriptions[receiver->GetEventType()].Insert(static_cast<uint64_t>(receiver.GetId()), receiver);
}

void EventManager::RemoveReceiver(const Handle<EventReceiver>& receiver) {
    if (!receiver.IsValid()) return;
    // The type is asked for again here, so a receiver must report the type it was added under or
    // its entry is not found.
    const int64_t type = receiver->GetEventType();
    if (type == 0) return;
    m_subscriptions[type].Erase(static_cast<uint64_t>(receiver.GetId()));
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
    const std::vector<Handle<EventReceiver>> receivers = it->second.Receivers();
    for (const Handle<EventReceiver>& entry : receivers) {
        Handle<EventReceiver> receiver = entry;
        Handle<Event> keep = event;
        if (receiver.IsValid()) receiver->OnEvent(keep);
    }
}

void EventManager::ProcessEvents() {
    // Held while receivers run, so one that calls QueueEvent from OnEvent takes the lock again on
    // the same thread.
    ScopedLock lock;
    // The length is read again each time: events queued by receivers go out
    // in this same pass.
    for (size_t i = 0; i < m_queue.size(); ++i) {
        // A copy of the handle, because a receiver that queues an event can make m_queue
        // reallocate.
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
