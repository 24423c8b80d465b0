/*
 * Checks that a list entry bound to an object's variable still resolves after one app root writes
 * it and another reads it. An editor root builds the object and the list and writes both into one
 * archive. A player root then reads those bytes, puts the object into its current scene and
 * evaluates the entry. Between the two halves pass the byte image, its length, the list key and
 * the variable id.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

Handle<Scene> MakeCurrentScene(const Handle<AppRoot>& root) {
    Handle<SceneAsset> asset = NewObject<SceneAsset>(root->GetPool());
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
    return root->sceneManager->GetCurrentScene();
}

// A list entry names an object's variable by the owner's unique id, so it
// finds that object again in another root after a file round trip.
TEST(ListOwnerTest, EntryFollowsItsOwnerThroughAFile) {
    uint8_t* image = nullptr;
    uint64_t length = 0;
    uint64_t key = 0, health = 0;
    {
        Handle<AppRoot> editor = GetEditorAppRoot(true);
        const int32_t pool = editor->GetPool();
        Handle<GameObject> b = NewObject<GameObject>(pool);
        b->SetName("B");
        health = b->GetVariables()->SetValue("Health", 42.0);
        Handle<ListDatabase> lists = NewObject<ListDatabase>(pool);
        key = lists->CreateList();
        ValueField entry;
        entry.SetVariable(health, GameObjectReference::Create(b->GetUniqueId(), pool));
        lists->AppendRow(key, entry);

        Handle<Archive> archive = NewObject<Archive>(pool);
        WriteObjectTree(archive, b, -1, 0);
        lists->Write(archive, -1);
        image = archive->Write(&length);
        ASSERT_NE(image, nullptr);
        // The editor root goes before the player root is made, so the entry has to find its owner
        // among the player's objects.
        UnregisterAppRoot(pool);
    }

    Handle<AppRoot> player = GetPlayerAppRoot(true);
    const int32_t pool = player->GetPool();
    Handle<Scene> scene = MakeCurrentScene(player);
    Handle<Archive> archive = NewObject<Archive>(pool);
    ASSERT_TRUE(archive->Read(image, length));
    std::vector<Handle<GameObject>> objects;
    ReadObjectsFromArchive(archive, objects, 0, pool);
    ASSERT_EQ(objects.size(), 1u);
    // The owner must be in the scene before the entry is evaluated, since the entry holds an id
    // and not the object.
    scene->AddObject(objects[0]);
    Handle<ListDatabase> lists = NewObject<ListDatabase>(pool);
    lists->Read(archive, -1, Handle<GameObject>());
    const ValueField& entry = lists->GetEntry(key, 0, 0);
    ASSERT_TRUE(entry.owner.IsValid());
    EXPECT_EQ(entry.Evaluate(pool), 42.0);
    // Changing the variable after the read tells a live lookup from a stored copy, which would
    // still give 42.
    objects[0]->GetVariables()->SetValueById(health, 7.0);
    EXPECT_EQ(entry.Evaluate(pool), 7.0);
    UnregisterAppRoot(pool);
}

} // namespace
} // namespace PL
