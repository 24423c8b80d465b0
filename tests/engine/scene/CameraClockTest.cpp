/*
 * Tests how screen shakes, per-object clocks and camera components act on the camera over
 * simulated frames, and how these components are stored. A fixture starts a play-mode root with an
 * empty scene, and tests add objects and components to it and then step time by hand. Each step
 * lets the scene process its components, after which the tests read the camera manager's position,
 * zoom and shake offset, along with the offsets recorded by a callback. That callback and the
 * random function are process-wide settings, so the fixture clears them after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Random.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/CameraComponent.h"
#include "engine/scene/ScreenShakeComponent.h"
#include "engine/scene/TimeScaleComponent.h"
#include "SteppedWorld.h"

namespace PL {
namespace {

// The callback receives two floats and no context, so it cannot reach the fixture and stores its
// results in a global. SetUp empties it, because it outlives each test.
std::vector<Vec2> g_offsets;
void OnOffset(float x, float y) { g_offsets.push_back(Vec2{x, y}); }

constexpr auto Const = &ValueField::Constant;

// A play-mode root with a current, empty scene; frames of fixed length.
class PlayWorld : public ::testing::Test, protected SteppedWorld {
protected:
    // The origin setting goes to the editor root's project before Start, and the play root is used
    // only once Start has set it up. Resetting the time scales leaves the project with its default
    // entry, which the descriptor test counts on.
    void SetUp() override {
        g_offsets.clear();
        CameraManager::SetOffsetCallback(&OnOffset);
        GetEditorAppRoot(true)->project->originLocation = 1; // centre: offsets are the shake alone
        Start(true);
        root->project->ResetTimeScales();
        camera = root->cameraManager;
        camera->SetPosition({0.0f, 0.0f});
        camera->SetZoom(1.0f);
    }
    // The callback is removed before the world stops, so nothing is recorded during shutdown.
    // Resetting the random function here covers a test that ends early while its own function is
    // still installed.
    void TearDown() override {
        CameraManager::SetOffsetCallback(nullptr);
        Stop();
        SetRandomFunction(nullptr);
    }
    // The parent is set before the position, so the position is relative to that parent. The
    // object joins the scene last, when both are in place.
    Handle<GameObject> Make(Vec2 position = {}, const Handle<GameObject>& parent = Handle<GameObject>()) {
        Handle<GameObject> o = NewObject<GameObject>(root->GetPool());
        if (parent.IsValid()) o->SetParent(parent, -1);
        o->SetLocalPosition(position);
        scene->AddObject(o);
        return o;
    }
    // Start comes after the parameters are set, so the shake begins with its final duration.
    // Callers may change the object's clock beforehand, as the slow shake below does.
    Handle<ScreenShakeComponent> Shake(const Handle<GameObject>& o, float duration, float amplitude, float frequency,
                                       float angle, int random = 0) {
        Handle<ScreenShakeComponent> s = o->AddComponent<ScreenShakeComponent>();
        s->SetParameters(Const(duration), Const(amplitude), Const(frequency), Const(angle), random);
        s->Start();
        return s;
    }
    void Frame(double dt) { Step(dt); }
    Handle<CameraManager> camera;
};

// A tolerance of 0 demands exact equality, which some tests use where a value must be reset or
// copied and not merely come close.
void ExpectVec(Vec2 a, Vec2 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

} // namespace

TEST_F(PlayWorld, LinearShakesSumAndFollowTheirAngle) {
    // amplitude 10, angular speed pi/2 rad/s: after 1 s the sine is 1.
    Shake(Make(), 5.0f, 10.0f, static_cast<float>(M_PI / 2), 90.0f);
    // The angle is measured from the y axis: the 90 degree shake above contributes 10 to x, and
    // this one at 0 degrees contributes 2 to y. The sum (10, 2) therefore shows both the direction
    // and the adding up.
    Shake(Make(), 5.0f, 2.0f, static_cast<float>(M_PI / 2), 0.0f);
    // With frequency 0 the sine never leaves 0, so this shake is active but adds nothing to the
    // sum, despite its amplitude of 10.
    Handle<ScreenShakeComponent> still = Shake(Make(), 5.0f, 10.0f, 0.0f, 45.0f);
    for (int i = 0; i < 10; ++i) Frame(0.1);
    ExpectVec(camera->GetShakeOffset(), {10.0f, 2.0f}, 1e-3f);
    ExpectVec(g_offsets.back(), {10.0f, 2.0f}, 1e-3f);
    ExpectVec(still->GetOffset(), {0.0f, 0.0f});
}

TEST_F(PlayWorld, RandomShakeStaysWithinItsAmplitude) {
    Handle<ScreenShakeComponent> s = Shake(Make(), 100.0f, 4.0f, 0.0f, 0.0f, 1);
    // A draw of 0 must give 4 / 2^31, about 1.9e-9, and not 0. The tolerance of 1e-9 is tight
    // enough to tell the two apart. A random offset is thus above 0 and at most the amplitude,
    // which the loop below checks with real draws.
    SetRandomFunction([] { return static_cast<int32_t>(0); });
    ExpectVec(s->GetOffset(), {4.0f / 2147483648.0f, 4.0f / 2147483648.0f}, 1e-9f);
    SetRandomFunction(nullptr);
    for (int i = 0; i < 200; ++i) {
        const Vec2 o = s->GetOffset();
        EXPECT_GT(o.x, 0.0f);
        EXPECT_LE(o.x, 4.0f);
        EXPECT_GT(o.y, 0.0f);
        EXPECT_LE(o.y, 4.0f);
    }
}

TEST_F(PlayWorld, ShakeLengthFollowsTheObjectClockAndZeroLastsOneFrame) {
    root->timeManager->SetClockScale(7, 0.5f);
    Handle<GameObject> slow = Make();
    slow->clockId = 7;
    Handle<ScreenShakeComponent> a = Shake(slow, 1.0f, 3.0f, 0.0f, 0.0f, 1);
    Handle<GameObject> normal = Make();
    Handle<ScreenShakeComponent> b = Shake(normal, 1.0f, 3.0f, 0.0f, 0.0f, 1);
    // Counts the frames in which each shake is active. On a half-speed clock a 1 s shake takes
    // about 2 s of real frames, so the 4 s loop outlasts both. The margin of one frame allows for
    // rounding at the end of each shake.
    int framesA = 0, framesB = 0;
    for (int i = 0; i < 40; ++i) {
        Frame(0.1);
        framesA += a->IsActive() ? 1 : 0;
        framesB += b->IsActive() ? 1 : 0;
    }
    EXPECT_NEAR(framesA, 2 * framesB, 1);

    // Duration 0: one frame of offset, then (0, 0) in the first frame without a shake.
    Shake(Make(), 0.0f, 5.0f, 0.0f, 0.0f, 1);
    // Both earlier shakes have run out by now, so this offset comes from the new shake alone. The
    // frame after it must still report (0, 0), otherwise the camera would stay displaced by the
    // last offset.
    Frame(0.1);
    EXPECT_GT(camera->GetShakeOffset().x, 0.0f);
    Frame(0.1);
    ExpectVec(camera->GetShakeOffset(), {0.0f, 0.0f}, 0.0f);
    ExpectVec(g_offsets.back(), {0.0f, 0.0f}, 0.0f);
}

TEST_F(PlayWorld, TimeScaleRunsFirstAndChildrenUseTheParentClock) {
    // The time scale processor has to come first in its phase so that the clock ids it writes are
    // already in force when later processors step their components in the same frame.
    const auto* phase1 = scene->GetPhaseProcessors(1);
    ASSERT_TRUE(phase1 && !phase1->empty());
    EXPECT_STREQ(phase1->front()->GetName(), "TimeScaleProcessor");

    const uint64_t slow = root->project->GetTimeScale(root->project->AddTimeScale("Slow", 0.0f)).clockId;
    root->project->ApplyTimeScales();
    Handle<GameObject> parent = Make({0.0f, 0.0f});
    Handle<TimeScaleComponent> ts = parent->AddComponent<TimeScaleComponent>();
    ts->clockId = slow;
    Handle<GameObject> child = Make({0.0f, 0.0f}, parent);
    // The shake sits on the child, which has no clock of its own, while the time scale sits on the
    // parent. Elapsed staying at 0 after the first frame proves both the inheritance and that the
    // new clock applied without a frame of delay.
    Handle<ScreenShakeComponent> s = Shake(child, 1.0f, 3.0f, 0.0f, 0.0f);
    Frame(0.1);
    EXPECT_EQ(parent->clockId, slow);
    EXPECT_EQ(s->elapsed, 0.0f);
    // A clock id the project lost runs on clock 0.
    ts->clockId = 999;
    Frame(0.1);
    EXPECT_NEAR(s->elapsed, 0.1f, 1e-5f);
}

TEST_F(PlayWorld, TimeScaleFieldsAndDescriptor) {
    Handle<GameObject> o = Make();
    Handle<TimeScaleComponent> ts = o->AddComponent<TimeScaleComponent>();
    // A new project has only "Default", clock 0.
    const ClassDescriptor* none = ts->GetDescriptor();
    ASSERT_EQ(none->fields[0].optionCount, 1u);
    EXPECT_STREQ(none->fields[0].options[0], "Default");
    EXPECT_EQ(ts->GetFields(false)[0].value.i, 0);

    root->project->AddTimeScale("Slow", 0.5f);
    const int32_t fast = root->project->AddTimeScale("Fast", 2.0f);
    Handle<StringObject> name = root->project->GetTimeScale(fast).name;
    const ClassDescriptor* two = ts->GetDescriptor();
    ASSERT_EQ(two->fields[0].optionCount, 3u);
    FieldValue* values = ts->GetFields(true);
    // The field holds a position in the option list, not a clock id: 0 is Default, 1 is Slow and 2
    // is Fast. SetFields turns it into the id of that time scale, and GetFields turns the id back
    // into a position.
    values[0].value.i = 2;
    ts->SetFields(values);
    FreeFieldValues(values, two);
    EXPECT_EQ(ts->clockId, root->project->GetTimeScale(fast).clockId);
    // The options are the descriptor's own copies.
    name->Set("Renamed");
    EXPECT_STREQ(two->fields[0].options[2], "Fast");
    EXPECT_EQ(ts->GetFields(false)[0].value.i, 2);
}

TEST_F(PlayWorld, CameraFollowsTheLastEnabledCameraWithinItsSpeed) {
    // Both cameras are enabled at first and the later one wins. The first has no speed limit, so
    // it jumps to its object as soon as it takes over.
    Handle<GameObject> first = Make({-50.0f, 0.0f});
    Handle<CameraComponent> c1 = first->AddComponent<CameraComponent>();
    c1->limitSpeed = 0;
    Handle<GameObject> second = Make({30.0f, 5.0f});
    Handle<CameraComponent> c2 = second->AddComponent<CameraComponent>();
    c2->speedX = Const(100.0);
    c2->speedY = Const(50.0);
    // At 100 units per second a 0.1 s frame allows 10 units in x, so the camera goes to 10 and
    // then 20 on its way to 30. In y the limit is 5 units, exactly the distance, so it arrives in
    // the first frame.
    Frame(0.1);
    ExpectVec(camera->GetPosition(), {10.0f, 5.0f});
    Frame(0.1);
    ExpectVec(camera->GetPosition(), {20.0f, 5.0f});
    // Five units away: reached exactly, not passed.
    second->SetLocalPosition({25.0f, 5.0f});
    Frame(0.1);
    EXPECT_EQ(camera->GetPosition().x, 25.0f);
    second->enabled = 0;
    Frame(0.1);
    ExpectVec(camera->GetPosition(), {-50.0f, 0.0f});

    // A negative speed moves towards the object like its size.
    second->enabled = 1;
    c2->speedX = Const(-100.0);
    c2->speedY = Const(0.0);
    // The camera starts at -50 and moves 10 units towards the object at 25, giving -40. The y
    // speed of 0 holds that axis at 0 although the object is at 5, so each axis is limited
    // separately.
    Frame(0.1);
    ExpectVec(camera->GetPosition(), {-40.0f, 0.0f});
}

TEST_F(PlayWorld, CameraClockScaleZoomAndZeroSpeed) {
    // With the object's clock stopped, a limited camera may move 0 units per frame. Without the
    // limit it jumps to the object regardless of the clock, as the second frame shows. The zoom
    // level 0 leaves the manager's zoom of 3 alone.
    root->timeManager->SetClockScale(5, 0.0f);
    Handle<GameObject> o = Make({40.0f, 40.0f});
    o->clockId = 5;
    Handle<CameraComponent> c = o->AddComponent<CameraComponent>();
    c->speedX = Const(100.0);
    c->speedY = Const(100.0);
    c->zoomLevel = Const(0.0);
    camera->SetZoom(3.0f);
    Frame(0.1);
    ExpectVec(camera->GetPosition(), {0.0f, 0.0f});
    EXPECT_EQ(camera->GetZoom(), 3.0f);
    c->limitSpeed = 0;
    Frame(0.1);
    ExpectVec(camera->GetPosition(), {40.0f, 40.0f});

    // Speeds 0 hold; zoom 2 wins over other changes every frame.
    o->clockId = 0;
    c->limitSpeed = 1;
    c->speedX = Const(0.0);
    c->speedY = Const(0.0);
    c->zoomLevel = Const(2.0);
    o->SetLocalPosition({90.0f, 90.0f});
    for (int i = 0; i < 3; ++i) {
        camera->SetZoom(5.0f);
        Frame(0.1);
        EXPECT_EQ(camera->GetZoom(), 2.0f);
    }
    ExpectVec(camera->GetPosition(), {40.0f, 40.0f});
}

TEST_F(PlayWorld, ACameraZoomLevelPastTheBoundsOrNotANumberLeavesTheZoomWithinThem) {
    Handle<GameObject> o = Make({10.0f, 20.0f});
    Handle<CameraComponent> c = o->AddComponent<CameraComponent>();
    c->limitSpeed = 0;
    const double kInf = std::numeric_limits<double>::infinity();
    // Levels beyond the bounds are pulled to the nearest limit with their sign kept, so minus
    // infinity gives the negative maximum, and a tiny positive level gives the minimum. NaN
    // changes nothing, which leaves the 3 set before the frame.
    const struct {
        double level;
        float zoom;
    } rows[] = {{kInf, CameraManager::kMaxZoom},
                {1e300, CameraManager::kMaxZoom},
                {-kInf, -CameraManager::kMaxZoom},
                {1e-30, CameraManager::kMinZoom},
                // A game's zoom is its own: the stage's bounds do not hold it.
                {40.0, 40.0f},
                {0.01, 0.01f},
                {std::numeric_limits<double>::quiet_NaN(), 3.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        // Setting the zoom again for each row keeps an earlier result from passing as this one's,
        // above all in the NaN row, which expects the old value to survive.
        camera->SetZoom(3.0f);
        c->zoomLevel = Const(row.level);
        Frame(0.1);
        EXPECT_EQ(camera->GetZoom(), row.zoom);
        ExpectVec(camera->GetPosition(), {10.0f, 20.0f});
    }
}

TEST_F(PlayWorld, ComponentChunksRoundTrip) {
    Handle<Archive> archive = NewObject<Archive>(root->GetPool());
    Handle<GameObject> o = Make();
    Handle<TimeScaleComponent> ts = o->AddComponent<TimeScaleComponent>();
    // Every byte of this id is different, so a lost half or a wrong byte order would show after
    // reading it back.
    ts->clockId = 0x1122334455667788ull;
    Handle<ScreenShakeComponent> sh = o->AddComponent<ScreenShakeComponent>();
    sh->SetParameters(Const(1.5), Const(2.5), Const(3.5), Const(4.5), 1);
    Handle<CameraComponent> cam = o->AddComponent<CameraComponent>();
    cam->zoomLevel = Const(1.25);
    cam->speedX = Const(7.0);
    cam->speedY = Const(-8.0);
    cam->limitSpeed = 0;
    const int32_t top = archive->AddChunk(FourCC("GOBJ"), -1, "\0", 1, true);
    const int32_t tsChunk = ts->Write(archive, top, 0);
    const int32_t shChunk = sh->Write(archive, top, 0);
    const int32_t camChunk = cam->Write(archive, top, 0);
    // The component's own chunk holds a single byte. Its values are in child chunks, which is why
    // Read is given the chunk's index to search from.
    EXPECT_EQ(archive->GetChunkSize(tsChunk), 1u);

    Handle<TimeScaleComponent> ts2 = Handle<TimeScaleComponent>(
        static_cast<TimeScaleComponent*>(CreateObject(FourCC("TIME"), root->GetPool())));
    ASSERT_TRUE(ts2.IsValid());
    ts2->Read(archive, tsChunk);
    EXPECT_EQ(ts2->clockId, 0x1122334455667788ull);
    // The static_cast relies on the type code to name the right class, since it does no check at
    // run time. The code here must stay matched to the class it is cast to.
    Handle<ScreenShakeComponent> sh2 = Handle<ScreenShakeComponent>(
        static_cast<ScreenShakeComponent*>(CreateObject(FourCC("CSHK"), root->GetPool())));
    sh2->Read(archive, shChunk);
    const int32_t pool = root->GetPool();
    EXPECT_EQ(sh2->duration.Evaluate(pool), 1.5);
    EXPECT_EQ(sh2->amplitude.Evaluate(pool), 2.5);
    EXPECT_EQ(sh2->frequency.Evaluate(pool), 3.5);
    EXPECT_EQ(sh2->angle.Evaluate(pool), 4.5);
    EXPECT_EQ(sh2->random.Evaluate(pool), 1.0);
    EXPECT_EQ(sh2->elapsed, 0.0f); // read in play mode: running
    Handle<CameraComponent> cam2 = Handle<CameraComponent>(
        static_cast<CameraComponent*>(CreateObject(FourCC("CNIM"), root->GetPool())));
    cam2->Read(archive, camChunk);
    EXPECT_EQ(cam2->GetZoom(), 1.25f);
    ExpectVec(cam2->GetSpeedLimit(), {7.0f, -8.0f}, 0.0f);
    EXPECT_EQ(cam2->limitSpeed, 0);

    // Odd forms: 'CNIM' without 'CZML' reads nothing; a short 'TMSL' is
    // missing; a 48-byte value chunk gives its first 16 bytes.
    Handle<Archive> odd = NewObject<Archive>(pool);
    const int32_t camOnly = odd->AddChunk(FourCC("CNIM"), -1, "\0", 1, true);
    const uint8_t off = 0;
    odd->AddChunk(FourCC("CZLS"), camOnly, &off, 1, true);
    Handle<CameraComponent> cam3 =
        Handle<CameraComponent>(static_cast<CameraComponent*>(CreateObject(FourCC("CNIM"), pool)));
    // The child chunk holds 0, which would turn the speed limit off if it were read. The limit
    // staying at 1 shows that the missing zoom chunk makes the reader skip the others too.
    cam3->Read(odd, camOnly);
    EXPECT_EQ(cam3->limitSpeed, 1);
    EXPECT_EQ(cam3->GetZoom(), 1.0f);
    const int32_t tsShort = odd->AddChunk(FourCC("TIME"), -1, "\0", 1, true);
    // Seven bytes are one short of the 8-byte id. The component still holds the id read earlier,
    // so getting 0 shows that a missing id resets the clock and does not keep the previous one.
    odd->AddChunk(FourCC("TMSL"), tsShort, "1234567", 7, true);
    ts2->Read(odd, tsShort);
    EXPECT_EQ(ts2->clockId, 0u);
    uint8_t wide[48] = {};
    const double five = 5.0;
    // A stored value takes 16 bytes with its number in the second half, so 5.0 goes to offset 8.
    // The rest is filled with 0xEE so that reading beyond the first 16 bytes would not go
    // unnoticed.
    std::memcpy(wide + 8, &five, 8);
    std::memset(wide + 16, 0xEE, 32);
    const int32_t shWide = odd->AddChunk(FourCC("CSHK"), -1, "\0", 1, true);
    odd->AddChunk(FourCC("CSDR"), shWide, wide, 48, true);
    // At 15 bytes the value is one byte short and is treated as absent. The amplitude becomes 0
    // although the same component held 2.5 from the earlier read.
    odd->AddChunk(FourCC("CSAM"), shWide, wide, 15, true);
    sh2->Read(odd, shWide);
    EXPECT_EQ(sh2->duration.Evaluate(pool), 5.0);
    EXPECT_EQ(sh2->amplitude.Evaluate(pool), 0.0);
}

} // namespace PL
