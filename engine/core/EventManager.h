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
    // Receivers of one type in ascending id, compared unsigned. An array,
    // not a tree: a scene load subscribes one receiver per image, with ids
    // that only grow, so adding is an append. Removing leaves a gap that is
    // squeezed out once gaps are half the array, so dropping them all stays
    // linear.
    class ReceiverSet {
    public:
        size_t size() const { return m_live; }
        bool empty() const { return m_live == 0; }
        // False, keeping the one there, when the id is in already.
        bool Insert(uint64_t id, const Handle<EventReceiver>& receiver);
        // False when the id is not in.
        bool Erase(uint64_t id);
        // The receivers in ascending id.
        std::vector<Handle<EventReceiver>> Receivers() const;

    private:
        struct Entry {
            uint64_t id;
            Handle<EventReceiver> receiver;
            bool live;
        };
        std::vector<Entry>::iterator Position(uint64_t id);

        std::vector<Entry> m_entries;
        size_t m_live = 0;
    };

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
