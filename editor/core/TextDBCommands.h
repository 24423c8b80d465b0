#pragma once
// Text-database commands of the current root: the project refresh resets the
// databases and registers each text database file again, and the shell keeps
// its font atlas supplied with every character the current texts use.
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

// Every database and the name list dropped; the current database "Default".
void TextDB_reset();
// "Text Database.txt" registers (creates and loads) "Default"; any other name
// the database named between "(" and ")" ("Text Database (%s).txt").
void TextDB_load_file(const char* fileName);

// The current root's database names in list order, valid until the next
// call; null when there are none.
const char* const* TextDB_get_names();
int32_t TextDB_get_count();
// Makes the named database current in the current root.
void TextDB_set_current(const char* name);
