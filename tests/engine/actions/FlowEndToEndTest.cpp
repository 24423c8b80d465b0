// A scene file written by the editor root holds a list, variables, tagged
// objects, a snapshot and a clickable whose click runs a repeat, a variable
// check, an overlap check, a wait for a click and a snapshot transition; a
// play root loads it and plays it through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineTickTest.h"
#include "support/TempDir.h"
#include "engine/actions/CheckObjectIntersectionAction.h"
#include "engine/actions/CheckVariableAction.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/SelectSnapshotAction.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/actions/WaitForClickAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagComponent.h"
#include "engine/sound/SoundManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::Add;


// Builds a scene with the editor root, saves it to a temporary folder, then loads the same file in
// a play root and drives it with pointer events and ticks. The helpers assemble objects and
// actions, and WriteScene wires them into one click sequence and keeps the saved bytes. WriteScene
// has to run first, since the file and the bytes compared at the end come from it. The steps pass
// values through scene variables: the repeat fills total, the check reads it, and the overlap
// branch sets hits.
void SetTo(const Handle<ActionSequence>& sequence, uint64_t target, const char* expression) {
    Handle<SetVariableAction> set = Add<SetVariableAction>(sequence);
    set->target.Set(target, 0, sequence->GetPool(), 0.0);
    set->expression->Set(expression);
}

// The bounds are corners relative to the object, so a half of 20 at x = 25 covers 5 to 45. A null
// tag leaves the object without a TagComponent.
Handle<GameObject> Square(const Handle<Scene>& scene, const char* name, Vec2 at, float half, const char* tag) {
    Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
    object->SetName(name);
    scene->AddObject(object);
    object->SetWorldPosition(at);
    object->SetBoundsPoints({{-half, -half}, {half, -half}, {half, half}, {-half, half}});
    if (tag) object->AddComponent<TagComponent>()->SetTag(tag);
    return object;
}

class FlowEndToEndTest : public test::EngineTickTest {
protected:
    // The ASSERT macros return from this function only, so a caller has to test HasFatalFailure
    // before going on.
    void WriteScene() {
        Handle<AppRoot> editor = GetEditorAppRoot(true);
        editor->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        ASSERT_TRUE(Load_scene("Flow.pls"));
        Handle<SceneAsset> asset = editor->sceneManager->GetCurrentAsset();
        Handle<Scene> scene = asset->GetScene();
        const int32_t pool = scene->GetPool();
        // SetValue hands back the variable's id, and the actions below refer to variables by that
        // id, not by name.
        const uint64_t total = scene->variables->SetValue("total", 0.0);
        const uint64_t hits = scene->variables->SetValue("hits", 0.0);
        const uint64_t row = scene->variables->SetValue("row", 0.0);
        const uint64_t scores = scene->lists->CreateList();
        scene->lists->SetListName(scores, "Scores");
        // The rows hold 0, 5, 10 and 15, which add up to 30. The expected total of 10 therefore
        // shows that the row variable carries the row number, 1 to 4, and not the row's value.
        for (int i = 0; i < 4; ++i) scene->lists->AppendRow(scores, ValueField::Constant(i * 5.0));

        // Hero covers x from -20 to 20 and Foe from 5 to 45, so they overlap. The tags differ in
        // case, while the check below asks for "enemy".
        Handle<GameObject> hero = Square(scene, "Hero", {0.0f, 0.0f}, 20.0f, "Enemy");
        Square(scene, "Foe", {25.0f, 0.0f}, 20.0f, "enemy");
        // This records Hero at (0, 0), the position the transition has to bring it back to.
        scene->AddSnapshot(); // everything where it stands now
        hero->SetWorldPosition({-60.0f, 30.0f});
        // The snapshot keeps the overlap: the check runs before it applies.
        hero->SetWorldPosition({10.0f, 5.0f});

        Handle<GameObject> button = Square(scene, "Button", {300.0f, 200.0f}, 40.0f, nullptr);
        Handle<ClickableComponent> clickable = button->AddComponent<ClickableComponent>();
        clickable->type = ClickableComponent::kClick;
        const Handle<ActionSequence>& actions = clickable->actions;
        Handle<RepeatForEachAction> each = Add<RepeatForEachAction>(actions);
        each->list = ListReference(scene->lists, scores, {});
        each->rowVariable.Set(row, 0, pool, 0.0);
        SetTo(each->child, total, "total + row");
        Handle<CheckVariableAction> check = Add<CheckVariableAction>(actions);
        check->variable.Set(total, 0, pool, 0.0);
        check->value = ValueField::Constant(10.0);
        // The overlap check sits in the match branch, so hits can become 1 only after total has
        // matched 10.
        Handle<CheckObjectIntersectionAction> overlap = Add<CheckObjectIntersectionAction>(check->matchSequence);
        overlap->first->SetValue(hero->GetUniqueId());
        overlap->SetTag("enemy");
        SetTo(overlap->overlapping, hits, "1");
        // Added to the outer sequence, not to the match branch: the wait follows the check
        // whatever its result.
        Add<WaitForClickAction>(actions);
        Handle<SelectSnapshotAction> select = Add<SelectSnapshotAction>(actions);
        select->snapshotId = scene->GetSnapshotId(0);
        select->duration = ValueField::Constant(1.0);

        ASSERT_TRUE(editor->assetDatabase->Save(Handle<Asset>(asset)));
        sceneBytes = ReadBytes(dir / "Flow.pls");
        // An empty buffer would make the byte comparison at the end of the test meaningless.
        ASSERT_FALSE(sceneBytes.empty());
    }

    TempDir dir;
    std::vector<uint8_t> sceneBytes;
};

TEST_F(FlowEndToEndTest, AClickRunsTheWholeFlow) {
    WriteScene();
    if (HasFatalFailure()) return;

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    // The call names no root. In WriteScene it filled the editor's scene; here the play root has
    // been fetched first and its scene manager is the one read next.
    ASSERT_TRUE(Load_scene("Flow.pls"));
    Handle<Scene> scene = play->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());
    Handle<GameObject> hero, foe, button;
    // The handles in WriteScene belong to the editor's scene, so the loaded objects are looked up
    // again by name.
    for (const Handle<GameObject>& object : scene->GetObjects()) {
        const std::string name = object->GetName()->CStr();
        if (name == "Hero") hero = object;
        if (name == "Foe") foe = object;
        if (name == "Button") button = object;
    }
    ASSERT_TRUE(hero.IsValid() && foe.IsValid() && button.IsValid());

    InputManager& input = *play->inputManager;
    const Vec2 at = play->cameraManager->WorldToScreen(button->GetWorldPosition());
    const int32_t x = static_cast<int32_t>(at.x), y = static_cast<int32_t>(at.y);
    // Press and release are fed in separate ticks, so the engine sees the button held for a frame
    // before it is let go.
    auto click = [&] {
        input.OnPointerDown(x, y, 0);
        Tick();
        input.OnPointerUp(x, y, false, 0);
        Tick();
    };
    input.OnPointerMove(x, y, 0.0f, 0.0f);
    click();
    EXPECT_EQ(scene->variables->GetValueByName("total"), 10.0); // 1 + 2 + 3 + 4
    EXPECT_EQ(scene->variables->GetValueByName("hits"), 1.0);
    EXPECT_TRUE(input.HasClickCapture(button->GetUniqueId())) << "waiting for the click";
    for (int i = 0; i < 3; ++i) Tick();
    click(); // ends the wait; the transition starts
    EXPECT_FALSE(input.HasClickCapture(button->GetUniqueId()));
    EXPECT_FALSE(input.CanReceiveClick(button->GetUniqueId())) << "the transition holds the clicks";
    // Together these ticks have to outlast the one-second transition; a shorter tick would need a
    // larger count.
    for (int i = 0; i < 20; ++i) Tick();

    EXPECT_EQ(scene->variables->GetValueByName("total"), 10.0);
    EXPECT_EQ(scene->variables->GetValueByName("hits"), 1.0);
    // Compared exactly: the transition has to end on the stored position itself, not merely close
    // to it.
    EXPECT_EQ(hero->GetWorldPosition().x, 0.0f);
    EXPECT_EQ(hero->GetWorldPosition().y, 0.0f);
    EXPECT_TRUE(input.CanReceiveClick(0x5EED)) << "no capture remains";
    EXPECT_EQ(button->GetComponent<ClickableComponent>()->actions->GetIndex(), -1);

    // The root is taken down before the file is read again, so a write made during shutdown would
    // show up too.
    UnregisterAppRoot(play->GetPool());
    EXPECT_EQ(ReadBytes(dir / "Flow.pls"), sceneBytes) << "play writes nothing to the project";
}

} // namespace
} // namespace PL
