/*
 * Exercises ValueField, which holds either a constant or a variable id with an optional owner, and
 * the lookup that leads from an id to the database holding it. An id is searched on the owner,
 * then on the owner's parent, in the project and in the scene, and reads and writes take the same
 * way. Further tests cover the packed form of two 8-byte words and the exchange with FieldValue
 * entries. Some tests work on the editor root with pool 0, others set up a PlayHarness and use its
 * pool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/actions/ActionMonitor.h"
#include "engine/variables/ValueField.h"
#include "engine/core/Fields.h"
#include "engine/core/AppRoot.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/VariableScopes.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/VariableDatabase.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

struct Words {
    uint64_t first;
    uint64_t second;
};

// The first word is the variable id. The second has two meanings: the constant's bits while the id
// is 0, the owner's id once the field is bound.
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
    // A constant is set before the binding on purpose: the second word must come out as 0 and not
    // as the bits of 5.0.
    bound.Set(0, 0, 0, 5.0);
    bound.Set(42, 0, 0, 0.0); // a project variable: no owner
    EXPECT_EQ(Packed(bound).first, 42u);
    EXPECT_EQ(Packed(bound).second, 0u);

    ValueField owned;
    owned.Set(9, 0xABCD, 0, 0.0);
    EXPECT_EQ(Packed(owned).second, 0xABCDu);

    // The three kinds, constant, bound and bound with owner, must each survive packing and
    // unpacking.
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
    // Bound and owned first, so the checks show that unpacking nothing clears both the id and the
    // owner.
    missing.Set(3, 4, 0, 0.0);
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
    // The child has no variable of this id itself, so the value 3 can come from nowhere but its
    // parent.
    field.Set(onParent, child->uniqueId, 0, 0.0); // found on the owner's parent
    EXPECT_DOUBLE_EQ(field.Evaluate(0), 3.0);
    // Writing searches like reading does, so the parent's variable changes and the child gets none
    // of its own.
    field.SetValue(0, 4.0);
    EXPECT_DOUBLE_EQ(parent->GetVariables()->GetValue(onParent), 4.0);

    // Neither the child nor its parent holds this id, and the search goes on to the project.
    field.Set(inProject, child->uniqueId, 0, 0.0);
    EXPECT_DOUBLE_EQ(field.Evaluate(0), 11.0);
    // Without an owner the search skips objects; the project does not know the id, and the scene
    // does.
    field.Set(inScene, 0, 0, 0.0);
    EXPECT_DOUBLE_EQ(field.Evaluate(0), 2.0);

    // Nobody holds it: the scene answers, reading 0 and ignoring writes.
    scene->variables->Remove(inScene);
    EXPECT_DOUBLE_EQ(field.Evaluate(0), 0.0);
    // Writing to an id that nobody holds must not bring the variable into being.
    field.SetValue(0, 8.0);
    EXPECT_FALSE(scene->variables->HasVariable(inScene));
    child->ClearHierarchy();
}

} // namespace
} // namespace PL

namespace PL {
namespace {

using test::PlayHarness;

// Set and SetVariable both have to drop the earlier constant. If 5.0 stayed, its bits would be
// packed where a bound field stores its owner, and unpacking would produce an owner that does not
// exist.
TEST(ValueFieldTest, BindingAConstantFieldStoresNoFalseOwner) {
    PlayHarness h;
    const uint64_t id = h.root->project->variables->SetValue("Score", 7.0);
    ValueField throughSetVariable;
    throughSetVariable.Set(0, 0, h.pool, 5.0);
    throughSetVariable.SetVariable(id, Handle<GameObjectReference>());
    ValueField throughSet;
    throughSet.Set(0, 0, h.pool, 5.0);
    throughSet.Set(id, 0, h.pool, 0.0);
    for (const ValueField* field : {&throughSetVariable, &throughSet}) {
        EXPECT_EQ(Packed(*field).first, id);
        EXPECT_EQ(Packed(*field).second, 0u);
        uint8_t bytes[ValueField::kPackedSize];
        field->Pack(bytes);
        ValueField back;
        back.Unpack(bytes, sizeof bytes, h.pool);
        EXPECT_FALSE(back.owner.IsValid());
        EXPECT_EQ(back.GetOwnerId(), 0u);
        // With no owner to look at, the id is found in the project, where Score is 7.
        EXPECT_DOUBLE_EQ(back.Evaluate(h.pool), 7.0);
    }
}

TEST(ValueFieldTest, ShortStoredFormsReadAsMissing) {
    PlayHarness h;
    ValueField field;
    field.Set(0, 0, h.pool, 1.5);
    uint8_t bytes[ValueField::kPackedSize];
    field.Pack(bytes);
    ValueField back;
    // The 9.0 tells a reset from an untouched field: one missing byte must give the constant 0,
    // neither 9.0 nor 1.5.
    back.Set(0, 0, h.pool, 9.0);
    back.Unpack(bytes, ValueField::kPackedSize - 1, h.pool);
    EXPECT_FALSE(back.IsBound());
    EXPECT_DOUBLE_EQ(back.constant, 0.0);
}

// The descriptor's kind decides which member of the value is written or read. An exported constant
// is truncated toward zero for an integer field, so 2.75 gives 2 and -2.75 gives -2, not -3.
TEST(ValueFieldTest, FieldValueEntries) {
    PlayHarness h;
    const FieldDescriptor integer = {FourCC("INTF"), "I", FieldKind::INTEGER, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0};
    const FieldDescriptor real = {FourCC("FLTF"), "F", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0};
    ValueField field;
    field.Set(0, 0, h.pool, 2.75);
    FieldValue entry{};
    // Set beforehand to show that exporting overwrites the flag with 0.
    entry.constantOnly = 1;
    field.ExportField(entry, integer);
    EXPECT_EQ(entry.value.i, 2);
    EXPECT_EQ(entry.constantOnly, 0);
    EXPECT_EQ(entry.boundVariable, 0u);
    field.ExportField(entry, real);
    EXPECT_FLOAT_EQ(entry.value.f, 2.75f);
    field.Set(0, 0, h.pool, -2.75);
    field.ExportField(entry, integer);
    EXPECT_EQ(entry.value.i, -2);
    // Out of range and NaN do not overflow the integer.
    field.Set(0, 0, h.pool, 1e20);
    field.ExportField(entry, integer);
    // 1e20 is held at the largest 32-bit integer. A plain cast of such a value, or of NaN, is
    // undefined in C++, so both are handled before converting.
    EXPECT_EQ(entry.value.i, INT32_MAX);
    field.Set(0, 0, h.pool, std::nan(""));
    field.ExportField(entry, integer);
    EXPECT_EQ(entry.value.i, 0);

    // A bound field travels as its id and owner, and comes back with a new owner reference.
    ValueField bound;
    bound.Set(77, 0xBEEF, h.pool, 0.0);
    bound.ExportField(entry, real);
    EXPECT_EQ(entry.boundVariable, 77u);
    EXPECT_EQ(entry.boundVariableOwner, 0xBEEFu);
    ValueField back;
    back.ImportField(entry, real, h.pool);
    EXPECT_EQ(back.variableId, 77u);
    EXPECT_EQ(back.GetOwnerId(), 0xBEEFu);
    // With the id at 0 the entry counts as a constant and the value is used. The owner id still in
    // the entry has no effect, and the earlier binding of the field is given up.
    entry.boundVariable = 0;
    entry.value.i = 12;
    back.ImportField(entry, integer, h.pool);
    EXPECT_FALSE(back.IsBound());
    EXPECT_DOUBLE_EQ(back.constant, 12.0);
}

TEST(ValueFieldTest, LookupsByNameAndById) {
    PlayHarness h;
    Project& project = *h.root->project;
    // The same id and name in the scene and in the project.
    h.scene->variables->Create(5000, "Score", 1.0);
    project.variables->Create(5000, "Score", 2.0);
    // By name the scene answers before the project, while the search by id in the next check
    // prefers the project. Code that mixes the two lookups can end up in different databases.
    EXPECT_EQ(FindVariableDatabase("Score", Handle<GameObject>(), h.pool).GetId(), h.scene->variables.GetId());
    EXPECT_EQ(ValueField::FindDatabase(5000, Handle<GameObjectReference>(), h.pool).GetId(), project.variables.GetId());
    EXPECT_FALSE(FindVariableDatabase("Nobody", Handle<GameObject>(), h.pool).IsValid());
    // Neither scene nor project has a variable called "time", so the system variables supply it.
    EXPECT_EQ(FindVariableDatabase("time", Handle<GameObject>(), h.pool).GetId(), project.systemVariables.GetId());

    Handle<GameObject> parent = h.AddObject();
    Handle<GameObject> child = h.AddObject(0, parent);
    parent->GetVariables()->SetValue("Score", 3.0);
    // The parent's own Score comes ahead of the scene's, even though the lookup starts at the
    // child.
    EXPECT_EQ(FindVariableDatabase("Score", child, h.pool).GetId(), parent->GetVariables().GetId());
    ValueField named;
    named.variableId = 5000;
    EXPECT_STREQ(named.GetVariableName(h.pool), "Score");
    named.variableId = 0;
    EXPECT_EQ(named.GetVariableName(h.pool), nullptr);
}

// Three databases hold the same id with the values 1, 2 and 3, so the result tells which of them
// was asked.
TEST(ValueFieldTest, TheOwnerDecidesNotTheRunningObject) {
    PlayHarness h;
    Handle<GameObject> a = h.AddObject();
    Handle<GameObject> b = h.AddObject();
    const uint64_t id = 9001;
    a->GetVariables()->Create(id, "Lives", 1.0);
    b->GetVariables()->Create(id, "Lives", 2.0);
    h.root->project->variables->Create(id, "Lives", 3.0);
    ValueField field;
    field.Set(id, b->GetUniqueId(), h.pool, 0.0);
    // Object a is now the running one, but the field names b as its owner and must give 2, not 1.
    h.Monitor().PushContext(ActionMonitor::MakeContext(a));
    EXPECT_DOUBLE_EQ(field.Evaluate(h.pool), 2.0);
    h.Monitor().PopContext();
    // With the owner gone the search goes on in the project.
    h.scene->RemoveObject(b);
    EXPECT_DOUBLE_EQ(field.Evaluate(h.pool), 3.0);
}

uint64_t PlusOne(uint64_t id) { return id + 1; }

TEST(ValueFieldTest, TheEditorsRemapAppliesToOwnerlessIdsInTheEditorRoot) {
    GetEditorAppRoot(true);
    // Packs the two words by hand, id first and owner second, so the test controls exactly what
    // Unpack sees.
    auto unpack = [](uint64_t id, uint64_t owner, int32_t pool) {
        uint8_t bytes[ValueField::kPackedSize];
        std::memcpy(bytes, &id, 8);
        std::memcpy(bytes + 8, &owner, 8);
        ValueField field;
        field.Unpack(bytes, sizeof bytes, pool);
        return field.variableId;
    };
    EXPECT_EQ(unpack(10, 0, 0), 10u); // identity until installed
    ValueField::SetVariableIdRemap(&PlusOne);
    EXPECT_EQ(unpack(10, 0, 0), 11u);
    // The id keeps its value because an owner is stored with it; the remap is meant for ids
    // without one.
    EXPECT_EQ(unpack(10, 0xABC, 0), 10u);
    {
        // The harness brings a pool of its own, and ids unpacked there pass unchanged although the
        // remap is still installed.
        PlayHarness h;
        EXPECT_EQ(unpack(10, 0, h.pool), 10u);
    }
    // The remap is static state. Left in place, it would shift the ownerless ids that later tests
    // unpack in the editor root.
    ValueField::SetVariableIdRemap(nullptr);
    EXPECT_EQ(unpack(10, 0, 0), 10u);
}

} // namespace
} // namespace PL
