#pragma once
// The lists pane's, its table editor's and the list fields' commands. A
// scope code and object id pick the database: 0 the current scene's lists,
// 1 the project's, 3 those of the game object with that id; any other scope
// has none. Each works on the current root and pushes its checkpoint only in
// the editor root.
#include <cstdint>
#include <functional>

#include "engine/core/Handle.h"

namespace PL {
class AppRoot;
class ListDatabase;
}

// One entry: the referenced variable's full name (null for a constant or a
// variable that is gone), its id (0 for a constant) and its owner's unique
// id (0 without owner).
struct ListEntryInfo {
    const char* variableName;
    uint64_t variableId;
    uint64_t owner;
};

// One display-order row: a list's name (null when unnamed) and id, or a
// folder's name and id 0.
struct ListInfo {
    const char* name;
    uint64_t id;
};

// Filled by Lists_get; the rows are the caller's until Lists_free.
struct ListInfoList {
    ListInfo* rows;
    uint64_t objectId;
    int32_t scope;
    int32_t count;
};

// Queries: no event, no checkpoint.
PL::Handle<PL::ListDatabase> List_get_database(int32_t scope, uint64_t objectId);
// Display-order entries, folders included.
int32_t List_get_count(int32_t scope, uint64_t objectId);
// Lists only.
int32_t List_get_list_count(int32_t scope, uint64_t objectId);
// 0 for a folder entry or an index out of range.
uint64_t List_get_id(int32_t index, int32_t scope, uint64_t objectId);
// Null when the list or its name is missing.
const char* List_get_name(uint64_t id, int32_t scope, uint64_t objectId);
int32_t List_get_row_count(uint64_t id, int32_t scope, uint64_t objectId);
int32_t List_get_row_length(int32_t row, uint64_t id, int32_t scope, uint64_t objectId);
// The longest row's length.
int32_t List_get_column_count(uint64_t id, int32_t scope, uint64_t objectId);
bool List_entry_is_variable(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId);
// Without a database the record is left as it is.
void List_get_entry(ListEntryInfo* info, int32_t row, int32_t column, uint64_t id, int32_t scope,
                    uint64_t objectId);
double List_get_entry_value(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId);
bool List_is_linked(uint64_t id, int32_t scope, uint64_t objectId);
void Lists_get(ListInfoList* out, int32_t scope, uint64_t objectId);
void Lists_free(ListInfoList lists);

// "Create list"; the new id, 0 without a database. A null name leaves the
// list unnamed.
uint64_t List_create(const char* name, int32_t scope, uint64_t objectId);
// The edits below record the list before and after ("Rename list", "Move
// list row", ...), even when the edit turns out to change nothing.
void List_set_name(const char* name, uint64_t id, int32_t scope, uint64_t objectId);
void List_move_row(int32_t from, int32_t to, uint64_t id, int32_t scope, uint64_t objectId);
// A row of the value and zeros as wide as the widest row; -1 appends, and a
// row outside -1 to the row count inserts nothing. A value that is not
// finite is refused here and by List_set_entry_value.
void List_insert_row(int32_t row, uint64_t id, int32_t scope, uint64_t objectId, double value);
void List_insert_column(uint64_t id, int32_t scope, uint64_t objectId);
void List_set_entry_value(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId,
                          double value);
// The entry refers to the record's variable and owner; the name is ignored.
void List_set_entry(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId,
                    ListEntryInfo info);
void List_remove_entry(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId);
void List_remove_row(int32_t row, uint64_t id, int32_t scope, uint64_t objectId);
// 1 ascending, -1 descending, by each row's first entry.
void List_sort_rows(int32_t direction, uint64_t id, int32_t scope, uint64_t objectId);
void List_shuffle_rows(uint64_t id, int32_t scope, uint64_t objectId);
void List_shuffle_row(int32_t row, uint64_t id, int32_t scope, uint64_t objectId);
// "Remove list".
void List_remove(uint64_t id, int32_t scope, uint64_t objectId);
// The pane's reorder and regrouping, never a deletion: the old order's lists
// must be the database's display order and the new one must hold each of
// them once. Records "Change lists"; a refused order changes nothing and
// sends no event.
void List_reorder(int32_t scope, uint64_t objectId, const uint64_t* oldIds, const char* const* oldNames,
                  int32_t oldCount, const uint64_t* newIds, const char* const* newNames, int32_t newCount);
// A new list filled from a comma-separated text asset of the project (linked
// to the file when asked). No checkpoint; the project counts as unsaved.
void List_import(const char* fileName, const char* listName, int32_t scope, uint64_t objectId, bool link);

// Linked lists and their files. Those of the editor root's current scene
// and of the project, which a save writes, keep unsaved edits when their
// file changes: the author is told, and the next save asks.
// Calls visit with each linked list of the root's current scene and project.
void ForEachLinkedList(const PL::Handle<PL::AppRoot>& root,
                       const std::function<void(PL::ListDatabase& lists, uint64_t id)>& visit);
// One of them holds unsaved edits.
bool Lists_have_unsaved_edits();
// Their rows count as saved, and one with unsaved edits passes over its
// file's present rows (a save wrote its own, or they were given up).
void Lists_note_saved();
// Each one drops its unsaved edits (given up with "Don't Save"): its rows
// are those last taken, read or saved, or the file's where it holds rows
// not taken since (a file gone offers none).
void Lists_drop_unsaved_edits();
// One of them linked to the file holds unsaved edits while the file holds
// rows it has not taken, or is gone.
bool Lists_keep_edits_over(const char* file);
