#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/scene/ObjectClock.h"

namespace PL {

class ActionSequence;
class GameObject;

// Who a running sequence belongs to: unique ids of this object and of the
// current object, and the clock the owner runs on.
struct ActionContext {
    uint64_t ownerId = 0;
    uint64_t currentObjectId = 0;
    uint64_t clockId = 0;
};

// Runs action sequences frame by frame, each under its own context. Only
// play roots have one.
class ActionMonitor : public Object {
public:
    struct Entry {
        Handle<ActionSequence> sequence;
        ActionContext context;
    };

    ~ActionMonitor() override;

    // Starts the sequence for the object with a fresh context; while it runs
    // afterwards it joins the running set at the next Update.
    void Run(const Handle<ActionSequence>& sequence, const Handle<GameObject>& object);
    // As Run, in a copy of the context on top of the stack (zeros when empty).
    void RunInCurrentContext(const Handle<ActionSequence>& sequence);
    // As RunInCurrentContext with the copy's owner replaced by the object.
    void RunWithObject(const Handle<ActionSequence>& sequence, const Handle<GameObject>& object);
    // Merges the started, drops the stopped, then advances every running
    // sequence once under its stored context.
    void Update();
    // Queues the entry's key for removal at the next Update.
    void Stop(const Entry& entry);
    // Sets the current object of the top contexts that share the top owner.
    void SetCurrentObject(const Handle<GameObject>& object);

    void PushContext(const ActionContext& context) { m_contexts.push_back(context); }
    void PopContext() {
        if (!m_contexts.empty()) m_contexts.pop_back();
    }
    // Null when the stack is empty.
    const ActionContext* GetTopContext() const { return m_contexts.empty() ? nullptr : &m_contexts.back(); }
    size_t GetContextDepth() const { return m_contexts.size(); }
    void AddStarted(const Entry& entry);

    // The context Run builds for an object: its unique id and the clock of
    // the object or its nearest clocked ancestor.
    static ActionContext MakeContext(const Handle<GameObject>& object);

    using Key = std::pair<uint64_t, uint64_t>; // (sequence id, owner id)
    size_t GetRunningCount() const { return m_running.size(); }
    bool IsRunning(const Handle<ActionSequence>& sequence, uint64_t ownerId) const;
    // The stored context of a running entry, null when there is none.
    const ActionContext* FindRunningContext(const Handle<ActionSequence>& sequence, uint64_t ownerId) const;
    size_t GetStartedCount() const { return m_started.size(); }

private:
    void StartInContext(const Handle<ActionSequence>& sequence, const ActionContext& context);
    void Hold(int64_t sequenceId, int delta);
    int HeldInLists(int64_t sequenceId) const;
    void ClearLists();

    std::map<Key, Entry> m_running;
    std::vector<Entry> m_started;
    std::vector<Entry> m_stopped;
    std::vector<ActionContext> m_contexts;
    // Handles the started and stopped lists hold, per sequence object id.
    std::unordered_map<int64_t, int> m_listHolds;
    std::vector<Key> m_finished;
};

} // namespace PL
