/*
 * Drives a camera through its setters and checks three things: the stored state, the
 * world-to-screen mapping and the values sent to the zoom and offset callbacks. The callbacks are
 * static, so cameras of different roots share them, and the tests record what they receive in one
 * global. Each test starts from an 800 x 600 design with its origin at the bottom left, where the
 * reset position is (400, 300). The later tests cover the limits: two sets of zoom bounds, a stage
 * floor that depends on the design size, and values that are not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/Project.h"

using namespace PL;

namespace {

// Values in the order the callbacks received them, so back() is the latest report.
struct Reports {
    std::vector<float> zooms;
    std::vector<Vec2> offsets;
};
// The callbacks are given only the new values and no context, so their record has to be reachable
// from free functions.
Reports g_reports;
void OnZoom(float zoom) { g_reports.zooms.push_back(zoom); }
void OnOffset(float x, float y) { g_reports.offsets.push_back(Vec2{x, y}); }

class CameraManagerTest : public ::testing::Test {
protected:
    // The origin and screen size must be set before ResetPosition, because the reset position
    // follows from them: (400, 300) here, (0, 0) with a centre origin. The record is cleared again
    // at the end so that whatever the setup itself reported is not counted by a test.
    void SetUp() override {
        g_reports = Reports();
        CameraManager::SetZoomCallback(&OnZoom);
        CameraManager::SetOffsetCallback(&OnOffset);
        root = GetEditorAppRoot(true);
        root->project->originLocation = ScreenSettings::kBottomLeft;
        root->project->SetScreenSize(800.0f, 600.0f);
        camera = root->cameraManager;
        camera->ResetPosition();
        camera->ResetZoom();
        g_reports = Reports();
    }
    // The callbacks are static and would outlive the fixture, so they are taken off before the
    // next test.
    void TearDown() override {
        CameraManager::SetZoomCallback(nullptr);
        CameraManager::SetOffsetCallback(nullptr);
    }
    Handle<AppRoot> root;
    Handle<CameraManager> camera;
};

// Compares each axis on its own. A tolerance of 0 demands the exact value, which later tests use
// to show that the position was not touched at all.
void ExpectVec(Vec2 a, Vec2 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

} // namespace

TEST_F(CameraManagerTest, EdgeCases) {
    const Vec2 centre{400.0f, 300.0f};
    ExpectVec(camera->GetPosition(), centre);

    // The lambdas capture nothing, so they convert to plain function pointers. They therefore
    // reach the camera through the argument and the reports through the global.
    struct Case {
        const char* name;
        void (*run)(CameraManager& c, Reports& before);
    };
    const Case cases[] = {
        {"SetZoom 0 stores and reports nothing",
         [](CameraManager& c, Reports&) {
             c.SetZoom(3.0f);
             g_reports = Reports();
             c.SetZoom(0.0f);
             EXPECT_EQ(c.GetZoom(), 3.0f);
             EXPECT_TRUE(g_reports.zooms.empty());
         }},
        {"ZoomAt factor 0 keeps zoom and position",
         [](CameraManager& c, Reports&) {
             c.SetPosition({120.0f, -40.0f});
             c.SetZoom(1.5f);
             // A factor of 0 would make the zoom 0, which SetZoom refuses too, so neither the zoom
             // nor the position may move.
             c.ZoomAt({700.0f, 20.0f}, 0.0f);
             EXPECT_EQ(c.GetZoom(), 1.5f);
             ExpectVec(c.GetPosition(), {120.0f, -40.0f});
         }},
        {"ZoomAt (p, 2) at zoom 1 keeps p on the screen",
         [](CameraManager& c, Reports&) {
             c.SetPosition({350.0f, 260.0f});
             const Vec2 p{510.0f, 75.0f};
             // With the centre at (400, 300), position (350, 260) puts world (-50, -40) at screen
             // (0, 0), so p is at screen (560, 115). At zoom 2 that screen distance spans only
             // (280, 57.5) in the world, so the camera has to move to (630, 317.5) to hold p
             // still.
             const Vec2 before = c.WorldToScreen(p);
             c.ZoomAt(p, 2.0f);
             EXPECT_EQ(c.GetZoom(), 2.0f);
             ExpectVec(c.WorldToScreen(p), before);
             EXPECT_EQ(g_reports.zooms.back(), 2.0f);
         }},
        {"ScreenToWorld (0, 0) is position - centre at any zoom",
         [](CameraManager& c, Reports&) {
             c.SetPosition({30.0f, 70.0f});
             for (float zoom : {0.25f, 1.0f, 4.0f}) {
                 c.SetZoom(zoom);
                 ExpectVec(c.ScreenToWorld({0.0f, 0.0f}), Vec2{30.0f - 400.0f, 70.0f - 300.0f});
             }
             c.SetZoom(2.0f);
             // Screen distances are divided by the zoom: 100 / 2 = 50 is added to the -230 found
             // at screen y 0, giving -180.
             ExpectVec(c.ScreenToWorld({0.0f, 100.0f}), Vec2{-370.0f, 50.0f - 230.0f});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one camera, so position, zoom and shake are all put back, and the
        // reports are cleared after that because the resets may report as well.
        camera->ResetPosition();
        camera->ResetZoom();
        camera->SetShakeOffset({});
        g_reports = Reports();
        Reports before;
        c.run(*camera, before);
    }

    // The offset callback sees shake - (position - centre).
    camera->SetPosition({500.0f, 350.0f});
    // The position is (100, 50) from the centre, so the report is (-97, -52). The last case left
    // the zoom at 2, which shows that the offset is not scaled by it.
    camera->SetShakeOffset({3.0f, -2.0f});
    ExpectVec(g_reports.offsets.back(), {3.0f - 100.0f, -2.0f - 50.0f});
}

TEST_F(CameraManagerTest, CenterOriginReportsTheShakeAlone) {
    root->project->originLocation = ScreenSettings::kCenter;
    camera->ResetPosition();
    ExpectVec(camera->GetPosition(), {0.0f, 0.0f});
    // The camera rests on the centre, which is (0, 0) for this origin, so nothing is subtracted
    // from the shake.
    camera->SetShakeOffset({4.0f, 1.5f});
    ExpectVec(g_reports.offsets.back(), {4.0f, 1.5f});
}

TEST_F(CameraManagerTest, ValuesAreStoredWithoutCallbacks) {
    // With both callbacks null the setters must still store their values and must not call through
    // the null pointer. The zoom ends at 5 x 2 = 10.
    CameraManager::SetZoomCallback(nullptr);
    CameraManager::SetOffsetCallback(nullptr);
    camera->SetPosition({1.0f, 2.0f});
    camera->SetShakeOffset({3.0f, 4.0f});
    camera->SetZoom(5.0f);
    camera->ZoomAt({0.0f, 0.0f}, 2.0f);
    ExpectVec(camera->GetShakeOffset(), {3.0f, 4.0f});
    EXPECT_EQ(camera->GetZoom(), 10.0f);
    EXPECT_TRUE(g_reports.zooms.empty());
    EXPECT_TRUE(g_reports.offsets.empty());
}

TEST_F(CameraManagerTest, TwoRootsShareTheCallbacksAndTheLastChangeWins) {
    Handle<AppRoot> player = GetPlayerAppRoot(true);
    ASSERT_TRUE(player->cameraManager.IsValid());
    ASSERT_NE(player->cameraManager.GetId(), camera.GetId());
    g_reports = Reports();
    // Both cameras report to the same callback whichever root they belong to, so the last report
    // comes from the camera changed last, not from a preferred root.
    camera->SetZoom(2.0f);
    player->cameraManager->SetZoom(3.0f);
    EXPECT_EQ(g_reports.zooms.back(), 3.0f);
    camera->SetZoom(4.0f);
    EXPECT_EQ(g_reports.zooms.back(), 4.0f);
    player->cameraManager->SetShakeOffset({1.0f, 1.0f});
    const Vec2 fromPlayer = g_reports.offsets.back();
    camera->SetShakeOffset({9.0f, 9.0f});
    EXPECT_NE(g_reports.offsets.back().x, fromPlayer.x);
    UnregisterAppRoot(player->GetPool());
}

// However the zoom is asked to change, it stays within its bounds (the
// stage's narrower ones for the stage's own ways), and a value that is not a
// number changes nothing.
TEST_F(CameraManagerTest, TheZoomStaysWithinItsBounds) {
    constexpr float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kMax = CameraManager::kMaxZoom, kMin = CameraManager::kMinZoom;
    constexpr float kStageMax = CameraManager::kMaxStageZoom, kStageMin = CameraManager::kMinStageZoom;
    // SetZoom bounds the size and keeps the sign, so -2 stays and -infinity becomes -kMax.
    // SetStageZoom has no negative range and takes such values to its floor. The value 0.05 lies
    // between the two lower bounds, so only the stage changes it.
    const struct {
        float asked, zoom, stageZoom;
    } rows[] = {{kInf, kMax, kStageMax},  {1e30f, kMax, kStageMax},  {10.5f, 10.5f, kStageMax},
                {-kInf, -kMax, kStageMin}, {1e-30f, kMin, kStageMin}, {-1e-30f, -kMin, kStageMin},
                {-2.0f, -2.0f, kStageMin}, {kNaN, 1.5f, 1.5f},        {0.0f, 1.5f, 1.5f},
                {0.1f, 0.1f, 0.1f},        {10.0f, 10.0f, 10.0f},     {0.05f, 0.05f, kStageMin}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        // Starting from 1.5 makes a refused value visible: for NaN and 0 the zoom must still read
        // 1.5.
        camera->SetZoom(1.5f);
        g_reports = Reports();
        camera->SetZoom(row.asked);
        EXPECT_EQ(camera->GetZoom(), row.zoom);
        for (float reported : g_reports.zooms) EXPECT_EQ(reported, row.zoom);
        camera->SetZoom(1.5f);
        camera->SetStageZoom(row.asked);
        EXPECT_EQ(camera->GetZoom(), row.stageZoom);
    }

    // Ten thousand steps each way about a point: the zoom stops at its
    // bound, and the point stays where it was on the screen.
    camera->SetPosition({350.0f, 260.0f});
    const Vec2 p{510.0f, 75.0f};
    for (const float factor : {0.9f, 1.1f}) {
        SCOPED_TRACE(factor);
        camera->SetZoom(1.0f);
        const Vec2 screen = camera->WorldToScreen(p);
        // From zoom 1, some 22 steps of 0.9 or 25 of 1.1 reach the bound. The thousands after that
        // must not shift the camera, or rounding and repeated moves would carry p away.
        for (int i = 0; i < 10000; ++i) camera->ZoomAt(p, factor);
        EXPECT_EQ(camera->GetZoom(), factor < 1.0f ? kStageMin : kStageMax);
        ExpectVec(camera->WorldToScreen(p), screen, 1e-2f);
        ExpectVec(camera->ScreenToWorld(screen), p, 1e-2f);
    }
    for (const float factor : {kInf, -kInf, kNaN}) {
        SCOPED_TRACE(factor);
        camera->SetZoom(2.0f);
        camera->ZoomAt(p, factor);
        EXPECT_TRUE(camera->GetZoom() >= kStageMin && camera->GetZoom() <= kStageMax);
        EXPECT_TRUE(std::isfinite(camera->GetPosition().x) && std::isfinite(camera->GetPosition().y));
    }
    // Nor does the camera go to a place that is not finite.
    camera->SetPosition({20.0f, 30.0f});
    // The whole position is refused, not just the bad axis: the finite 5 in either call is not
    // taken.
    camera->SetPosition({kNaN, 5.0f});
    camera->SetPosition({5.0f, kInf});
    ExpectVec(camera->GetPosition(), {20.0f, 30.0f}, 0.0f);
    camera->ZoomAt({kInf, 0.0f}, 2.0f);
    ExpectVec(camera->GetPosition(), {20.0f, 30.0f}, 0.0f);
}

// The stage's floor shows the whole design within 320 x 240 stage pixels: a
// tenth for a design up to 3200 x 2400, less for a larger one, and never past
// any camera's bound for a design no setting takes.
TEST_F(CameraManagerTest, TheStagesFloorFollowsTheDesign) {
    constexpr float kStageMin = CameraManager::kMinStageZoom;
    // The smaller of 320 / width and 240 / height decides when it is below a tenth. For 3201 x
    // 2400 the width gives 0.09997 against 0.1; for 16384 x 16384 the height gives 0.0146 against
    // 0.0195. A size of zero or less sets no floor of its own.
    const struct {
        int32_t width, height;
        float floor;
    } rows[] = {{800, 600, kStageMin},
                {3200, 2400, kStageMin},
                {3201, 2400, 320.0f / 3201.0f},
                {16384, 16384, 240.0f / 16384.0f},
                {16384, 1, 320.0f / 16384.0f},
                {0, 0, kStageMin},
                {-16384, 600, kStageMin},
                {2'000'000'000, 2'000'000'000, CameraManager::kMinZoom}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        root->project->SetScreenSize(float(row.width), float(row.height));
        EXPECT_EQ(camera->GetMinStageZoom(), row.floor);
        // The floor must hold both for a direct request far below it and for many small steps.
        camera->SetStageZoom(1e-30f);
        EXPECT_EQ(camera->GetZoom(), row.floor);
        camera->SetZoom(1.0f);
        for (int i = 0; i < 10000; ++i) camera->ZoomAt({0.0f, 0.0f}, 0.9f);
        EXPECT_EQ(camera->GetZoom(), row.floor);
    }
    // A design larger than the window, with the game matching the window:
    // the stage shows what the window holds.
    root->project->SetScreenSize(16384.0f, 16384.0f);
    root->project->resizeBehaviour = ScreenSettings::kMatchWindow;
    // The window now counts instead of the design: 320 / 1024 is 0.3125, above a tenth, so the
    // usual floor applies.
    root->device->SetWindowSize({1024.0f, 768.0f});
    EXPECT_EQ(camera->GetMinStageZoom(), kStageMin);
}

// A zoom outside the stage's bounds (a game's camera, or a floor since
// raised by a smaller design) is never stepped the other way: "-" does not
// zoom in, nor "=" out; the step into the bounds is taken.
TEST_F(CameraManagerTest, AStepFromOutsideTheBoundsNeverGoesTheOtherWay) {
    // Plain clamping would turn 0.01 x 0.9 = 0.009 into the floor of a tenth, a zoom in for a step
    // out. The opposite step, 0.011, is still below the floor and is taken up to it.
    const struct {
        float zoom, factor, after;
    } rows[] = {{0.01f, 0.9f, 0.01f},
                {0.01f, 1.1f, CameraManager::kMinStageZoom},
                {50.0f, 1.1f, 50.0f},
                {50.0f, 0.9f, CameraManager::kMaxStageZoom}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.zoom) + " by " + std::to_string(row.factor));
        camera->SetZoom(row.zoom);
        camera->SetPosition({350.0f, 260.0f});
        camera->ZoomAt({510.0f, 75.0f}, row.factor);
        EXPECT_EQ(camera->GetZoom(), row.after);
        // A step that is not taken must not move the camera either, hence the exact comparison.
        if (row.after == row.zoom) ExpectVec(camera->GetPosition(), {350.0f, 260.0f}, 0.0f);
    }
}
