#pragma once
// The action editor's commands over action sequences. A sequence is passed
// by the object id of its ActionSequence, an action by (index, sequence id).
// Sequences belong to components and container actions; their ids stay
// valid while the owner keeps them.
//
// The view a command returns is the sequence's own record, rebuilt by every
// call that returns one: a caller keeps no view across calls. Changes are
// recorded as undo steps in the editor root only. While a game runs a list
// of the editor's scene is not changed (each change is refused and logged);
// the running game's own lists change and record nothing, and the commands
// that need the editor's clipboard do nothing.
#include <cstdint>

#include "engine/actions/ActionSequence.h"
#include "engine/core/ClassFactory.h"

// The Add Action menu: display names and type codes, sorted by name. Fills
// the caller's record and returns it; null in, null out.
PL::ActionMenuList* Action_get_menu_list(PL::ActionMenuList* list);

// Null for an unknown sequence.
PL::ActionFieldSet* Action_get_fields(uint64_t sequenceId);
// Applies the view's values to every action; an action whose changed flags
// are set records "Change <field label>" ("Change Object" for several).
// Only the view the sequence handed out last is taken, and only while the
// sequence holds the same actions: any other record is refused and logged.
// Values applied with no flag set leave the project unsaved.
void Action_set_fields(PL::ActionFieldSet* view, uint64_t sequenceId);

// Appends a new action of the class; records "Add <name> Action". Null for
// an unknown sequence; the unchanged view for a code without a class.
PL::ActionFieldSet* Action_add(uint32_t typeCode, uint64_t sequenceId);
// Moves an action within the sequence (to = count moves it to the end);
// records "Move <name> Action". Null, and nothing changed, for from = to or
// an index out of range.
PL::ActionFieldSet* Action_move(int32_t from, int32_t to, uint64_t sequenceId);
// Records "Remove <name> Action"; undo puts the same action back.
PL::ActionFieldSet* Action_delete(int32_t index, uint64_t sequenceId);
// Moves the action object itself into the destination before the index
// (0 .. destination count) and returns the source's view; records
// "Move <name> Action". Refused (null, nothing changed) when both ids name
// one sequence (Action_move does that), and when the destination is held by
// the moved action or by an action nested in it (with an alert: the author
// dropped it there).
PL::ActionFieldSet* Action_move_to_another_sequence(uint64_t sourceId, int32_t sourceIndex, uint64_t destinationId,
                                                    int32_t destinationIndex);

// The editor's action clipboard.
void Action_copy(int32_t index, uint64_t sequenceId);
bool Action_has_clipboard();
// Inserts the clipboard's action before the index (0 .. count); records
// "Paste <name> Action".
void Action_paste(int32_t index, uint64_t sequenceId);
// Inserts a copy of the action at its own index, before its source; records
// "Duplicate <name> Action".
void Action_duplicate(int32_t index, uint64_t sequenceId);

// Whether the list is still one the object's components hold (at any depth)
// while the object is in the open scene; with no object (0 or -1), whether
// any object of the open scene holds it. An undo, a delete or a cut makes it
// false: a pane on the list lets it go.
bool Action_sequence_is_in_open_scene(uint64_t sequenceId, uint64_t objectId);

// The action's class record, made for that action: a field whose options
// follow the action's own values (a Control Animation's clips, its target's)
// offers that action's until another action's record is asked for. Asked
// for just before the action's fields are drawn; null out of range.
const PL::ActionClassInfo* Action_get_class_info(int32_t index, uint64_t sequenceId);

// The action's one-line summary, owned by the action; null out of range or
// for an action that has none.
const char* Action_get_description(int32_t index, uint64_t sequenceId);

struct ActionSequenceNames {
    const char* const* names;
    int32_t count;
};
// The names of the object's action-library sequences, in order; {null, 0}
// without a library. Valid until the next call.
ActionSequenceNames ActionLibrary_get_sequence_names(uint64_t objectId);
