// The variable commands. Checkpoints are filled in every root and pushed
// only in the editor root; a game running in the editor changes its own
// variables without undo.
#include "editor/core/VariableCommands.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/DisplayOrderCheck.h"
#include "editor/core/UndoChangeVariable.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

using namespace PL;

namespace {

// Builds the array behind both listing commands. The databases are collected first, which fixes
// the order of the rows, and append then writes each one's rows. The sizes of the display orders
// serve only to reserve space, since append decides how many rows come out. The caller owns the
// returned array.
template <class Append>
VariableRecord* Listing(uint64_t objectId, int32_t* count, Append append) {
    Handle<AppRoot> root = CurrentRoot();
    std::vector<Handle<VariableDatabase>> databases;
    // The object comes from the id passed in and not from the selection, so an object that is not
    // selected can be listed too.
    if (objectId != 0 && objectId != ~uint64_t{0}) {
        Handle<GameObject> object = ResolveSceneObject(objectId);
        if (object.IsValid() && object->GetVariables().IsValid()) databases.push_back(object->GetVariables());
    }
    for (int32_t scope : {VariableDatabase::kScopeScene, VariableDatabase::kScopeProject,
                          VariableDatabase::kScopeSystem}) {
        Handle<VariableDatabase> database = FindVariableDatabase(root, scope);
        if (database.IsValid()) databases.push_back(database);
    }
    size_t total = 0;
    for (const Handle<VariableDatabase>& database : databases) total += database->GetOrder().size();
    std::vector<VariableInfo> rows;
    rows.reserve(total);
    for (const Handle<VariableDatabase>& database : databases) append(*database, rows);
    if (count) *count = int32_t(rows.size());
    VariableRecord* records = new VariableRecord[rows.size()];
    std::copy(rows.begin(), rows.end(), records);
    return records;
}

// Pushes in the editor root; a checkpoint made in a play root is dropped.
void Push(const Handle<AppRoot>& root, const Handle<UndoChangeVariable>& checkpoint) {
    PushCheckpoint(root, Handle<UndoManager::Checkpoint>(checkpoint.Get()));
}

// Leaves out the folder rows, giving the plain sequence of variables that Variable_reorder has the
// pane's old order checked against.
std::vector<uint64_t> OrderIds(const VariableDatabase& database) {
    std::vector<uint64_t> ids;
    ids.reserve(database.GetOrder().size());
    for (const VariableDatabase::OrderEntry& e : database.GetOrder())
        if (e.id != 0) ids.push_back(e.id);
    return ids;
}

// What was typed for a variable removed meanwhile (its row still on screen
// while another pane removed it) is told, never dropped unseen.
bool StillThere(const Handle<VariableDatabase>& database, uint64_t id, const std::string& typed) {
    // Without a database the answer is false and no alert appears. The alert is for a database
    // that exists but no longer holds the id.
    if (!database.IsValid() || database->HasVariable(id)) return database.IsValid();
    PL_LOG("Variable %" PRIu64 " no longer exists: %s was not stored", id, typed.c_str());
    ShowAlert((typed + " was not stored: its variable no longer exists.").c_str(),
              "Another change removed the variable while it was being edited.");
    return false;
}

// Folder rows count too, because Undo puts a deleted variable back at an index into the full
// order. In the order folder, A, B the position of B is 2.
int32_t DisplayPosition(const VariableDatabase& database, uint64_t id) {
    const std::vector<VariableDatabase::OrderEntry>& order = database.GetOrder();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].id == id) return int32_t(i);
    return -1;
}

} // namespace

Handle<VariableDatabase> Variable_get_database(int32_t scope) { return FindVariableDatabase(CurrentRoot(), scope); }

double Variable_get_value(uint64_t id, int32_t scope) {
    Handle<VariableDatabase> database = Variable_get_database(scope);
    return database.IsValid() && database->HasVariable(id) ? database->GetValue(id) : 0.0;
}

VariableRecord* Variable_get_all(uint64_t objectId, int32_t* count) {
    return Listing(objectId, count,
                   [](const VariableDatabase& d, std::vector<VariableInfo>& out) { d.AppendVariableInfos(out); });
}

VariableRecord* Variable_get_all_with_folders(uint64_t objectId, int32_t* count) {
    return Listing(objectId, count, [](const VariableDatabase& d, std::vector<VariableInfo>& out) {
        d.AppendVariableInfosWithFolders(out);
    });
}

// The count is not needed: delete[] matches the new[] in Listing.
void Variables_free(VariableRecord* records, int32_t) { delete[] records; }

void Variable_set_value(uint64_t id, int32_t scope, double value) {
    // Comes before any lookup, so a refused number touches neither the variable nor the undo
    // history.
    if (!StorableNumber("Variable_set_value", value)) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<VariableDatabase> database = FindVariableDatabase(root, scope);
    // Used only in the message StillThere shows. %g prints at most six significant digits, so the
    // buffer is ample.
    char typed[64];
    std::snprintf(typed, sizeof typed, "The value %g", value);
    if (!StillThere(database, id, typed)) return;
    const double old = database->GetValue(id);
    database->SetValueById(id, value);
    // Compares the bits, so going from 0.0 to -0.0 counts as a change although == calls the two
    // equal.
    const bool changed = std::memcmp(&old, &value, sizeof old) != 0;
    // Below single precision's 1e-5 the step is not worth an undo entry.
    if (std::fabs(float(value) - float(old)) < 1e-5f) {
        // The value is already stored but no checkpoint follows on this path, so the edit has to
        // be marked here, on the object for object scope and on the project otherwise. Going from
        // 1.0 to 1.000001 ends here: the step is about 1e-6, so it is stored and marked but cannot
        // be undone.
        if (changed && scope == VariableDatabase::kScopeObject) MarkObjectEdited(SelectedVariableOwner(root));
        else if (changed) MarkProjectDirty();
        return;
    }
    // The checkpoint is made in the root's pool because that pool is how it finds its root again
    // in GetDatabase.
    Handle<UndoChangeVariable> checkpoint = CreateUndoChangeVariable("Change Value", root->GetPool());
    // The old value goes into value, which Undo restores, and the new one into newValue, which
    // Redo sets.
    checkpoint->Set(id, database->GetName(id), UndoChangeVariable::kValueChanged, scope, old);
    checkpoint->newValue = value;
    Push(root, checkpoint);
}

uint64_t Variable_create(const char* name, int32_t scope) {
    ReportEditorCommand("Variable_create");
    Handle<AppRoot> root = CurrentRoot();
    Handle<VariableDatabase> database = FindVariableDatabase(root, scope);
    if (!name) {
        PL_LOG("Variable_create: refused a null name");
        return 0;
    }
    if (!database.IsValid()) return 0;
    // An id of 0 means the name is free, and the code goes on to create the variable.
    if (const uint64_t existing = database->GetId(name)) {
        // The name is taken: the variable starts again at 0, and undo gives
        // its value back rather than deleting it.
        const double old = database->GetValue(existing);
        database->SetValueById(existing, 0.0);
        // The signbit test catches an old value of -0.0, which equals 0.0 but is still altered by
        // the reset.
        if (old != 0.0 || std::signbit(old)) {
            Handle<UndoChangeVariable> checkpoint = CreateUndoChangeVariable("Change Value", root->GetPool());
            checkpoint->Set(existing, name, UndoChangeVariable::kValueChanged, scope, old);
            checkpoint->newValue = 0.0;
            Push(root, checkpoint);
        }
        return existing;
    }
    // The id returned here goes into the checkpoint, so that Redo can create the variable again
    // under the same id.
    const uint64_t id = database->SetValue(name, 0.0);
    Handle<UndoChangeVariable> checkpoint = CreateUndoChangeVariable("Add Variable", root->GetPool());
    checkpoint->Set(id, name, UndoChangeVariable::kAdded, scope, 0.0);
    Push(root, checkpoint);
    return id;
}

void Variable_set_name(uint64_t id, int32_t scope, const char* name) {
    ReportEditorCommand("Variable_set_name");
    Handle<AppRoot> root = CurrentRoot();
    Handle<VariableDatabase> database = FindVariableDatabase(root, scope);
    if (!name) {
        PL_LOG("Variable_set_name: refused a null name");
        return;
    }
    // The escapes are UTF-8 curly quotes around the typed name.
    if (!StillThere(database, id, std::string("The name \xE2\x80\x9C") + name + "\xE2\x80\x9D")) return;
    // Kept as a string of its own, so the old name outlives the rename.
    const std::string old = database->GetName(id);
    database->Rename(id, name);
    // The name is read back because the database has the last word on it. A refused rename leaves
    // the old name in place and records nothing, and otherwise the checkpoint gets the name really
    // stored.
    const std::string now = database->GetName(id);
    if (now == old) return;
    Handle<UndoChangeVariable> checkpoint = CreateUndoChangeVariable("Rename Variable", root->GetPool());
    checkpoint->Set(id, old.c_str(), UndoChangeVariable::kRenamed, scope, database->GetValue(id));
    checkpoint->SetNewName(now.c_str());
    Push(root, checkpoint);
}

void Variable_remove(uint64_t id, int32_t scope) {
    ReportEditorCommand("Variable_remove");
    Handle<AppRoot> root = CurrentRoot();
    Handle<VariableDatabase> database = FindVariableDatabase(root, scope);
    if (!database.IsValid() || !database->HasVariable(id)) return;
    // A play root skips the checkpoint altogether, since Push would drop it there. Name, value and
    // row must be read before Remove, because Undo rebuilds the variable from them.
    if (IsEditorRoot(root)) {
        Handle<UndoChangeVariable> checkpoint = CreateUndoChangeVariable("Delete Variable", root->GetPool());
        checkpoint->Set(id, database->GetName(id), UndoChangeVariable::kDeleted, scope, database->GetValue(id));
        checkpoint->position = DisplayPosition(*database, id);
        Push(root, checkpoint);
    }
    database->Remove(id);
}

// Checks the pane's two orders, records them, then applies the new one. With the old order A, B, C
// and the new order C, A, the missing variable is B: the entry is labelled as a deletion, the
// order C, A is set, and B is removed last.
void Variable_reorder(int32_t scope, const uint64_t* oldIds, const char* const* oldNames, int32_t oldCount,
                      const uint64_t* newIds, const char* const* newNames, int32_t newCount) {
    Handle<AppRoot> root = CurrentRoot();
    Handle<VariableDatabase> database = FindVariableDatabase(root, scope);
    if (!database.IsValid()) return;
    // The new order may drop one variable: the pane's deletion.
    uint64_t missing = 0;
    std::vector<const char*> renames;
    std::vector<int32_t> oldRows;
    // The 1 is the number of variables the new order may leave out. The last three arguments are
    // outputs: the dropped id, the names handed to SetOrder below, and the old rows kept in the
    // checkpoint.
    if (!CheckDisplayOrders("Variable_reorder", OrderIds(*database), oldIds, oldNames, oldCount, newIds, newNames,
                            newCount, 1, &missing, &renames, &oldRows))
        return;
    ReportEditorCommand("Variable_reorder");
    Handle<UndoChangeVariable> checkpoint =
        CreateUndoChangeVariable(missing ? "Delete variable" : "Change variables", root->GetPool());
    // Setting a name is what tells Undo and Redo that this reorder also deletes a variable. A
    // plain reorder leaves it empty.
    if (missing) {
        // The database's own name: the pane's text may be stale.
        checkpoint->Set(missing, database->GetName(missing), UndoChangeVariable::kOrderChanged, scope,
                        database->GetValue(missing));
    }
    checkpoint->SetOrders(scope, oldIds, oldNames, oldCount, newIds, newNames, newCount, oldRows.data());
    Push(root, checkpoint);
    // Runs after the checkpoint has read the dropped variable's name and value, and before the
    // removal, which is the sequence Redo repeats.
    database->SetOrder(newIds, renames.data(), newCount);
    if (missing) database->Remove(missing);
}
