/*
 * Finds the variable database that a scope code stands for and replays recorded variable edits
 * against it. A checkpoint keeps ids, names and values but no database, so Undo and Redo look the
 * database up through GetDatabase each time and do nothing when it is gone. For a changed value or
 * name, value and name hold the state before, newValue and newName the state after. Object scope
 * is not looked up through the selection again but through the owner captured when the checkpoint
 * was filled in.
 */
#include "editor/core/UndoChangeVariable.h"

#include "engine/core/AppRoot.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"

namespace PL {

// A missing root, manager, scene, project or selected object and an unknown scope code all end in
// an empty handle, so callers need to test only the result.
Handle<VariableDatabase> FindVariableDatabase(const Handle<AppRoot>& root, int32_t scope) {
    if (!root.IsValid()) return {};
    switch (scope) {
    case VariableDatabase::kScopeScene: {
        Handle<Scene> scene = root->sceneManager.IsValid() ? root->sceneManager->GetCurrentScene() : Handle<Scene>();
        return scene.IsValid() ? scene->GetVariables() : Handle<VariableDatabase>();
    }
    case VariableDatabase::kScopeProject:
        return root->project.IsValid() ? root->project->variables : Handle<VariableDatabase>();
    case VariableDatabase::kScopeSystem:
        return root->project.IsValid() ? root->project->systemVariables : Handle<VariableDatabase>();
    case VariableDatabase::kScopeObject: {
        Handle<GameObject> object = SelectedVariableOwner(root);
        return object.IsValid() ? object->GetVariables() : Handle<VariableDatabase>();
    }
    default:
        return {};
    }
}

Handle<GameObject> SelectedVariableOwner(const Handle<AppRoot>& root) {
    if (!root.IsValid() || !root->selectionManager.IsValid() || root->selectionManager->GetCount() != 1) return {};
    return root->selectionManager->GetSelected(0);
}

namespace {
Handle<StringObject> Text(int32_t pool, const char* text) { return StringObject::Create(pool, text ? text : ""); }
const char* CStr(const Handle<StringObject>& s) { return s.IsValid() ? s->CStr() : ""; }

} // namespace

void UndoChangeVariable::CaptureOwner() {
    // The selection is read now, while it still names the edited object. The root comes from the
    // checkpoint's own pool.
    if (scope == VariableDatabase::kScopeObject) owner = SelectedVariableOwner(GetAppRoot(GetPool()));
}

void UndoChangeVariable::Set(uint64_t id, const char* text, int32_t k, int32_t s, double v) {
    variableId = id;
    name = Text(GetPool(), text);
    kind = k;
    scope = s;
    value = v;
    // Must follow the assignment of scope, which decides whether an owner is captured.
    CaptureOwner();
}

void UndoChangeVariable::SetNewName(const char* text) { newName = Text(GetPool(), text); }

void UndoChangeVariable::SetOrders(int32_t s, const uint64_t* before, const char* const* beforeNames,
                                   int32_t countBefore, const uint64_t* after, const char* const* afterNames,
                                   int32_t countAfter, const int32_t* beforeRows) {
    // Leaves name as it is. A valid name means Set ran for this checkpoint too, and Undo and Redo
    // take that as the sign that the reorder also deleted a variable.
    kind = kOrderChanged;
    scope = s;
    CaptureOwner();
    orders.Assign(before, beforeNames, countBefore, after, afterNames, countAfter, beforeRows);
}

Handle<VariableDatabase> UndoChangeVariable::GetDatabase() const {
    if (scope != VariableDatabase::kScopeObject) return FindVariableDatabase(GetAppRoot(GetPool()), scope);
    // The object may have left the scene (deleted, or another scene loaded).
    if (!owner.IsValid() || !owner->GetScene().IsValid()) return {};
    return owner->GetVariables();
}

namespace {
// Create appends; a deleted variable goes back to its old row.
void MoveToPosition(const Handle<VariableDatabase>& database, uint64_t id, int32_t position) {
    const std::vector<VariableDatabase::OrderEntry>& order = database->GetOrder();
    // Acts only when the variable is the last entry, where Create puts it. With four entries,
    // positions 0 to 2 move it, while 3 is already its row and -1 means the row is unknown.
    if (position < 0 || order.empty() || order.back().id != id || size_t(position) >= order.size() - 1) return;
    std::vector<uint64_t> ids;
    std::vector<std::string> folders;
    ids.reserve(order.size());
    for (const VariableDatabase::OrderEntry& e : order) ids.push_back(e.id);
    ids.pop_back();
    // With the order A, B, C, X and position 1, ids becomes A, X, B, C.
    ids.insert(ids.begin() + position, id);
    std::vector<const char*> names(ids.size(), nullptr);
    // The reserve matters: names points into these strings, and a reallocation would leave the
    // pointers dangling.
    folders.reserve(ids.size());
    size_t source = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        // The moved variable is skipped so that source stays in step with the other entries: for
        // position 1, rows 0, 2 and 3 take old entries 0, 1 and 2.
        if (int32_t(i) == position) continue;
        const VariableDatabase::OrderEntry& e = order[source++];
        if (e.id == 0) {
            folders.push_back(e.name.IsValid() ? e.name->CStr() : "");
            names[i] = folders.back().c_str();
        }
    }
    database->SetOrder(ids.data(), names.data(), int32_t(ids.size()));
}
} // namespace

void UndoChangeVariable::Undo() {
    Handle<VariableDatabase> database = GetDatabase();
    if (!database.IsValid()) return;
    switch (kind) {
    case kAdded:
        database->Remove(variableId);
        break;
    case kDeleted:
        // The variable returns under its old id, so other checkpoints that refer to that id still
        // find it.
        database->Create(variableId, CStr(name), value);
        MoveToPosition(database, variableId, position);
        break;
    case kValueChanged:
        database->SetValueById(variableId, value);
        break;
    case kRenamed:
        database->Rename(variableId, CStr(name));
        break;
    case kOrderChanged:
        // The old order lists the deleted variable, so it has to exist again before that order is
        // applied. Redo runs the two steps the other way round.
        if (name.IsValid()) database->Create(variableId, name->CStr(), value);
        ApplyStoredOrder(*database, orders.before);
        break;
    default:
        break;
    }
}

void UndoChangeVariable::Redo() {
    Handle<VariableDatabase> database = GetDatabase();
    if (!database.IsValid()) return;
    switch (kind) {
    case kAdded:
        database->Create(variableId, CStr(name), value);
        break;
    case kDeleted:
        database->Remove(variableId);
        break;
    case kValueChanged:
        database->SetValueById(variableId, newValue);
        break;
    case kRenamed:
        database->Rename(variableId, CStr(newName));
        break;
    case kOrderChanged:
        ApplyStoredOrder(*database, orders.after);
        if (name.IsValid()) database->Remove(variableId);
        break;
    default:
        break;
    }
}

Handle<UndoChangeVariable> CreateUndoChangeVariable(const char* label, int32_t pool) {
    return CreateCheckpoint<UndoChangeVariable>(pool, label);
}

} // namespace PL
