#pragma once
// The checkpoint of actions added to, deleted from or moved within and
// between action sequences.
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/actions/ActionSequence.h"
#include "engine/scene/UndoManager.h"

namespace PL {

// Kinds and indexes:
//   0 added:    index = second index = where the new action is
//   1 deleted:  index = second index = where the action was
//   2 moved:    index = where it was, second index = where it ended
//   3 moved to the other sequence: index in the sequence, second index in
//     the other one
// The action is kept as an instance: a list changed behind the undo list's
// back is never touched outside its bounds, and an action that is not
// where it is expected is left alone.
class UndoChangeActionSequence : public UndoManager::Checkpoint {
public:
    enum Kind : int32_t { kAdded = 0, kDeleted = 1, kMoved = 2, kMovedToOther = 3 };

    // Stores the values and records the action at the second index (of the
    // other sequence for kind 3, which the pusher sets first).
    void Set(const Handle<ActionSequence>& sequence, int32_t index, int32_t secondIndex, int32_t kind);
    void Undo() override;
    void Redo() override;

    Handle<ActionSequence> sequence;
    Handle<ActionSequence> otherSequence;
    int32_t index = 0;
    int32_t secondIndex = 0;
    int32_t kind = kAdded;
    Handle<Action> action;

private:
    void Insert(const Handle<ActionSequence>& into, int32_t at) const;
    // False when the action is not in the sequence.
    bool Remove(const Handle<ActionSequence>& from, int32_t at) const;
    void Move(int32_t to) const;
    void Transfer(const Handle<ActionSequence>& from, const Handle<ActionSequence>& into, int32_t at) const;
};

// Without a label: the pusher sets one.
Handle<UndoChangeActionSequence> CreateUndoChangeActionSequence(int32_t pool);

} // namespace PL
