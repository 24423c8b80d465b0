/*
 * Keeps a linear undo list as a vector plus m_current, the index of the last applied checkpoint,
 * or -1 for none. Push cuts off what follows that index and appends; Undo steps back and reverts,
 * Redo steps forward and reapplies. While a merge is open, Push may instead fold the new
 * checkpoint into the newest step through a group. A checkpoint's change must already be applied
 * when it is pushed, since Push does not run it. Serials from one counter mark project states,
 * which Clear uses to detect unsaved changes.
 */
#include "engine/scene/UndoManager.h"

#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"

namespace PL {

namespace {

// Shared by all managers; while it is null, Push raises nothing.
UndoChangedCallback g_undoChanged = nullptr;

bool HasCurrentSceneAsset(int32_t pool) {
    if (!HasAppRoot(pool)) return false;
    Handle<AppRoot> root = GetAppRoot(pool);
    return root->sceneManager.IsValid() && root->sceneManager->GetCurrentAsset().IsValid();
}

// A step that took objects out of the scene takes them out of the
// selection too, before any pane draws them.
void DropRemovedFromSelection(int32_t pool) {
    if (!HasAppRoot(pool)) return;
    Handle<AppRoot> root = GetAppRoot(pool);
    if (root->selectionManager.IsValid()) root->selectionManager->DropRemoved();
}

} // namespace

void SetUndoChangedCallback(UndoChangedCallback callback) { g_undoChanged = callback; }

void UndoManager::Init() {
    m_current = -1;
    m_serialCounter = 0;
    m_savedSerial = 0;
}

void UndoManager::CheckpointGroup::Undo() {
    // Newest first, because a later step may build on the result of an earlier one; Redo runs them
    // in the order they were pushed.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->IsValid()) (*it)->Undo();
}

void UndoManager::CheckpointGroup::Redo() {
    for (Handle<Checkpoint>& step : steps)
        if (step.IsValid()) step->Redo();
}

void UndoManager::BeginMerge() {
    m_merging = true;
    // Starts empty, so the first push of a merge never joins a step made before it.
    m_mergeTarget = {};
}

void UndoManager::EndMerge() {
    m_merging = false;
    m_mergeTarget = {};
}

void UndoManager::Push(const Handle<Checkpoint>& checkpoint) {
    if (!checkpoint.IsValid()) return;
    // Joining needs the target to be both the current and the last checkpoint, so there is no redo
    // tail to drop on this path.
    if (m_merging && m_mergeTarget.IsValid() && m_current >= 0 &&
        m_current + 1 == static_cast<int32_t>(m_checkpoints.size()) &&
        m_checkpoints[static_cast<size_t>(m_current)].GetId() == m_mergeTarget.GetId()) {
        const char* label = m_mergeTarget->GetLabel();
        const char* added = checkpoint->GetLabel();
        if (label && added && std::strcmp(label, added) == 0) {
            // The first join replaces step A in its slot with a group [A, B]. A third push C finds
            // that group and only appends, giving [A, B, C], so the list does not grow.
            auto* existing = dynamic_cast<CheckpointGroup*>(m_mergeTarget.Get());
            Handle<CheckpointGroup> group = existing ? Handle<CheckpointGroup>(existing) : Handle<CheckpointGroup>();
            if (!group.IsValid()) {
                group = NewObject<CheckpointGroup>(GetPool());
                group->label = m_mergeTarget->label;
                group->steps.push_back(m_mergeTarget);
                m_checkpoints[static_cast<size_t>(m_current)] = group;
                m_mergeTarget = group;
            }
            group->steps.push_back(checkpoint);
            // A new state of the project: a save taken before this edit no
            // longer matches.
            if (checkpoint->ChangesProject()) group->serial = ++m_serialCounter;
            if (g_undoChanged) g_undoChanged(group->GetLabel());
            return;
        }
    }
    // Read before the list changes, because GetCurrentSerial looks at the entry at m_current.
    const int32_t unchanged = GetCurrentSerial();
    // The dropped tail is released after the list is consistent again:
    // releasing may delete objects whose tear-down reaches far.
    std::vector<Handle<Checkpoint>> dropped(m_checkpoints.begin() + (m_current + 1), m_checkpoints.end());
    // With five checkpoints and m_current at 2, entries 3 and 4 go and the new one lands at index
    // 3.
    m_checkpoints.resize(static_cast<size_t>(m_current + 1));
    m_checkpoints.push_back(checkpoint);
    m_current = static_cast<int32_t>(m_checkpoints.size()) - 1;
    // With the counter at 7 and the current serial at 5 after some undos, a project change gets 8,
    // while a step of editor state gets 5 again.
    checkpoint->serial = checkpoint->ChangesProject() ? ++m_serialCounter : unchanged;
    if (m_merging) m_mergeTarget = checkpoint;
    if (g_undoChanged) g_undoChanged(checkpoint->GetLabel());
    while (!dropped.empty()) dropped.pop_back();
}

void UndoManager::Undo() {
    if (m_current < 0 || m_checkpoints.empty() || !HasCurrentSceneAsset(GetPool())) return;
    // The local handle keeps the checkpoint alive during its own Undo, even if the list changes
    // meanwhile.
    Handle<Checkpoint> checkpoint = m_checkpoints[static_cast<size_t>(m_current)];
    // Moved before the call, so code that queries the manager during the step already sees the new
    // position.
    --m_current;
    m_mergeTarget = {};
    if (checkpoint.IsValid()) checkpoint->Undo();
    DropRemovedFromSelection(GetPool());
    NotifyDocumentChanged();
}

void UndoManager::Redo() {
    if (m_current + 1 >= static_cast<int32_t>(m_checkpoints.size()) || !HasCurrentSceneAsset(GetPool())) return;
    ++m_current;
    m_mergeTarget = {};
    Handle<Checkpoint> checkpoint = m_checkpoints[static_cast<size_t>(m_current)];
    if (checkpoint.IsValid()) checkpoint->Redo();
    DropRemovedFromSelection(GetPool());
    NotifyDocumentChanged();
}

void UndoManager::Clear() {
    // Serials never repeat, so a save taken before the switch can never match
    // a later state by chance; what was unsaved stays unsaved in the flag.
    if (GetCurrentSerial() != m_savedSerial && HasAppRoot(GetPool())) {
        Handle<AppRoot> root = GetAppRoot(GetPool());
        if (root->project.IsValid()) root->project->dirty = 1;
    }
    // An empty list reports serial 0, so the saved serial must be 0 too for the two to agree.
    m_savedSerial = 0;
    m_current = -1;
    m_mergeTarget = {};
    while (!m_checkpoints.empty()) m_checkpoints.pop_back();
}

const char* UndoManager::GetUndoName() const {
    if (m_current < 0 || m_current >= static_cast<int32_t>(m_checkpoints.size())) return nullptr;
    const Handle<Checkpoint>& checkpoint = m_checkpoints[static_cast<size_t>(m_current)];
    return checkpoint.IsValid() ? checkpoint->GetLabel() : nullptr;
}

const char* UndoManager::GetRedoName() const {
    const int32_t next = m_current + 1;
    if (next < 0 || next >= static_cast<int32_t>(m_checkpoints.size())) return nullptr;
    const Handle<Checkpoint>& checkpoint = m_checkpoints[static_cast<size_t>(next)];
    return checkpoint.IsValid() ? checkpoint->GetLabel() : nullptr;
}

int32_t UndoManager::GetCurrentSerial() const {
    // 0 can stand for no checkpoint because the counter is incremented before use and hands out 1
    // first.
    if (m_current < 0 || m_current >= static_cast<int32_t>(m_checkpoints.size())) return 0;
    const Handle<Checkpoint>& checkpoint = m_checkpoints[static_cast<size_t>(m_current)];
    return checkpoint.IsValid() ? checkpoint->serial : 0;
}

Handle<UndoManager::Checkpoint> UndoManager::GetCheckpoint(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_checkpoints.size())) return {};
    return m_checkpoints[static_cast<size_t>(index)];
}

} // namespace PL
