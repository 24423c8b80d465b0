#pragma once
// A filter combo: its popup starts with a text field that narrows the choice
// to the best matching option, kept in a state per field.
#include <imgui.h>

#include <string>
#include <vector>

namespace PL {

struct ComboFilterState {
    std::vector<std::string> options;
    int current = -1; // -1: not matched yet
    char buffer[128] = {};
};

// The first option equal to the pattern; else, for a non-empty pattern, the
// first containing it (case-sensitively or not); for an empty pattern the
// first empty option; else -1.
int FindBestMatch(const char* pattern, const std::vector<std::string>& options);

using ComboItemGetter = bool (*)(void* data, int index, const char** text);

bool ComboAutoSelectComplex(const char* label, char* buffer, int bufferLength, int* current, ComboItemGetter getter,
                            void* data, ImGuiComboFlags flags);
bool ComboFilter(const char* label, ComboFilterState& state, ImGuiComboFlags flags = 0);

} // namespace PL
