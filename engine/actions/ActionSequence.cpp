/*
 * Holds an ordered list of actions and steps through it once per Start. m_index is -1 while
 * stopped and otherwise the position reached, while m_running holds the started actions that are
 * not done yet. Continue starts actions until one has to be waited for; Update advances the
 * running ones and calls Continue again once that one is done. Read and Write store each action as
 * a child chunk, and container actions nest through them. ExportFields hands an editor arrays
 * owned by the sequence, and ApplyFields or ImportFields take such a record back.
 */
#include "engine/actions/ActionSequence.h"

#include <algorithm>
#include <vector>

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Log.h"

namespace PL {

namespace {

// Nesting of sequence reads in progress; container actions read their child
// sequences from inside their own Read.
int g_readDepth = 0;
// The sequences being written, outermost first. Child lists are written
// inline, so a list that holds its own ancestor would never end.
std::vector<const ActionSequence*> g_writing;

Handle<Action> CreateActionObject(uint32_t typeCode, int32_t pool) {
    Object* object = CreateObject(typeCode, pool);
    Action* action = dynamic_cast<Action*>(object);
    if (object && !action) {
        // Something else is registered under the code: let it go again.
        Handle<Object> drop(object);
        return {};
    }
    return Handle<Action>(action);
}

} // namespace

ActionSequence::~ActionSequence() { ClearActions(); }

void ActionSequence::Init() {
    m_index = -1;
    m_cachedCount = 0;
    m_cachedClasses.clear();
    m_cachedFields.clear();
    m_cachedActionIds.clear();
}

// Leaves m_index alone; Read and ImportFields set it to -1 themselves.
void ActionSequence::ClearActions() {
    m_running.clear();
    m_actions.clear();
}

Handle<Action> ActionSequence::AddAction(uint32_t typeCode) {
    Handle<Action> action = CreateActionObject(typeCode, GetPool());
    if (action.IsValid()) m_actions.push_back(action);
    return action;
}

// Any position outside 0..count appends.
void ActionSequence::InsertAction(const Handle<Action>& action, int32_t position) {
    if (position < 0 || position > GetActionCount()) position = GetActionCount();
    m_actions.insert(m_actions.begin() + position, action);
}

void ActionSequence::RemoveAction(int32_t position) {
    if (position < 0 || position >= GetActionCount()) return;
    // m_running has its own order, so the action is found there by id, not by position.
    const int64_t id = m_actions[static_cast<size_t>(position)].GetId();
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->GetId() == id) {
            m_running.erase(it);
            break;
        }
    }
    m_actions.erase(m_actions.begin() + position);
}

Handle<Action> ActionSequence::GetAction(int32_t position) const {
    if (position < 0 || position >= GetActionCount()) return {};
    return m_actions[static_cast<size_t>(position)];
}

int32_t ActionSequence::MoveAction(int32_t from, int32_t to) {
    const int32_t count = GetActionCount();
    int32_t final = to;
    if (from >= 0 && from < count && to >= 0 && to <= count) {
        // Neighbours are swapped; otherwise the action is taken out and put back. With A B C D,
        // moving 0 to 2 gives B C A D and returns 2; moving 0 to 4 gives B C D A and returns 3, as
        // the list is one shorter at the insert. The to < count test keeps a move to the end out
        // of the swap, where index count does not exist.
        if ((from - to == 1 || to - from == 1) && to < count) {
            std::swap(m_actions[static_cast<size_t>(from)], m_actions[static_cast<size_t>(to)]);
        } else {
            Handle<Action> moved = m_actions[static_cast<size_t>(from)];
            m_actions.erase(m_actions.begin() + from);
            if (to == count) final = to - 1;
            m_actions.insert(m_actions.begin() + final, moved);
        }
    }
    // The run stops even when the positions were out of range and nothing moved.
    m_index = -1;
    m_running.clear();
    return final;
}

void ActionSequence::Reset() {
    m_index = -1;
    m_running.clear();
}

void ActionSequence::Start() {
    if (m_index != -1) return;
    m_index = 0;
    Continue();
}

void ActionSequence::Continue() {
    if (m_index < 0) return;
    while (m_index < GetActionCount()) {
        // A copy: the action's Start may edit this sequence.
        Handle<Action> action = m_actions[static_cast<size_t>(m_index)];
        action->Start();
        if (m_index < 0) return; // the action stopped this sequence
        if (!action->IsDone()) {
            m_running.push_back(action);
            // Left before the increment, so m_index stays on the action being waited for; the
            // others keep running beside those that follow.
            if (action->WaitsForCompletion()) break;
        }
        ++m_index;
    }
    // With nothing left to start or wait for, the sequence is stopped again and can be started
    // anew.
    if (m_index == GetActionCount() && m_running.empty()) m_index = -1;
}

void ActionSequence::Update() {
    if (m_index < 0 || m_running.empty()) return;
    // Actions that join m_running during the loop wait for the next Update; the second test covers
    // a list that shrinks meanwhile.
    const size_t count = m_running.size();
    std::vector<size_t> done;
    for (size_t i = 0; i < count && i < m_running.size(); ++i) {
        Handle<Action> action = m_running[i];
        action->Update();
        if (action->IsDone()) done.push_back(i);
    }
    // Back to front, so erasing one position does not shift those still to go.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        if (*it < m_running.size()) m_running.erase(m_running.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    if (m_index < 0) return; // stopped from inside an action's Update
    // A waiting action is the last one pushed, because Continue breaks right after it; if the back
    // does not wait, nothing holds the list up.
    if (m_running.empty() || !m_running.back()->WaitsForCompletion()) {
        ++m_index;
        Continue();
    }
}

// The index can pass the count: with two actions that need no waiting, it is 2 after Start and 3
// after the first Update while they run. Hence >= and the check that m_running is empty.
bool ActionSequence::IsFinished() const {
    return (m_index == -1 || m_index >= GetActionCount()) && m_running.empty();
}

void ActionSequence::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    if (!archive.IsValid()) return;
    if (std::find(g_writing.begin(), g_writing.end(), this) != g_writing.end()) {
        PL_ERROR("An action list holds itself; written empty where it repeats");
        const uint32_t none = 0;
        archive->AddChunk(kChunkTag, parentChunk, &none, sizeof none, true);
        return;
    }
    const uint32_t count = static_cast<uint32_t>(m_actions.size());
    const int32_t chunk = archive->AddChunk(kChunkTag, parentChunk, &count, sizeof count, true);
    if (chunk < 0) return;
    g_writing.push_back(this);
    for (const Handle<Action>& action : m_actions) {
        if (action.IsValid()) action->Write(archive, chunk, exportFlag);
    }
    g_writing.pop_back();
}

bool ActionSequence::Read(const Handle<Archive>& archive, int32_t chunk) {
    ClearActions();
    m_index = -1;
    // A missing or zero-length chunk counts as an empty sequence and succeeds.
    if (!archive.IsValid() || chunk < 0 || archive->GetChunkSize(chunk) == 0) return true;
    // Depth 0 to 63 is read; a list inside 64 others is refused.
    if (g_readDepth >= kMaxReadDepth) {
        PL_ERROR("Action sequences nested more than %d deep; not read", kMaxReadDepth);
        return false;
    }
    ++g_readDepth;
    const int32_t children = archive->GetChildCount(chunk);
    for (int32_t i = 0; i < children; ++i) {
        const int32_t child = archive->GetChild(chunk, i);
        const uint32_t tag = archive->GetChunkTag(child);
        // The child's tag doubles as the class code to create.
        Handle<Action> action = CreateActionObject(tag, GetPool());
        if (!action.IsValid()) {
            char name[5];
            FourCCToString(tag, name);
            PL_LOG("Skipping unknown action '%s' in a sequence", name);
            continue;
        }
        action->Read(archive, child);
        m_actions.push_back(action);
    }
    --g_readDepth;
    return true;
}

void ActionSequence::FreeCache() {
    m_cachedClasses.clear();
    m_cachedFields.clear();
    m_cachedActionIds.clear();
    m_cachedCount = 0;
}

ActionFieldSet* ActionSequence::ExportFields() {
    const int32_t count = GetActionCount();
    // A changed count, or the -1 left by ImportFields, drops the arrays; the loop below refills
    // them on each call anyway, so the pointers are fresh even when the count is equal.
    if (m_cachedCount != count) FreeCache();
    if (count > 0) {
        m_cachedClasses.resize(static_cast<size_t>(count));
        m_cachedFields.resize(static_cast<size_t>(count));
        m_cachedActionIds.resize(static_cast<size_t>(count));
        m_cachedCount = count;
        for (int32_t i = 0; i < count; ++i) {
            Action* action = m_actions[static_cast<size_t>(i)].Get();
            m_cachedClasses[static_cast<size_t>(i)] = action->GetActionClassInfo();
            m_cachedFields[static_cast<size_t>(i)] = action->GetFields(false);
            m_cachedActionIds[static_cast<size_t>(i)] = action->GetId();
        }
    }
    m_fieldSet.count = m_cachedCount;
    m_fieldSet.classes = m_cachedClasses.empty() ? nullptr : m_cachedClasses.data();
    m_fieldSet.fields = m_cachedFields.empty() ? nullptr : m_cachedFields.data();
    return &m_fieldSet;
}

bool ActionSequence::IsCurrentView(const ActionFieldSet* set) const {
    if (!set || set != &m_fieldSet || set->count != GetActionCount() || m_cachedCount != GetActionCount())
        return false;
    if (set->count == 0) return true;
    if (set->classes != m_cachedClasses.data() || set->fields != m_cachedFields.data()) return false;
    // A swap keeps the count, so ids are compared per position.
    for (int32_t i = 0; i < set->count; ++i) {
        const Action* action = m_actions[static_cast<size_t>(i)].Get();
        if (action->GetId() != m_cachedActionIds[static_cast<size_t>(i)]) return false;
        if (set->classes[i] != action->GetActionClassInfo()) return false;
    }
    return true;
}

void ActionSequence::ApplyFields(const ActionFieldSet* set) {
    if (!set) return;
    // Records match actions by position; the shorter side ends the loop.
    for (int32_t i = 0; i < set->count && i < GetActionCount(); ++i) {
        FieldValue* values = set->fields ? set->fields[i] : nullptr;
        m_actions[static_cast<size_t>(i)]->SetFields(values);
        const ActionClassInfo* info = set->classes ? set->classes[i] : nullptr;
        if (values && info && info->descriptor) ClearChangedFlags(values, info->descriptor->Count());
    }
}

void ActionSequence::ImportFields(const ActionFieldSet* set) {
    if (!set) return;
    ClearActions();
    for (int32_t i = 0; i < set->count; ++i) {
        const ActionClassInfo* info = set->classes ? set->classes[i] : nullptr;
        const uint32_t code = info && info->descriptor ? info->descriptor->classCode : 0;
        Handle<Action> action = AddAction(code);
        // A skipped record moves later actions up, so positions need not match the set afterwards.
        if (!action.IsValid()) {
            char name[5];
            FourCCToString(code, name);
            PL_LOG("Skipping action record of class '%s': the class cannot be created", name);
            continue;
        }
        action->SetFields(set->fields ? set->fields[i] : nullptr);
    }
    m_index = -1;
    m_cachedCount = -1;
}

} // namespace PL
