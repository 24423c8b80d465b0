#pragma once
// The stage selection and the save games of the current root, for the menus
// and the panes.
#include <cstdint>

int32_t Selection_get_count();
// False for an unknown id.
bool Selection_contains(uint64_t objectId);
// True when a selected object lies below the object (itself not counted).
bool Selection_contains_descendant_of(uint64_t objectId);
// An unknown id leaves the selection as it is.
void Selection_set(uint64_t objectId);
void Selection_add(uint64_t objectId);
void Selection_clear();
void Selection_select_all();
// What the stage's Delete key removes: the selected objects, with one undo
// step, while the selection tool is on and nothing is being dragged.
bool Selection_can_delete();
void Selection_delete();

// Empties every save-game slot file (0 to 99) of the project.
void SaveGame_delete_all();
