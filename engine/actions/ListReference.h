#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/Handle.h"

namespace PL {

class GameObject;
class GameObjectReference;
class ListDatabase;
struct FieldValue;

// The value of a list field: a list key in one scope (0 the current scene's
// lists, 1 the project's, 2 none, 3 the owner object's).
struct ListReference {
    enum Scope : int32_t { kScopeScene = 0, kScopeProject = 1, kScopeNone = 2, kScopeObject = 3 };
    static constexpr size_t kPackedSize = 24;

    uint64_t key = 0;
    int32_t scope = kScopeNone;
    Handle<GameObjectReference> owner;

    ListReference() = default;
    // The list of that key in the database's scope; with a valid owner object,
    // that object's list (scope 3).
    ListReference(const Handle<ListDatabase>& database, uint64_t listKey, const Handle<GameObject>& ownerObject);
    // Owner = the object (by its unique id, in its pool); scope 3.
    void SetOwnerObject(const Handle<GameObject>& object);

    // The list database the reference names in the pool's root; empty for
    // scope 2, an unknown scope, no scene or an owner that is gone. Nothing is
    // created here.
    Handle<ListDatabase> GetDatabase(int32_t pool) const;

    // key (8), scope (4), reserved (4), owner value or -1 for none (8).
    void Pack(uint8_t out[kPackedSize]) const;
    // Null data, or fewer than kPackedSize bytes, is {0, 2, none}.
    void Unpack(const uint8_t* data, size_t size, int32_t pool);

    void ExportField(FieldValue& entry) const;
    void ImportField(const FieldValue& entry, int32_t pool);
};

} // namespace PL
