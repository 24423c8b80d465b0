// The motion components play in the runtime: a scene written by the editor
// root with a path follower, an animation, a sprite clip, a flipbook,
// focusable objects, a tag and a note is loaded into a play root and run
// through the engine's frame entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/EngineTickTest.h"
#include "support/TempDir.h"
#include "support/ImageTestSupport.h"
#include "engine/actions/FocusableComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/core/JobManager.h"
#include "engine/core/StorageInterface.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/FocusManager.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/NotesComponent.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TagComponent.h"
#include "engine/sound/SoundManager.h"

namespace PL {
namespace {


// Each test starts from a project that the editor root writes into dir. sceneBytes keeps the saved
// scene as it was before play, for comparison at the end.
class MotionEndToEndTest : public test::EngineTickTest {
protected:
    // Objects are made in pool 0, the same pool WriteProject passes when it creates the path
    // reference. The returned handle lets the caller chain AddComponent.
    static Handle<GameObject> Add(const Handle<Scene>& scene, const char* name, Vec2 at) {
        Handle<GameObject> object = NewObject<GameObject>(0);
        object->SetName(name);
        object->SetWorldPosition(at);
        scene->AddObject(object);
        return object;
    }

    // The ASSERT macros return from this function alone, so a caller has to test HasFatalFailure
    // before it goes on.
    void WriteProject() {
        Handle<AppRoot> editor = GetEditorAppRoot(true);
        editor->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
        ASSERT_TRUE(WriteSolidPng(dir / "red.png", 16, 2, red));
        ASSERT_TRUE(WriteSolidPng(dir / "green.png", 16, 2, green));
        ASSERT_TRUE(WriteSolidPng(dir / "sheet.png", 64, 32, red));

        ASSERT_TRUE(Load_scene("Motion.pls"));
        Handle<SceneAsset> asset = editor->sceneManager->GetCurrentAsset();
        Handle<Scene> scene = asset->GetScene();

        Handle<GameObject> path = Add(scene, "Path", {0, 0});
        Handle<PathComponent> spline = path->AddComponent<PathComponent>();
        // Passing the current point count as the index appends each point, giving a straight path
        // from x = 0 to x = 200. At speed 0.5 the follower is expected at 100 after ten ticks and
        // at 200 after twenty.
        for (float x : {0.0f, 100.0f, 200.0f}) spline->InsertPoint(path, spline->GetPointCount(), {x, 0});
        Handle<FollowPathComponent> follow = Add(scene, "Follower", {0, 0})->AddComponent<FollowPathComponent>();
        follow->SetTargetPath(GameObjectReference::Create(path->GetUniqueId(), 0));
        follow->speed = ValueField::Constant(0.5);

        // The mover starts at y = 0 and should reach 100 within the first ten ticks. Its x of 30
        // plays no part in the animation.
        Handle<AnimationComponent> rise = Add(scene, "Mover", {30, 0})->AddComponent<AnimationComponent>();
        rise->target = AnimationComponent::kYPosition;
        rise->endValue = ValueField::Constant(100.0);
        rise->duration = ValueField::Constant(1.0);

        Handle<GameObject> sprite = Add(scene, "Sprite", {300, 0});
        sprite->AddComponent<RenderImageComponent>()->SetImage(
            editor->assetDatabase->FindOrCreate<ImageAsset>("sheet.png", true));
        Handle<FrameAnimationComponent> clip = sprite->AddComponent<FrameAnimationComponent>();
        // The two rectangles split the 64 x 32 sheet into cells of 32 x 32. The second begins at x
        // = 32, and 32 / 64 gives the texture offset of 0.5 that the play test looks for.
        clip->AddRect({16, 16, 0, 0, 32, 32});
        clip->AddRect({48, 16, 32, 0, 64, 32});
        const int32_t run = clip->CreateSequence("Run");
        clip->AddFrame(run, 0, 0.25f);
        clip->AddFrame(run, 1, 0.25f);
        clip->SetPlayMode(run, FrameAnimationComponent::kLoop);
        clip->playOnStart = run;

        Handle<GameObject> book = Add(scene, "Book", {400, 0});
        book->AddComponent<RenderImageComponent>();
        Handle<FlipbookComponent> flipbook = book->AddComponent<FlipbookComponent>();
        flipbook->AddFileName("red.png");
        flipbook->AddFileName("green.png");
        flipbook->framesPerSecond = 4.0f;
        flipbook->tolerance = 0.0f;
        flipbook->StartLoad();

        Handle<GameObject> a = Add(scene, "A", {0, 100});
        Handle<GameObject> b = Add(scene, "B", {0, 0});
        // Neighbours are stored as object ids. A names B as its next object while B names none, so
        // the Tab order under test runs from A to B.
        a->AddComponent<FocusableComponent>()->neighbours[FocusableComponent::kNext] = b->GetUniqueId();
        b->AddComponent<FocusableComponent>();
        a->AddComponent<TagComponent>()->SetTag("Door");
        b->AddComponent<NotesComponent>()->SetText("Opens last");

        for (int i = 0; i < 3; ++i) Tick(); // the import codes one file per editor frame
        // Both pictures must be in the flipbook before the scene is saved, because the play test
        // starts from the saved file.
        ASSERT_EQ(flipbook->GetFrameCount(), 2);
        ASSERT_TRUE(editor->assetDatabase->Save(Handle<Asset>(asset)));
        sceneBytes = ReadBytes(dir / "Motion.pls");
        ASSERT_FALSE(sceneBytes.empty());
    }

    TempDir dir;
    std::vector<uint8_t> sceneBytes;
};

TEST_F(MotionEndToEndTest, EverythingMovesInPlay) {
    WriteProject();
    // A fatal failure inside WriteProject does not stop this body by itself.
    if (HasFatalFailure()) return;

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    // Load_scene is given no root, so the play root has to be the current one before the scene is
    // loaded.
    ASSERT_EQ(GetCurrentAppRoot(), play);
    ASSERT_TRUE(Load_scene("Motion.pls"));
    Handle<Scene> scene = play->sceneManager->GetCurrentScene();
    // Gives an empty handle when no object has the name. An object's name may itself be unset, so
    // that is tested before the comparison.
    auto named = [&](const char* name) {
        for (const Handle<GameObject>& object : scene->GetObjects())
            if (object->GetName().IsValid() && object->GetName()->Equals(name)) return object;
        return Handle<GameObject>();
    };
    const Handle<GameObject> follower = named("Follower"), mover = named("Mover"), sprite = named("Sprite"),
                             book = named("Book"), a = named("A"), b = named("B");
    ASSERT_TRUE(follower.IsValid() && mover.IsValid() && sprite.IsValid() && book.IsValid() && a.IsValid() &&
                b.IsValid());
    Handle<FollowPathComponent> follow = follower->GetComponent<FollowPathComponent>();
    Handle<AnimationComponent> rise = mover->GetComponent<AnimationComponent>();
    Handle<RenderImageComponent> sheet = sprite->GetComponent<RenderImageComponent>();
    Handle<FlipbookComponent> flipbook = book->GetComponent<FlipbookComponent>();
    ASSERT_TRUE(follow.IsValid() && rise.IsValid() && sheet.IsValid() && flipbook.IsValid());
    // The tag was saved as "Door", so this also shows that matching ignores case.
    ASSERT_TRUE(a->GetComponent<TagComponent>()->MatchesTag("door"));
    ASSERT_STREQ(b->GetComponent<NotesComponent>()->text->CStr(), "Opens last");
    uint32_t pixel = 0;
    // The red pixel's bytes 255, 0, 0, 255 read as a little-endian integer give 0xFF0000FF.
    std::memcpy(&pixel, flipbook->displayImage->GetPixels(), 4);
    EXPECT_EQ(pixel, 0xFF0000FFu) << "frame 0 at once";

    std::vector<float> offsets;
    // The offset is sampled after every tick, since the final value alone could not show that the
    // cells alternate.
    for (int i = 0; i < 10; ++i) {
        Tick();
        offsets.push_back(static_cast<float>(sheet->textureOffsetX.Evaluate(play->GetPool())));
    }
    EXPECT_NEAR(follower->GetWorldPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(follower->GetWorldPosition().y, 0.0f, 1e-3f);
    EXPECT_NEAR(mover->GetWorldPosition().y, 100.0f, 1e-3f);
    std::memcpy(&pixel, flipbook->displayImage->GetPixels(), 4);
    EXPECT_NE(pixel, 0xFF0000FFu) << "the flipbook moved on";
    int changes = 0;
    // Ten samples give nine neighbouring pairs. The lower bound of two leaves room for ticks that
    // do not fall exactly on the 0.25 s frame ends.
    for (size_t i = 1; i < offsets.size(); ++i) changes += offsets[i] != offsets[i - 1] ? 1 : 0;
    EXPECT_GE(changes, 2) << "the sprite's cell alternates (checked when each frame's 0.25 s have passed)";
    // Exact comparison works here because 0 and 0.5 both have exact float values.
    for (float offset : offsets) EXPECT_TRUE(offset == 0.0f || offset == 0.5f) << offset;

    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_NEAR(follower->GetWorldPosition().x, 200.0f, 1e-3f);
    // The follower is at the end of the path after twenty ticks; one more tick is allowed before
    // it must report that it has stopped.
    Tick();
    EXPECT_FALSE(follow->IsRunning());
    EXPECT_FALSE(rise->IsRunning());
    // A finished animation leaves the object at its end value instead of putting it back.
    EXPECT_NEAR(mover->GetWorldPosition().y, 100.0f, 1e-3f);

    InputManager& input = *play->inputManager;
    // Keys are passed as bits of a 64-bit mask, so the 1 is widened before the shift; a plain int
    // could not hold the higher bits.
    const uint64_t tab = uint64_t{1} << kKeyTab;
    // Press and release each get a tick of their own, so the input is seen in both states. The
    // first Tab lands on A, and the second follows A's kNext neighbour to B.
    input.OnKeyDown(tab);
    Tick();
    input.OnKeyUp(tab);
    Tick();
    EXPECT_EQ(play->focusManager->GetFocusedId(), a->GetUniqueId());
    input.OnKeyDown(tab);
    Tick();
    input.OnKeyUp(tab);
    Tick();
    EXPECT_EQ(play->focusManager->GetFocusedId(), b->GetUniqueId());

    // The file is read after the play root is unregistered, so a write made during its shutdown
    // would be caught too.
    UnregisterAppRoot(play->GetPool());
    EXPECT_EQ(ReadBytes(dir / "Motion.pls"), sceneBytes) << "play writes nothing to the project";
}

} // namespace
} // namespace PL
