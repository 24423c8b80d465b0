// The list commands. Every edit of a list's rows or name goes through one
// pattern: record the list, change it, record it again, push in the editor
// root. A game running in the editor changes its own lists without undo.
#include "editor/core/ListCommands.h"

#include <string>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/DisplayOrderCheck.h"
#include "editor/core/UndoChangeList.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/GameObject.h"

using namespace PL;

namespace {

// The lookup is repeated on each call from the current root, so no handle outlives a switch
// between the editor and a running game. The result may be invalid, and callers test it before
// use.
Handle<ListDatabase> Lists(int32_t scope, uint64_t objectId) {
    return FindListDatabase(CurrentRoot(), scope, ListOwner(scope, objectId));
}

// Rewraps the pointer as a handle of the base checkpoint type that the undo stack works with.
void Push(const Handle<AppRoot>& root, const Handle<UndoChangeList>& checkpoint) {
    PushCheckpoint(root, Handle<UndoManager::Checkpoint>(checkpoint.Get()));
}

// Records the list before and after the change; the checkpoint is pushed
// even when the change turns out to change nothing, but never for a list
// that is not there.
template <class Change>
void EditList(const char* label, uint64_t id, int32_t scope, uint64_t objectId, Change change) {
    Handle<AppRoot> root = CurrentRoot();
    Handle<ListDatabase> database = FindListDatabase(root, scope, ListOwner(scope, objectId));
    if (!database.IsValid()) return;
    // The id is tested before a checkpoint exists, so an unknown id leaves a log line and no step.
    if (!database->FindListConst(id)) {
        PL_LOG("%s: no list has the id %llu", label, static_cast<unsigned long long>(id));
        return;
    }
    // The order matters: SetChanged must run while the list still has its old rows and name,
    // CaptureAfter once the change is done, and the push last, when the step holds both states.
    Handle<UndoChangeList> checkpoint = CreateUndoChangeList(label, root->GetPool());
    checkpoint->SetChanged(id, scope, objectId);
    // The change runs here, before EditList returns, which is why the callers' lambdas may capture
    // their parameters by reference.
    change(*database);
    checkpoint->CaptureAfter();
    Push(root, checkpoint);
}

// Rows may differ in length, so the width is that of the longest one: rows of 3, 1 and 2 entries
// give 3. An unknown id or a list without rows gives 0.
int32_t ColumnCount(const ListDatabase& database, uint64_t id) {
    const ListDatabase::ListRecord* list = database.FindListConst(id);
    size_t width = 0;
    if (list)
        for (const ListDatabase::Row& row : list->rows) width = std::max(width, row.size());
    return int32_t(width);
}

// The ids in display order, without the entries of key 0, which stand for no list: keys 5, 0, 9
// give 5, 9. Positions in the result therefore need not match positions in GetOrder.
std::vector<uint64_t> OrderIds(const ListDatabase& database) {
    std::vector<uint64_t> ids;
    ids.reserve(database.GetOrder().size());
    for (const ListDatabase::OrderEntry& e : database.GetOrder())
        if (e.key != 0) ids.push_back(e.key);
    return ids;
}

} // namespace

Handle<ListDatabase> List_get_database(int32_t scope, uint64_t objectId) { return Lists(scope, objectId); }

// Counts display rows, including those with key 0, and so gives the index range of List_get_id.
// List_get_list_count asks the database for its number of lists instead, and the two can differ.
int32_t List_get_count(int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    return database.IsValid() ? int32_t(database->GetOrder().size()) : 0;
}

int32_t List_get_list_count(int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    return database.IsValid() ? int32_t(database->GetListCount()) : 0;
}

// 0 has two meanings here: the index is out of range or there is no database, or the row at that
// index is an entry without a list.
uint64_t List_get_id(int32_t index, int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    if (!database.IsValid() || index < 0 || size_t(index) >= database->GetOrder().size()) return 0;
    return database->GetOrder()[size_t(index)].key;
}

const char* List_get_name(uint64_t id, int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    // The id is looked up first so that an unknown list reads as null, whatever GetListName would
    // give for it.
    return database.IsValid() && database->FindListConst(id) ? database->GetListName(id) : nullptr;
}

int32_t List_get_row_count(uint64_t id, int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    return database.IsValid() ? database->GetRowCount(id) : 0;
}

int32_t List_get_row_length(int32_t row, uint64_t id, int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    return database.IsValid() ? database->GetColumnCount(id, row) : 0;
}

// The width of the longest row. A column below it may still lie past the end of a shorter row, for
// which List_get_row_length gives the real length.
int32_t List_get_column_count(uint64_t id, int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    return database.IsValid() ? ColumnCount(*database, id) : 0;
}

bool List_entry_is_variable(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    return database.IsValid() && database->GetEntry(id, row, column).IsBound();
}

void List_get_entry(ListEntryInfo* info, int32_t row, int32_t column, uint64_t id, int32_t scope,
                    uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    // Without a database the caller's record stays as it was, so it should be initialised before
    // the call.
    if (!database.IsValid() || !info) return;
    const ListDatabase::Entry& entry = database->GetEntry(id, row, column);
    // A null variable name tells the caller that the entry is not bound to a variable.
    info->variableName = entry.IsBound() ? entry.GetVariableName(CurrentRoot()->GetPool()) : nullptr;
    info->variableId = entry.variableId;
    info->owner = entry.GetOwnerId();
}

double List_get_entry_value(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    // A bound entry is evaluated now, against the pool of its database. A missing database gives
    // 0.0 too, which can't be told from a stored zero.
    return database.IsValid() ? database->GetEntry(id, row, column).Evaluate(database->GetPool()) : 0.0;
}

bool List_is_linked(uint64_t id, int32_t scope, uint64_t objectId) {
    Handle<ListDatabase> database = Lists(scope, objectId);
    return database.IsValid() && database->HasSourceText(id);
}

// Fills the record with one row per display entry, in order. With no database it still sets the
// scope and object and gives a count of 0. The old rows pointer is overwritten, not freed, so a
// record used again must go through Lists_free first.
void Lists_get(ListInfoList* out, int32_t scope, uint64_t objectId) {
    if (!out) return;
    out->objectId = objectId;
    out->scope = scope;
    std::vector<ListInfo> rows;
    if (Handle<ListDatabase> database = Lists(scope, objectId)) {
        const std::vector<ListDatabase::OrderEntry>& order = database->GetOrder();
        rows.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            // A key other than 0 names a list, whose name is null if the database no longer has
            // it. An entry of key 0 has no list to ask, so its name is read by its position in the
            // order.
            const uint64_t key = order[i].key;
            if (key != 0)
                rows.push_back({database->FindListConst(key) ? database->GetListName(key) : nullptr, key});
            else
                rows.push_back({database->GetOrderName(int32_t(i)), 0});
        }
    }
    // Allocated even for zero rows, so the array is owned by the caller in that case as well and
    // is to be released with Lists_free.
    out->rows = new ListInfo[rows.size()];
    std::copy(rows.begin(), rows.end(), out->rows);
    out->count = int32_t(rows.size());
}

// The record comes by value: the caller's own copy keeps the old pointer and must not be read or
// freed again.
void Lists_free(ListInfoList lists) { delete[] lists.rows; }

// Doesn't use EditList, which requires the list to exist beforehand. Returns the new id, or 0 when
// there is no database. A null name leaves the list with whatever name CreateList gave it.
uint64_t List_create(const char* name, int32_t scope, uint64_t objectId) {
    Handle<AppRoot> root = CurrentRoot();
    Handle<ListDatabase> database = FindListDatabase(root, scope, ListOwner(scope, objectId));
    if (!database.IsValid()) return 0;
    const uint64_t id = database->CreateList();
    // Named before CaptureAfter, so the name belongs to the recorded state and needs no rename
    // step of its own.
    if (name) database->SetListName(id, name);
    Handle<UndoChangeList> checkpoint = CreateUndoChangeList("Create list", root->GetPool());
    checkpoint->SetCreated(id, scope, objectId);
    checkpoint->CaptureAfter();
    Push(root, checkpoint);
    return id;
}

void List_set_name(const char* name, uint64_t id, int32_t scope, uint64_t objectId) {
    // Refused ahead of EditList, so that no step is pushed for it.
    if (!name) {
        PL_LOG("List_set_name: refused a null name");
        return;
    }
    EditList("Rename list", id, scope, objectId, [&](ListDatabase& d) { d.SetListName(id, name); });
}

void List_move_row(int32_t from, int32_t to, uint64_t id, int32_t scope, uint64_t objectId) {
    EditList("Move list row", id, scope, objectId, [&](ListDatabase& d) { d.MoveRow(id, from, to); });
}

void List_insert_row(int32_t row, uint64_t id, int32_t scope, uint64_t objectId, double value) {
    // Tested outside the edit: a refused number changes nothing and records nothing.
    if (!StorableNumber("List_insert_row", value)) return;
    EditList("Insert list row", id, scope, objectId, [&](ListDatabase& d) {
        const int32_t rows = d.GetRowCount(id);
        // -1 appends and 0 to the row count inserts at that place, the count itself being the end.
        // With 3 rows, -1 to 3 are accepted and 4 is not.
        if (!d.FindListConst(id) || row < -1 || row > rows) return;
        d.InsertRow(id, ListDatabase::Entry::Constant(value), row);
        // Where the new row ended up. Appending to 3 rows makes 4, so it is row 3.
        const int32_t at = row == -1 ? d.GetRowCount(id) - 1 : row;
        // The new row starts with one entry and is filled with zeros up to the list's width, taken
        // once at the start of the loop. In a list 3 wide, value 7 becomes 7, 0, 0; in a list that
        // was empty the width is 1 and nothing is added.
        for (int32_t width = ColumnCount(d, id); d.GetColumnCount(id, at) < width;)
            d.AppendEntry(id, ListDatabase::Entry::Constant(0.0), at);
    });
}

void List_insert_column(uint64_t id, int32_t scope, uint64_t objectId) {
    EditList("Insert list column", id, scope, objectId, [&](ListDatabase& d) {
        // Each row grows by one zero at its own end, so uneven rows stay uneven: lengths 3 and 1
        // become 4 and 2. A list without rows gains nothing.
        for (int32_t r = 0, n = d.GetRowCount(id); r < n; ++r) d.AppendEntry(id, ListDatabase::Entry::Constant(0.0), r);
    });
}

void List_set_entry_value(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId,
                          double value) {
    if (!StorableNumber("List_set_entry_value", value)) return;
    EditList("Set entry value", id, scope, objectId, [&](ListDatabase& d) {
        // A new entry with variable id 0 and owner 0, so no binding from the cell's old entry is
        // carried into the number.
        ListDatabase::Entry entry;
        entry.Set(0, 0, d.GetPool(), value);
        d.SetEntry(id, entry, row, column);
    });
}

void List_set_entry(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId, ListEntryInfo info) {
    EditList("Set list entry", id, scope, objectId, [&](ListDatabase& d) {
        // A new entry, not a copy: a copy would share the old owner
        // reference, which the recorded rows still hold.
        ListDatabase::Entry entry;
        // The variable id and owner decide the binding; info.variableName is not read.
        entry.Set(info.variableId, info.owner, d.GetPool(), 0.0);
        d.SetEntry(id, entry, row, column);
    });
}

void List_remove_entry(int32_t row, int32_t column, uint64_t id, int32_t scope, uint64_t objectId) {
    EditList("Remove list entry", id, scope, objectId, [&](ListDatabase& d) { d.RemoveEntry(id, row, column); });
}

void List_remove_row(int32_t row, uint64_t id, int32_t scope, uint64_t objectId) {
    EditList("Remove list row", id, scope, objectId, [&](ListDatabase& d) { d.RemoveRow(id, row); });
}

void List_sort_rows(int32_t direction, uint64_t id, int32_t scope, uint64_t objectId) {
    EditList("Sort rows", id, scope, objectId, [&](ListDatabase& d) {
        // Any direction other than 1 or -1 leaves the rows in their order.
        if (direction == 1) d.SortRows(id);
        if (direction == -1) d.SortRowsDescending(id);
    });
}

void List_shuffle_rows(uint64_t id, int32_t scope, uint64_t objectId) {
    // CaptureAfter runs after the shuffle, so the step records the order that chance produced.
    EditList("Shuffle rows", id, scope, objectId, [&](ListDatabase& d) { d.ShuffleRows(id); });
}

void List_shuffle_row(int32_t row, uint64_t id, int32_t scope, uint64_t objectId) {
    EditList("Shuffle row", id, scope, objectId, [&](ListDatabase& d) { d.ShuffleEntries(id, row); });
}

void List_remove(uint64_t id, int32_t scope, uint64_t objectId) {
    Handle<AppRoot> root = CurrentRoot();
    Handle<ListDatabase> database = FindListDatabase(root, scope, ListOwner(scope, objectId));
    if (!database.IsValid()) return;
    // Nothing to remove is no step: its undo would make a list.
    if (!database->FindListConst(id)) {
        PL_LOG("List_remove: no list has the id %llu", static_cast<unsigned long long>(id));
        return;
    }
    // The step is made before RemoveList, while the list can still be recorded. On a root that is
    // not the editor's, the list is removed without one.
    if (IsEditorRoot(root)) {
        Handle<UndoChangeList> checkpoint = CreateUndoChangeList("Remove list", root->GetPool());
        checkpoint->SetRemoved(id, scope, objectId);
        Push(root, checkpoint);
    }
    database->RemoveList(id);
}

void List_reorder(int32_t scope, uint64_t objectId, const uint64_t* oldIds, const char* const* oldNames,
                  int32_t oldCount, const uint64_t* newIds, const char* const* newNames, int32_t newCount) {
    Handle<AppRoot> root = CurrentRoot();
    Handle<ListDatabase> database = FindListDatabase(root, scope, ListOwner(scope, objectId));
    if (!database.IsValid()) return;
    // A reorder never deletes: every list keeps its row.
    uint64_t dropped = 0;
    std::vector<const char*> renames;
    std::vector<int32_t> oldRows;
    // The caller's orders are checked against the database's present ids before anything is
    // recorded or changed. The check also fills the names to set and the old rows that the step
    // needs.
    if (!CheckDisplayOrders("List_reorder", OrderIds(*database), oldIds, oldNames, oldCount, newIds, newNames,
                            newCount, 0, &dropped, &renames, &oldRows))
        return;
    ReportEditorCommand("List_reorder");
    Handle<UndoChangeList> checkpoint = CreateUndoChangeList("Change lists", root->GetPool());
    // Both orders are handed over explicitly, so the step can be pushed before SetOrder runs and
    // needs no CaptureAfter.
    checkpoint->SetOrders(scope, objectId, oldIds, oldNames, oldCount, newIds, newNames, newCount, oldRows.data());
    Push(root, checkpoint);
    database->SetOrder(newIds, renames.data(), newCount);
}

void List_import(const char* fileName, const char* listName, int32_t scope, uint64_t objectId, bool link) {
    Handle<AppRoot> root = CurrentRoot();
    Handle<GameObject> owner = ListOwner(scope, objectId);
    Handle<ListDatabase> database = FindListDatabase(root, scope, owner);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!fileName) {
        PL_LOG("List_import: refused a null file name");
        return;
    }
    if (!database.IsValid() || !assets.IsValid()) return;
    // The name is checked before it is used to look for or load a file.
    if (!assets->IsSafeName(fileName)) {
        PL_LOG("List_import: refused the file name \"%s\"", fileName);
        return;
    }
    // A missing file would load as an empty text: no list from it.
    Handle<TextAsset> asset = assets->Exists(fileName) ? assets->GetTextAsset(fileName, true) : Handle<TextAsset>();
    if (!asset.IsValid() || !asset->IsLoaded()) {
        PL_LOG("List_import: cannot read \"%s\"", fileName);
        return;
    }
    // The list is created once the text has loaded, so a failed import leaves no empty list
    // behind.
    const uint64_t id = database->CreateList();
    database->ImportText(id, asset, owner);
    if (listName) database->SetListName(id, listName);
    // Linking keeps the text asset as the list's source, which List_is_linked then reports.
    // Without it the rows are a one-time copy.
    if (link) database->SetSourceText(id, owner, asset);
    // An object's list counts as an edit of that object; a list without an owner marks the
    // project.
    if (owner.IsValid()) MarkObjectEdited(owner);
    else MarkProjectDirty();
}

// Visits linked lists of the scene, then of the project. Lists that belong to objects are not
// visited, so the functions below that use it don't cover them either.
void ForEachLinkedList(const Handle<AppRoot>& root, const std::function<void(ListDatabase& lists, uint64_t id)>& visit) {
    for (const int32_t scope : {int32_t(ListDatabase::kScopeScene), int32_t(ListDatabase::kScopeProject)}) {
        Handle<ListDatabase> database = FindListDatabase(root, scope, Handle<GameObject>());
        if (!database.IsValid()) continue;
        // The ids are gathered first because a visit may change the database, and the loop over
        // its order must not run meanwhile.
        std::vector<uint64_t> linked;
        for (const ListDatabase::OrderEntry& entry : database->GetOrder())
            if (database->HasSourceText(entry.key)) linked.push_back(entry.key);
        for (const uint64_t id : linked) visit(*database, id);
    }
}

bool Lists_have_unsaved_edits() {
    bool edited = false;
    // Asks the editor's root, not the current one, so the answer concerns the project's lists even
    // while a game plays. After the first hit the remaining visits do no more work.
    ForEachLinkedList(GetEditorAppRoot(false),
                      [&](ListDatabase& lists, uint64_t id) { edited = edited || lists.HasUnsavedEdits(id); });
    return edited;
}

void Lists_note_saved() {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    // Goes to the whole database of each scope, not list by list, so it doesn't use
    // ForEachLinkedList.
    for (const int32_t scope : {int32_t(ListDatabase::kScopeScene), int32_t(ListDatabase::kScopeProject)})
        if (Handle<ListDatabase> database = FindListDatabase(root, scope, Handle<GameObject>())) database->NoteSaved();
}

void Lists_drop_unsaved_edits() {
    ForEachLinkedList(GetEditorAppRoot(false), [](ListDatabase& lists, uint64_t id) { lists.DropUnsavedEdits(id); });
}

bool Lists_keep_edits_over(const char* file) {
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!file || !assets.IsValid()) return false;
    // The given file and each list's source both go through ResolvePath, so the comparison is
    // between resolved paths and not between spellings of a name.
    const std::string path = assets->ResolvePath(assets->MakeKey(file).c_str());
    bool kept = false;
    ForEachLinkedList(root, [&](ListDatabase& lists, uint64_t id) {
        // True needs one list that meets all three conditions: unsaved edits, a source that is
        // newer or gone, and this file as that source. An edited list whose file is unchanged
        // doesn't count. GetSourceText is used without a test because the visit covers linked
        // lists only.
        kept = kept || (lists.HasUnsavedEdits(id) && (lists.IsBehindSource(id) || lists.IsSourceGone(id)) &&
                        assets->ResolvePath(lists.GetSourceText(id)->GetName()) == path);
    });
    return kept;
}
