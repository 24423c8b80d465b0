#pragma once
// The stage selection and the save games of the current root, for the menus
// and the panes.
#include <cstdint>

int32_t Selection_get_count();
void Selection_select_all();

// Empties every save-game slot file (0 to 99) of the project.
void SaveGame_delete_all();
