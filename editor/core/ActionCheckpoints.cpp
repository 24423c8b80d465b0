/*
 * Undoes and redoes one recorded change to an action list. Set captures the action instance with
 * two positions, and Undo and Redo choose a helper by kind. The helpers search for that same
 * instance, so a stored position is only a first guess or the place to insert. If the instance is
 * missing from the list it should leave, or already in the one it should enter, both lists stay as
 * they are.
 */
#include "editor/core/ActionCheckpoints.h"

#include <algorithm>

namespace PL {

namespace {

// The action's position in the sequence, -1 when it is not there; the hint
// is tried first.
int32_t FindAction(const Handle<ActionSequence>& sequence, const Handle<Action>& action, int32_t hint) {
    if (!sequence.IsValid() || !action.IsValid()) return -1;
    if (sequence->GetAction(hint) == action) return hint;
    for (int32_t i = 0; i < sequence->GetActionCount(); ++i)
        if (sequence->GetAction(i) == action) return i;
    return -1;
}

} // namespace

Handle<UndoChangeActionSequence> CreateUndoChangeActionSequence(int32_t pool) {
    return NewObject<UndoChangeActionSequence>(pool);
}

void UndoChangeActionSequence::Set(const Handle<ActionSequence>& target, int32_t first, int32_t second,
                                   int32_t changeKind) {
    sequence = target;
    index = first;
    secondIndex = second;
    kind = changeKind;
    const Handle<ActionSequence>& holder = kind == kMovedToOther ? otherSequence : sequence;
    // The action is read at its second index, so a deletion must be recorded before the removal
    // and the other kinds after their change.
    action = holder.IsValid() ? holder->GetAction(secondIndex) : Handle<Action>();
}

void UndoChangeActionSequence::Insert(const Handle<ActionSequence>& into, int32_t at) const {
    if (!into.IsValid() || !action.IsValid() || FindAction(into, action, at) >= 0) return;
    // A list that has shrunk takes the action at its end: position 5 in a list of 2 becomes 2.
    into->InsertAction(action, std::clamp(at, 0, into->GetActionCount()));
}

bool UndoChangeActionSequence::Remove(const Handle<ActionSequence>& from, int32_t at) const {
    const int32_t found = FindAction(from, action, at);
    if (found < 0) return false;
    from->RemoveAction(found);
    return true;
}

void UndoChangeActionSequence::Move(int32_t to) const {
    // The guess is the end being left: after a move from 1 to 3, Undo tries 3 first and Redo tries
    // 1.
    const int32_t from = FindAction(sequence, action, to == index ? secondIndex : index);
    if (from < 0) return;
    sequence->MoveAction(from, std::clamp(to, 0, sequence->GetActionCount()));
}

void UndoChangeActionSequence::Transfer(const Handle<ActionSequence>& from, const Handle<ActionSequence>& into,
                                        int32_t at) const {
    // Checked before Remove, because stopping after it would leave the action in neither list.
    if (!into.IsValid() || FindAction(into, action, at) >= 0) return;
    const int32_t source = from == sequence ? index : secondIndex;
    if (Remove(from, source)) Insert(into, at);
}

void UndoChangeActionSequence::Undo() {
    switch (kind) {
    case kAdded: Remove(sequence, index); break;
    case kDeleted: Insert(sequence, index); break;
    case kMoved: Move(index); break;
    case kMovedToOther: Transfer(otherSequence, sequence, index); break;
    default: break;
    }
}

void UndoChangeActionSequence::Redo() {
    switch (kind) {
    case kAdded: Insert(sequence, index); break;
    case kDeleted: Remove(sequence, index); break;
    case kMoved: Move(secondIndex); break;
    case kMovedToOther: Transfer(sequence, otherSequence, secondIndex); break;
    default: break;
    }
}

} // namespace PL
