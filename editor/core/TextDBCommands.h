#pragma once
// Text-database queries for the shell, which keeps its font atlas supplied
// with every character the current texts use. Each works on the current root.
#include <cstdint>

// The current root's frame number.
int32_t Time_get_frame();
// True when the current text database gained characters, or another database
// became current, after the given frame.
bool TextDB_changed_since(int32_t frame);
// Every code point of the current text database and of each database it falls
// back to, ascending, each once, as a new UTF-8 string the caller frees with
// delete[]. Never null.
char* TextDB_get_used_characters();
