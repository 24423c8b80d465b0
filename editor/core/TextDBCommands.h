#pragma once
// Text-database commands of the current root: the text database pane reads
// and edits keys, texts, comments, folders and their order; the project
// refresh keeps the databases in step with the text database files; the
// shell keeps its font atlas supplied with every character the texts use.
//
// A database is named by a C string; a name the root does not have yet
// creates that database (it falls back to "Default"), unless its file would
// be another database's ("hero" beside "Hero"): then a query gives the empty
// result and an edit changes nothing, with an alert. A null name or key
// changes nothing and gives the empty result.
#include <cstdint>

// ---- Queries ----

// The key of each entry in entry order, null for an entry without a key
// (folder header, comment-only line). Owned by the database and valid until
// its entries change; null when it has none.
const char* const* TextDB_get_keys(const char* name);
// Number of entries: the length of the keys and the folders arrays.
int32_t TextDB_get_key_count(const char* name);
// The folder of each entry, parallel to TextDB_get_keys.
const char* const* TextDB_get_folders(const char* name);
// The keys of the entries that have one and are not file references.
const char* const* TextDB_get_text_keys(const char* name);
int32_t TextDB_get_text_key_count(const char* name);
// The key's own text and comment in that database (no fallback); "" when none.
const char* TextDB_get_text(const char* name, const char* key);
const char* TextDB_get_comment(const char* name, const char* key);
// The comment of the entry at the index; "" out of range.
const char* TextDB_get_comment_at(const char* name, int32_t index);
// True when the entry at the index is a folder header; false out of range.
bool TextDB_is_folder_at(const char* name, int32_t index);
bool TextDB_has_key(const char* name, const char* key);

// The current root's frame number.
int32_t Time_get_frame();
// True when the current text database gained characters, or another database
// became current, after the given frame.
bool TextDB_changed_since(int32_t frame);
// Every code point of the current text database and of each database it falls
// back to, ascending, each once, as a new UTF-8 string the caller frees with
// delete[]. Never null.
char* TextDB_get_used_characters();

// ---- Edits: one undo step each ("Change text", "Change comment",
// "Change folder", "Change key", "Remove text", "Move key/folder") ----

// Sets the key's text, comment or folder, adding the key when missing.
void TextDB_set_value(const char* name, const char* key, const char* text);
void TextDB_set_comment(const char* name, const char* key, const char* comment);
void TextDB_set_folder(const char* name, const char* key, const char* folder);
// Renames the key in every database, when the named one has the old key and
// not the new one.
void TextDB_rename_key(const char* name, const char* oldKey, const char* newKey);
// Removes the key from the named database only.
void TextDB_remove_value(const char* name, const char* key);
// Removes the key from every database that has it.
void TextDB_remove_key_from_all(const char* key);
// Rebuilds "Default" with entry newOrder[i] in place i, moved into
// newFolders[i]. Only a full permutation of its entries is taken (a partial
// order would drop the entries left out); the undo order is worked out here,
// the caller's undo arrays are only checked against it.
void TextDB_update_textdatabase(const int32_t* undoOrder, const char* const* undoFolders, const int32_t* newOrder,
                                const char* const* newFolders, int32_t count);
// Appends a folder header; no undo step.
void TextDB_add_folder(const char* name, const char* folder);

// ---- The database set ----

// After a project refresh: drops every database whose file is gone, but
// for "Default" and one with unsaved edits, which the next save writes
// again (the current one stays current)...
void TextDB_remove_missing();
// ...then registers each text database file: "Text Database.txt" is
// "Default", "Text Database (X).txt" is X. Other names are refused with a
// warning; a file some database already uses registers nothing, and one
// whose name differs from that file's in letter case alone is refused with
// an alert, once.
void TextDB_register_file(const char* fileName);

// The current root's database names in list order, valid until the next
// call; null when there are none.
const char* const* TextDB_get_names();
int32_t TextDB_get_count();
// Moves whenever the current root gains or drops a database or any of its
// databases changes, by an edit, an undo or a reload of its file: the
// pane's rows are read again when it does.
uint64_t TextDB_get_revision();
// Makes the named database current in the current root.
void TextDB_set_current(const char* name);

// ---- Unsaved edits of the editor root's databases ----

// Whether a database's entries differ from its file as last read or written.
bool TextDB_has_unsaved_edits();
// Each database with unsaved edits read again from its file: the author
// chose not to save them. One whose file is gone leaves the list ("Default"
// stays, empty, and is not written back without an edit).
void TextDB_drop_unsaved_edits();
