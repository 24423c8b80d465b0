#pragma once
// The dialog-flow pane's commands over the parsed blocks of one dialog-flow
// component, addressed by object id and component index. No undo. An edit
// of a dialogue of the editor's scene goes into its script asset at once
// (what Play runs) and leaves the project unsaved; the scene's save, or
// Dialog_save, writes the script's file. A block, choice, assignment or
// jump index outside its count gives 0, null or -1, as a missing component
// does.
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {
class DialogFlowComponent;
}

// Empty unless the object is live and the component at the index is a
// dialog flow.
PL::Handle<PL::DialogFlowComponent> Dialog_get_component(uint64_t objectId, int32_t index);
// The id of that component, -1 when the index holds none: a pane opened on
// one lets go when an undo takes it away or another comes to stand there.
uint64_t Dialog_get_component_id(uint64_t objectId, int32_t index);
int32_t Dialog_get_block_count(uint64_t objectId, int32_t index);
// Strings are the component's: valid until it parses its script again or
// the field is set.
const char* Dialog_block_get_action_name(uint64_t objectId, int32_t index, int32_t block);
const char* Dialog_block_get_name(uint64_t objectId, int32_t index, int32_t block);
const char* Dialog_block_get_text(uint64_t objectId, int32_t index, int32_t block);
int32_t Dialog_block_get_choice_count(uint64_t objectId, int32_t index, int32_t block);
const char* Dialog_block_get_choice_text(uint64_t objectId, int32_t index, int32_t block, int32_t choice);
const char* Dialog_block_get_choice_target(uint64_t objectId, int32_t index, int32_t block, int32_t choice);
int32_t Dialog_block_get_assignment_count(uint64_t objectId, int32_t index, int32_t block);
const char* Dialog_block_get_assignment_variable(uint64_t objectId, int32_t index, int32_t block, int32_t n);
const char* Dialog_block_get_assignment_value(uint64_t objectId, int32_t index, int32_t block, int32_t n);
int32_t Dialog_block_get_jump_count(uint64_t objectId, int32_t index, int32_t block);
const char* Dialog_block_get_jump_target(uint64_t objectId, int32_t index, int32_t block, int32_t jump);
const char* Dialog_block_get_jump_variable(uint64_t objectId, int32_t index, int32_t block, int32_t jump);
const char* Dialog_block_get_jump_value(uint64_t objectId, int32_t index, int32_t block, int32_t jump);
// "=", "≠", ">", "<", ">=", "<="; null for another code.
const char* Dialog_block_get_jump_operator(uint64_t objectId, int32_t index, int32_t block, int32_t jump);
// The block starting the passage; -1 when none does.
int32_t Dialog_find_block(uint64_t objectId, int32_t index, const char* passage);
// Appends a block with empty names and text; its index, or -1.
int32_t Dialog_block_add(uint64_t objectId, int32_t index);
void Dialog_block_set_action_name(const char* name, uint64_t objectId, int32_t index, int32_t block);
// Also adds the text's characters to the current text database's set.
void Dialog_block_set_text(const char* text, uint64_t objectId, int32_t index, int32_t block);
// Writes the component's script file when it holds unsaved edits, unless
// another program changed the file since the editor read it: the edits then
// stay unsaved, for the scene's save to ask about.
void Dialog_save(uint64_t objectId, int32_t index);
// Every dialogue script of the editor with unsaved edits read from its file
// again (the author chose not to save them).
void Dialog_revert_edited_scripts();
