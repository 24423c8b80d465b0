#pragma once
// The stage selection and the save games of the current root, for the menus
// and the panes.
#include <cstdint>

int32_t Selection_get_count();
// The n-th selected object's id; -1 (all bits set) when n is out of range.
uint64_t Selection_get_object(int32_t n);
void Selection_select_all();

// Empties every save-game slot file (0 to 99) of the project.
void SaveGame_delete_all();
