#pragma once
// The variable picker: the arrow at the right end of a number field that may
// be bound to a variable, opening one menu level per folder of the variables'
// '/'-separated names.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/ui/FolderTree.h"
#include "editor/ui/VariableField.h"

#include "editor/core/InspectorCommands.h"

namespace PL {

struct VariablePickerState {
    std::vector<std::string> path; // the name chosen at each level
    float anchorX = 0, anchorY = 0;
    bool close = false;
    int32_t rowCount = 0;          // rows level 0 showed last frame
};

// The state kept for the picker of that identifier ("##_%d_path").
VariablePickerState& GetVariablePickerState(const std::string& id);

struct VariablePickerArgs {
    FolderTree* tree;
    VariablePickerState* state;
    uint64_t* variableId;
    uint64_t* variableOwner;
    FieldContext context;
    const VariableRecord* records;
    int32_t recordCount;
    bool* changed;
    uint64_t boundId;
    std::string* selectedPath;
};

// Draws the arrow and, while open, every level. Makes the preceding item a
// drop target for a dragged variable row. Reports a change only when the id
// or owner slot takes a new value.
void Display_VariablePicker(VariablePickerArgs& args, const char* levelPath, int32_t level);
void Display_VariableSubMenu(VariablePickerArgs& args, const char* levelPath, int32_t level);
bool IsVariableMenuOpen(int32_t contextIndex, int32_t level);
void OpenVariableMenu(int32_t contextIndex, int32_t level);
std::string JoinPickerPath(const VariablePickerState& state);

} // namespace PL
