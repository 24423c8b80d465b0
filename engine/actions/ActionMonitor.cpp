/*
 * Keeps action sequences going from frame to frame, each under a context that names its owner. The
 * Run variants build or copy a context and start the sequence at once with that context on top of
 * the stack. One still going afterwards waits in the started list, and Stop fills a second list;
 * Update merges both into the running set before it advances anything. So starting or stopping
 * from inside an action leaves the set being walked alone. The walk also compares reference
 * counts, and drops a sequence that only the monitor still holds.
 */
#include "engine/actions/ActionMonitor.h"

#include "engine/actions/ActionSequence.h"
#include "engine/scene/GameObject.h"

namespace PL {

namespace {

ActionMonitor::Key KeyOf(const ActionMonitor::Entry& entry) {
    return {static_cast<uint64_t>(entry.sequence.GetId()), entry.context.ownerId};
}

// Restores the stack depth on leaving, whatever the sequence pushed.
class ContextScope {
public:
    ContextScope(std::vector<ActionContext>& stack, const ActionContext& context) : m_stack(stack), m_depth(stack.size()) {
        m_stack.push_back(context);
    }
    ~ContextScope() { m_stack.resize(m_depth); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    std::vector<ActionContext>& m_stack;
    size_t m_depth;
};

} // namespace

ActionMonitor::~ActionMonitor() {
    m_running.clear();
    ClearLists();
    m_contexts.clear();
}

ActionContext ActionMonitor::MakeContext(const Handle<GameObject>& object) {
    ActionContext context;
    if (!object.IsValid()) return context;
    context.ownerId = object->GetUniqueId();
    context.clockId = FindObjectClockId(object);
    return context;
}

void ActionMonitor::StartInContext(const Handle<ActionSequence>& sequence, const ActionContext& context) {
    if (!sequence.IsValid()) return;
    Handle<ActionSequence> hold = sequence; // the sequence may lose its owner while it starts
    {
        ContextScope scope(m_contexts, context);
        hold->Start();
    }
    // Index -1 here means the sequence ended or was stopped inside Start, so there is nothing to
    // advance later.
    if (hold->GetIndex() >= 0) AddStarted(Entry{hold, context});
}

void ActionMonitor::Run(const Handle<ActionSequence>& sequence, const Handle<GameObject>& object) {
    StartInContext(sequence, MakeContext(object));
}

void ActionMonitor::RunInCurrentContext(const Handle<ActionSequence>& sequence) {
    // A copy, since the push in StartInContext may move the stack's storage and the context is
    // read again afterwards for the entry.
    const ActionContext context = m_contexts.empty() ? ActionContext{} : m_contexts.back();
    StartInContext(sequence, context);
}

void ActionMonitor::RunWithObject(const Handle<ActionSequence>& sequence, const Handle<GameObject>& object) {
    ActionContext context = m_contexts.empty() ? ActionContext{} : m_contexts.back();
    context.ownerId = object.IsValid() ? object->GetUniqueId() : 0;
    StartInContext(sequence, context);
}

void ActionMonitor::Hold(int64_t sequenceId, int delta) {
    int& count = m_listHolds[sequenceId];
    count += delta;
    if (count <= 0) m_listHolds.erase(sequenceId);
}

int ActionMonitor::HeldInLists(int64_t sequenceId) const {
    if (m_listHolds.empty()) return 0;
    auto it = m_listHolds.find(sequenceId);
    return it == m_listHolds.end() ? 0 : it->second;
}

void ActionMonitor::AddStarted(const Entry& entry) {
    if (!entry.sequence.IsValid()) return;
    m_started.push_back(entry);
    Hold(entry.sequence.GetId(), 1);
}

void ActionMonitor::Stop(const Entry& entry) {
    m_stopped.push_back(entry);
    if (entry.sequence.IsValid()) Hold(entry.sequence.GetId(), 1);
}

void ActionMonitor::ClearLists() {
    m_started.clear();
    m_stopped.clear();
    m_listHolds.clear();
}

void ActionMonitor::Update() {
    Handle<ActionMonitor> self(this); // an action may release the root that owns us
    // emplace keeps an entry that is already there: a second start for the same sequence and owner
    // changes nothing, not even the context. Stops come second, so a key both started and stopped
    // since the last Update does not run.
    for (const Entry& entry : m_started) m_running.emplace(KeyOf(entry), entry);
    for (const Entry& entry : m_stopped) m_running.erase(KeyOf(entry));
    ClearLists();

    m_finished.clear();
    int64_t groupId = kEmptyId;
    int groupSize = 0;
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        Entry& entry = it->second;
        const int64_t id = entry.sequence.GetId();
        // The size test forces a count on the first entry, whose id could equal the initial
        // kEmptyId.
        if (id != groupId || groupSize == 0) {
            // Entries of one sequence are adjacent: the key starts with its id.
            groupId = id;
            groupSize = 0;
            for (auto run = it; run != m_running.end() && run->second.sequence.GetId() == id; ++run) ++groupSize;
        }
        if (!entry.sequence.IsValid()) {
            m_finished.push_back(it->first);
            continue;
        }
        Handle<ActionSequence> working = entry.sequence;
        // Handles the monitor holds: every set entry of this sequence, the
        // lists (sequences started during this walk) and the working copy.
        const int heldHere = groupSize + HeldInLists(id) + 1;
        // With a sequence running for two owners and in no list, heldHere is 2 + 0 + 1 = 3; a
        // count of 4 means someone else still holds it, a count of 3 that its holder let go.
        if (working->GetRefCount() - heldHere > 0) {
            ContextScope scope(m_contexts, entry.context);
            working->Update();
            if (working->IsFinished()) {
                working->Reset();
                m_finished.push_back(it->first);
            }
        } else {
            m_finished.push_back(it->first);
        }
    }
    for (const Key& key : m_finished) m_running.erase(key);
    m_finished.clear();
}

void ActionMonitor::SetCurrentObject(const Handle<GameObject>& object) {
    if (m_contexts.empty()) return;
    const uint64_t owner = m_contexts.back().ownerId;
    const uint64_t current = object.IsValid() ? object->GetUniqueId() : 0;
    // With owners 5, 7, 7 from the bottom, both 7s change. Only the stack is touched; the contexts
    // stored with running entries stay as they were.
    for (auto it = m_contexts.rbegin(); it != m_contexts.rend() && it->ownerId == owner; ++it) {
        it->currentObjectId = current;
    }
}

bool ActionMonitor::IsRunning(const Handle<ActionSequence>& sequence, uint64_t ownerId) const {
    return FindRunningContext(sequence, ownerId) != nullptr;
}

const ActionContext* ActionMonitor::FindRunningContext(const Handle<ActionSequence>& sequence,
                                                       uint64_t ownerId) const {
    auto it = m_running.find(Key{static_cast<uint64_t>(sequence.GetId()), ownerId});
    return it == m_running.end() ? nullptr : &it->second.context;
}

} // namespace PL
