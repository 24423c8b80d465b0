#include "editor/core/UndoChangeList.h"

#include "editor/core/CommandFrame.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {

Handle<ListDatabase> FindListDatabase(const Handle<AppRoot>& root, int32_t scope, const Handle<GameObject>& object) {
    if (!root.IsValid()) return {};
    switch (scope) {
    case ListDatabase::kScopeScene: {
        Handle<Scene> scene = root->sceneManager.IsValid() ? root->sceneManager->GetCurrentScene() : Handle<Scene>();
        return scene.IsValid() ? scene->GetLists() : Handle<ListDatabase>();
    }
    case ListDatabase::kScopeProject:
        return root->project.IsValid() ? root->project->lists : Handle<ListDatabase>();
    case ListDatabase::kScopeObject:
        return object.IsValid() ? object->GetLists() : Handle<ListDatabase>();
    default:
        return {};
    }
}

Handle<GameObject> ListOwner(int32_t scope, uint64_t objectId) {
    if (scope != ListDatabase::kScopeObject) return {};
    return ResolveSceneObject(objectId);
}

void UndoChangeList::SetTarget(int32_t k, uint64_t listKey, int32_t s, uint64_t id) {
    kind = k;
    key = listKey;
    scope = s;
    objectId = id;
    owner = ListOwner(s, id);
}

void UndoChangeList::SetCreated(uint64_t listKey, int32_t s, uint64_t id) { SetTarget(kCreated, listKey, s, id); }

void UndoChangeList::SetRemoved(uint64_t listKey, int32_t s, uint64_t id) {
    SetTarget(kRemoved, listKey, s, id);
    Capture(rowsBefore, nameBefore);
    position = -1;
    if (Handle<ListDatabase> database = GetDatabase()) {
        const std::vector<ListDatabase::OrderEntry>& order = database->GetOrder();
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i].key == listKey) position = int32_t(i);
    }
}

void UndoChangeList::SetChanged(uint64_t listKey, int32_t s, uint64_t id) {
    SetTarget(kChanged, listKey, s, id);
    Capture(rowsBefore, nameBefore);
    NoteRowsOver();
}

void UndoChangeList::NoteRowsOver() {
    Handle<ListDatabase> database = GetDatabase();
    if (!database.IsValid()) return;
    rowsOver = database->GetRowsOver(key);
    // The edit stands over the version the rows it starts from stood over.
    database->SetRowsOver(key, rowsOver);
}

void UndoChangeList::CaptureAfter() { Capture(rowsAfter, nameAfter); }

void UndoChangeList::SetOrders(int32_t s, uint64_t id, const uint64_t* before, const char* const* beforeNames,
                               int32_t countBefore, const uint64_t* after, const char* const* afterNames,
                               int32_t countAfter, const int32_t* beforeRows) {
    SetTarget(kOrderChanged, 0, s, id);
    orders.Assign(before, beforeNames, countBefore, after, afterNames, countAfter, beforeRows);
}

Handle<ListDatabase> UndoChangeList::GetDatabase() const {
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (scope != ListDatabase::kScopeObject) return FindListDatabase(root, scope, Handle<GameObject>());
    // The object may have left the scene (deleted, or another scene loaded).
    if (!owner.IsValid() || !owner->GetScene().IsValid()) return {};
    return owner->GetLists();
}

void UndoChangeList::Capture(ListDatabase::Rows& rows, Handle<StringObject>& name) const {
    Handle<ListDatabase> database = GetDatabase();
    if (!database.IsValid() || !database->FindListConst(key)) return;
    rows = *database->GetRows(key);
    const char* text = database->GetListName(key);
    // Null stays null: an unnamed list is written without a name.
    name = text ? StringObject::Create(GetPool(), text) : Handle<StringObject>();
}

void UndoChangeList::Apply(const Handle<ListDatabase>& database, const ListDatabase::Rows& rows,
                           const Handle<StringObject>& name) const {
    database->SetRows(key, rows);
    if (ListDatabase::ListRecord* list = database->FindList(key)) list->name = name;
    // Rows brought back that are not those the list took or saved stand
    // over the version of the file they were edited over: one the file no
    // longer holds makes them edits over a changed file, which the save
    // asks about. A linked list left with no unsaved edits takes the rows
    // its file gained meanwhile: older rows would stand for the file's.
    database->SetRowsOver(key, rowsOver);
    database->FollowSource(key);
}

namespace {
// AddList appends; a removed list goes back to its old row.
void MoveToPosition(const Handle<ListDatabase>& database, uint64_t key, int32_t position) {
    const std::vector<ListDatabase::OrderEntry>& order = database->GetOrder();
    if (position < 0 || order.empty() || order.back().key != key || size_t(position) >= order.size() - 1) return;
    std::vector<uint64_t> keys;
    std::vector<const char*> names;
    keys.reserve(order.size());
    names.reserve(order.size());
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        keys.push_back(order[i].key);
        names.push_back(order[i].key == 0 ? (order[i].name.IsValid() ? order[i].name->CStr() : "") : nullptr);
    }
    keys.insert(keys.begin() + position, key);
    names.insert(names.begin() + position, nullptr);
    // SetOrder makes new folder texts before it drops the old ones.
    database->SetOrder(keys.data(), names.data(), int32_t(keys.size()));
}
} // namespace

void UndoChangeList::Undo() {
    Handle<ListDatabase> database = GetDatabase();
    if (!database.IsValid()) return;
    switch (kind) {
    case kCreated:
        database->RemoveList(key);
        break;
    case kRemoved:
        database->AddList(key);
        Apply(database, rowsBefore, nameBefore);
        MoveToPosition(database, key, position);
        break;
    case kChanged:
        Apply(database, rowsBefore, nameBefore);
        break;
    case kOrderChanged:
        ApplyStoredOrder(*database, orders.before);
        break;
    default:
        break;
    }
}

void UndoChangeList::Redo() {
    Handle<ListDatabase> database = GetDatabase();
    if (!database.IsValid()) return;
    switch (kind) {
    case kCreated:
        database->AddList(key);
        Apply(database, rowsAfter, nameAfter);
        break;
    case kRemoved:
        database->RemoveList(key);
        break;
    case kChanged:
        Apply(database, rowsAfter, nameAfter);
        break;
    case kOrderChanged:
        ApplyStoredOrder(*database, orders.after);
        break;
    default:
        break;
    }
}

Handle<UndoChangeList> CreateUndoChangeList(const char* label, int32_t pool) {
    return CreateCheckpoint<UndoChangeList>(pool, label);
}

} // namespace PL
