/*
 * Names a list by key, scope and optional owner, and converts that name to and from packed bytes
 * and field entries. The reference holds no database: GetDatabase looks it up on each call, so the
 * result follows the current scene. Both stored forms use the same all-ones value for a missing
 * owner.
 */
#include "engine/actions/ListReference.h"

#include <cstring>

#include "engine/core/AppRoot.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/ListDatabase.h"

namespace PL {

namespace {
// All bits set, which is -1 when read as signed. An owner value of 0 is therefore not taken as
// "none".
constexpr uint64_t kNoOwner = ~0ull;

void SetOwner(Handle<GameObjectReference>& owner, uint64_t value, int32_t pool) {
    owner = value == kNoOwner ? Handle<GameObjectReference>() : GameObjectReference::Create(value, pool);
}
} // namespace

ListReference::ListReference(const Handle<ListDatabase>& database, uint64_t listKey,
                             const Handle<GameObject>& ownerObject)
    : key(listKey), scope(database.IsValid() ? database->GetScope() : kScopeNone) {
    // Runs after the scope was taken from the database, so a valid owner object overrides it with
    // kScopeObject.
    if (ownerObject.IsValid()) SetOwnerObject(ownerObject);
}

void ListReference::SetOwnerObject(const Handle<GameObject>& object) {
    if (!object.IsValid()) return;
    owner = GameObjectReference::Create(object->GetUniqueId(), object->GetPool());
    scope = kScopeObject;
}

Handle<ListDatabase> ListReference::GetDatabase(int32_t pool) const {
    Handle<AppRoot> root = GetAppRoot(pool);
    if (!root.IsValid()) return {};
    switch (scope) {
    case kScopeScene: {
        Handle<Scene> scene = GetCurrentScene(pool);
        return scene.IsValid() ? scene->GetLists() : Handle<ListDatabase>();
    }
    case kScopeProject: return root->project.IsValid() ? root->project->lists : Handle<ListDatabase>();
    case kScopeObject: {
        // The owner names a particular object; the modes 1 to 3 are not read here.
        Handle<Scene> scene = GetCurrentScene(pool);
        if (!scene.IsValid()) return {};
        Handle<GameObject> object = scene->ResolveReference(owner);
        return object.IsValid() ? object->GetLists() : Handle<ListDatabase>();
    }
    default: return {};
    }
}

void ListReference::Pack(uint8_t out[kPackedSize]) const {
    // Clears bytes 12 to 15, which no field fills. Key 5 in scope 1 without an owner gives 5 in
    // bytes 0 to 7, 1 in bytes 8 to 11, zeros, then eight 0xFF bytes.
    std::memset(out, 0, kPackedSize);
    std::memcpy(out, &key, 8);
    std::memcpy(out + 8, &scope, 4);
    const uint64_t ownerValue = owner.IsValid() ? owner->GetValue() : kNoOwner;
    std::memcpy(out + 16, &ownerValue, 8);
}

void ListReference::Unpack(const uint8_t* data, size_t size, int32_t pool) {
    // Reset first, so data of 23 bytes leaves an empty reference and not a mix with the old one.
    key = 0;
    scope = kScopeNone;
    owner = Handle<GameObjectReference>();
    if (!data || size < kPackedSize) return;
    std::memcpy(&key, data, 8);
    std::memcpy(&scope, data + 8, 4);
    uint64_t ownerValue;
    std::memcpy(&ownerValue, data + 16, 8);
    SetOwner(owner, ownerValue, pool);
}

void ListReference::ExportField(FieldValue& entry) const {
    entry.value.id = static_cast<int64_t>(key);
    entry.listScope = scope;
    entry.listOwner = owner.IsValid() ? owner->GetValue() : kNoOwner;
}

void ListReference::ImportField(const FieldValue& entry, int32_t pool) {
    // The cast undoes the one in ExportField, so keys above the signed range survive the round
    // trip. The scope is taken unchecked; GetDatabase answers an unknown one with an empty handle.
    key = static_cast<uint64_t>(entry.value.id);
    scope = entry.listScope;
    SetOwner(owner, entry.listOwner, pool);
}

} // namespace PL
