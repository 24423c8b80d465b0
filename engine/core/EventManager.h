#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Handle.h"

namespace PL {

// Delivers events to the receivers subscribed under the event's type, in
// ascending receiver id; events are sent at once or queued for the frame.
class EventManager : public Object {
public:
    class EventReceiver : public Object {
    public:
        virtual int64_t GetEventType() const = 0;
        virtual void OnEvent(const Handle<Event>& event) = 0;
    };
    // Receivers of one type keyed by their id compared unsigned.
    using ReceiverSet = std::map<uint64_t, Handle<EventReceiver>>;

    void AddReceiver(const Handle<EventReceiver>& receiver);
    void RemoveReceiver(const Handle<EventReceiver>& receiver);
    void QueueEvent(const Handle<Event>& event);
    void SendEvent(const Handle<Event>& event);
    void ProcessEvents();

    // Null when nobody ever subscribed under the type.
    const ReceiverSet* FindReceivers(int64_t type) const;
    size_t GetTypeCount() const { return m_subscriptions.size(); }
    size_t GetQueueLength() const { return m_queue.size(); }

private:
    std::map<int64_t, ReceiverSet> m_subscriptions;
    std::vector<Handle<Event>> m_queue;
};

} // namespace PL
