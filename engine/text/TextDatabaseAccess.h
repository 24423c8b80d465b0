#pragma once
// What text boxes and their processor ask of the current text database of a
// pool's root, each with the checks for a root or database that is missing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Handle.h"

namespace PL {

class Event;

// The key's text along the fallback chain; empty when no database has it.
std::string LookUpText(int32_t pool, const std::string& key);
// Writes the text under the key; true when the database's set of used
// characters grew.
bool StoreText(int32_t pool, const std::string& key, const std::string& text);
// The key's place among the current database's key choices; -1 when absent.
int32_t IndexOfTextKeyChoice(int32_t pool, const std::string& key);
std::vector<std::string_view> GetTextKeyChoices(int32_t pool);
std::vector<uint32_t> GetUsedTextCharacters(int32_t pool);
// Adds a laid-out code stream's visible characters (style and control codes
// left out) to the current database's used set; true when it grew.
bool AddUsedTextCharacters(int32_t pool, const std::vector<int32_t>& codes);
// Frame of the current database's last change, and of the manager's last
// switch; -1 when there is none.
int32_t GetTextChangeFrame(int32_t pool);
int32_t GetTextSwitchFrame(int32_t pool);
// The key a text-key event names; null when it stands for every key.
const char* GetChangedTextKey(const Handle<Event>& event);

} // namespace PL
