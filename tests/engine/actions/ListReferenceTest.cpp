/*
 * Checks that a list reference keeps its key, scope and owner through packed bytes and through a
 * field entry, and that its scope picks the database it resolves to. Both forms store the owner as
 * a plain id, so reading one back takes the object pool to build a new owner reference. Reading
 * replaces what the target held before, which is shown by loading an ownerless form over one that
 * had an owner. Resolved databases are compared by id, with kEmptyId meaning no list.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/actions/ListReference.h"
#include "engine/core/Fields.h"
#include "engine/scene/Project.h"
#include "engine/variables/ListDatabase.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;

TEST(ListReferenceTest, StoredFormRoundTrips) {
    PlayHarness h;
    ListReference none;
    uint8_t bytes[ListReference::kPackedSize];
    none.Pack(bytes);
    // The packed form keeps the scope in four bytes at offset 8 and the owner in eight at offset
    // 16. An unset owner is stored as -1, not 0.
    int64_t owner = 0;
    std::memcpy(&owner, bytes + 16, 8);
    EXPECT_EQ(owner, -1);
    int32_t scope = 0;
    std::memcpy(&scope, bytes + 8, 4);
    EXPECT_EQ(scope, ListReference::kScopeNone);

    ListReference full;
    full.key = 0x1122334455667788ull;
    full.scope = ListReference::kScopeObject;
    full.owner = GameObjectReference::Create(0xCAFE, h.pool);
    full.Pack(bytes);
    ListReference back;
    back.Unpack(bytes, sizeof bytes, h.pool);
    EXPECT_EQ(back.key, full.key);
    EXPECT_EQ(back.scope, ListReference::kScopeObject);
    ASSERT_TRUE(back.owner.IsValid());
    EXPECT_EQ(back.owner->GetValue(), 0xCAFEu);

    none.Pack(bytes);
    back.Unpack(bytes, sizeof bytes, h.pool);
    EXPECT_FALSE(back.owner.IsValid());

    // Missing or short data: no list.
    full.Pack(bytes);
    // The bytes hold a real key and scope again, so reading even part of the short buffer would
    // show up as a nonzero key.
    back.Unpack(bytes, sizeof bytes - 1, h.pool);
    EXPECT_EQ(back.scope, ListReference::kScopeNone);
    EXPECT_EQ(back.key, 0u);
    back.Unpack(nullptr, 0, h.pool);
    EXPECT_EQ(back.scope, ListReference::kScopeNone);

    // Field entries carry the same three values.
    FieldValue entry{};
    full.ExportField(entry);
    EXPECT_EQ(static_cast<uint64_t>(entry.value.id), full.key);
    EXPECT_EQ(entry.listScope, ListReference::kScopeObject);
    EXPECT_EQ(entry.listOwner, 0xCAFEu);
    back.ImportField(entry, h.pool);
    EXPECT_EQ(back.key, full.key);
    EXPECT_EQ(back.owner->GetValue(), 0xCAFEu);
    none.ExportField(entry);
    back.ImportField(entry, h.pool);
    EXPECT_FALSE(back.owner.IsValid());
}

TEST(ListReferenceTest, DatabasesByScope) {
    PlayHarness h;
    Handle<GameObject> a = h.AddObject();
    // Scope 0 needs a scene database with an id of its own, or the comparison below would prove
    // nothing.
    if (!h.scene->lists.IsValid()) h.scene->lists = NewObject<ListDatabase>(h.pool);
    ASSERT_TRUE(h.root->project->lists.IsValid());
    auto database = [&](int32_t scope, uint64_t owner) {
        ListReference r;
        r.scope = scope;
        if (owner) r.owner = GameObjectReference::Create(owner, h.pool);
        return r.GetDatabase(h.pool).GetId();
    };
    EXPECT_EQ(database(0, 0), h.scene->lists.GetId());
    EXPECT_EQ(database(1, 0), h.root->project->lists.GetId());
    EXPECT_EQ(database(2, 0), kEmptyId);
    EXPECT_EQ(database(3, a->GetUniqueId()), a->GetLists().GetId());
    EXPECT_EQ(database(7, 0), kEmptyId);
    EXPECT_EQ(database(3, 0x5151), kEmptyId); // a missing owner
    EXPECT_EQ(database(3, 1), kEmptyId);      // modes are not read here

    // Written and read back, a scope-3 reference names the same owner's list.
    ListReference r;
    r.scope = 3;
    r.key = 9;
    r.owner = GameObjectReference::Create(a->GetUniqueId(), h.pool);
    uint8_t bytes[ListReference::kPackedSize];
    r.Pack(bytes);
    ListReference back;
    back.Unpack(bytes, sizeof bytes, h.pool);
    EXPECT_EQ(back.GetDatabase(h.pool).GetId(), a->GetLists().GetId());

    h.root->sceneManager->SetScene(Handle<SceneAsset>());
    EXPECT_EQ(database(0, 0), kEmptyId);
    // The handle still reaches the object, but without a scene its id no longer resolves to an
    // owner.
    EXPECT_EQ(database(3, a->GetUniqueId()), kEmptyId);
    EXPECT_EQ(database(1, 0), h.root->project->lists.GetId());
}

} // namespace
} // namespace PL
