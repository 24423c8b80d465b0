/*
 * Checks how a ValueField is stored in kPackedSize bytes and how it finds its variable when
 * evaluated. The first test packs a constant, an unowned and an owned field, compares the two
 * 8-byte halves and unpacks them again. The second puts variables on an object, in the project and
 * in the scene, then rebinds one field to each in turn. Both ask for the editor app root before
 * they touch a field.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/actions/ValueField.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GameObjectReference.h"
#include "engine/media/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/VariableDatabase.h"

namespace PL {
namespace {

struct Words {
    uint64_t first;
    uint64_t second;
};

// Uses memcpy because the byte buffer has no uint64_t alignment. The first half is the variable
// id, 0 for a constant; the second is the owner id when bound and the bits of the double when not.
Words Packed(const ValueField& field) {
    uint8_t bytes[ValueField::kPackedSize];
    field.Pack(bytes);
    Words w;
    std::memcpy(&w.first, bytes, 8);
    std::memcpy(&w.second, bytes + 8, 8);
    return w;
}

TEST(ValueFieldTest, StoredForms) {
    GetEditorAppRoot(true);
    ValueField constant;
    constant.Set(0, 0, 0, 1.5);
    double bits = 1.5;
    uint64_t expected;
    std::memcpy(&expected, &bits, 8);
    EXPECT_EQ(Packed(constant).first, 0u);
    EXPECT_EQ(Packed(constant).second, expected);

    ValueField bound;
    bound.Set(0, 0, 0, 5.0);
    // The field held 5.0 before; once bound, its second half must be the owner id 0 and not the
    // old double's bits.
    bound.Set(42, 0, 0, 0.0); // a project variable: no owner
    EXPECT_EQ(Packed(bound).first, 42u);
    EXPECT_EQ(Packed(bound).second, 0u);

    ValueField owned;
    owned.Set(9, 0xABCD, 0, 0.0);
    EXPECT_EQ(Packed(owned).second, 0xABCDu);

    for (const ValueField* source : {&constant, &bound, &owned}) {
        uint8_t bytes[ValueField::kPackedSize];
        source->Pack(bytes);
        ValueField back;
        back.Unpack(bytes, sizeof bytes, 0);
        EXPECT_EQ(back.variableId, source->variableId);
        EXPECT_EQ(back.GetOwnerId(), source->GetOwnerId());
        EXPECT_DOUBLE_EQ(back.constant, source->constant);
    }
    ValueField missing;
    missing.Set(3, 4, 0, 0.0);
    // No data resets a bound field to an unbound 0 instead of keeping id 3 and owner 4.
    missing.Unpack(nullptr, 0, 0);
    EXPECT_FALSE(missing.IsBound());
    EXPECT_FALSE(missing.owner.IsValid());
    EXPECT_DOUBLE_EQ(missing.Evaluate(0), 0.0);
}

TEST(ValueFieldTest, DatabaseSearchOrder) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    if (!scene->variables.IsValid()) scene->variables = NewObject<VariableDatabase>(0);
    Project& project = *root->project;
    ASSERT_TRUE(project.variables.IsValid());

    Handle<GameObject> parent = NewObject<GameObject>(0);
    Handle<GameObject> child = NewObject<GameObject>(0);
    child->SetParent(parent, -1);
    scene->AddObject(parent);
    scene->AddObject(child);
    const uint64_t onParent = parent->GetVariables()->SetValue("Health", 3.0);
    const uint64_t inProject = project.variables->SetValue("Coins", 11.0);
    const uint64_t inScene = scene->variables->SetValue("Doors", 2.0);

    ValueField field;
    field.Set(onParent, child->uniqueId, 0, 0.0); // found on the owner's parent
    EXPECT_DOUBLE_EQ(field.Evaluate(0), 3.0);
    // A write goes where the read found the variable, so the parent's database changes although
    // the field names the child.
    field.SetValue(0, 4.0);
    EXPECT_DOUBLE_EQ(parent->GetVariables()->GetValue(onParent), 4.0);

    field.Set(inProject, child->uniqueId, 0, 0.0);
    EXPECT_DOUBLE_EQ(field.Evaluate(0), 11.0);
    field.Set(inScene, 0, 0, 0.0);
    EXPECT_DOUBLE_EQ(field.Evaluate(0), 2.0);

    // Nobody holds it: the scene answers, reading 0 and ignoring writes.
    scene->variables->Remove(inScene);
    EXPECT_DOUBLE_EQ(field.Evaluate(0), 0.0);
    field.SetValue(0, 8.0);
    EXPECT_FALSE(scene->variables->HasVariable(inScene));
    child->ClearHierarchy();
}

} // namespace
} // namespace PL
