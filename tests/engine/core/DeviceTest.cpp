/*
 * Exercises how app roots are wired, how the design screen maps onto the window, how window size
 * changes are recorded, and what the platform calls and hooks do. Most tests go through
 * DeviceFixture, which takes an editor root, writes settings into its project and device, and then
 * reads scale, offset and corners back from the device. The table tests reuse one fixture for
 * their rows, so a row has to set whatever its result depends on. The hook test works on free
 * functions instead and collects their effects in g_log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/Platform.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/Project.h"

using namespace PL;

namespace {

void ExpectVec(Vec2 got, Vec2 want, const char* what) {
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
}

struct DeviceFixture {
    // Has to stay the first member: members are initialised in declaration order, and the two
    // references below are taken through this handle, which also holds on to the root they came
    // from.
    Handle<AppRoot> root = GetEditorAppRoot(true);
    Device& device = *root->device;
    Project& project = *root->project;

    // Writes the five inputs of the viewport and corner calculations together, so nothing from an
    // earlier row leaks into the next one.
    void Setup(int32_t mode, int32_t origin, int32_t resize, Vec2 design, Vec2 window) {
        root->mode = mode;
        project.originLocation = origin;
        project.resizeBehaviour = resize;
        project.SetScreenSize(design.x, design.y);
        device.SetWindowSize(window);
    }
};

} // namespace

TEST(DeviceTest, RootsGetProjectDeviceAndPlatform) {
    Handle<AppRoot> editorRoot = GetEditorAppRoot(true);
    // ASSERT rather than EXPECT, because the lines below dereference these handles and must not
    // run when one is invalid.
    ASSERT_TRUE(editorRoot->project.IsValid());
    ASSERT_TRUE(editorRoot->device.IsValid());
    ASSERT_TRUE(editorRoot->platform.IsValid());
    ASSERT_TRUE(editorRoot->sceneManager.IsValid());
    EXPECT_EQ(editorRoot->project->screenWidth, 1024);
    EXPECT_EQ(editorRoot->project->screenHeight, 768);
    EXPECT_EQ(editorRoot->project->originLocation, 1);
    EXPECT_EQ(editorRoot->project->resizeBehaviour, 3);
    EXPECT_EQ(editorRoot->device->GetWindowChangeFrame(), 0);

    // The editor root is changed before the play root is made. Seeing 640 and 800 x 600 there
    // shows that play mode starts from the editor's current values, while the unequal handles show
    // that it works on objects of its own.
    editorRoot->project->screenWidth = 640;
    editorRoot->device->SetWindowSize({800, 600});
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_TRUE(play->project.IsValid());
    EXPECT_NE(play->project, editorRoot->project);
    EXPECT_EQ(play->project->screenWidth, 640);
    EXPECT_NE(play->device, editorRoot->device);
    ExpectVec(play->device->GetWindowSize(), {800, 600}, "play window");
    EXPECT_TRUE(play->platform.IsValid());
    EXPECT_TRUE(play->sceneManager.IsValid());
    EXPECT_NE(play->sceneManager, editorRoot->sceneManager);
}

TEST(DeviceTest, ViewportTable) {
    DeviceFixture f;
    struct Case {
        const char* name;
        int32_t mode, origin, resize;
        Vec2 scale, offset;
    };
    // The window is twice as wide as the design and equally high, so the ratios are 2 and 1.
    // Stretch uses both, grow takes the larger and preserve the smaller. At scale 1 the design
    // leaves 2048 - 1024 = 1024 spare, and half of that, 512, becomes the offset. A centred origin
    // puts the offset at half the window, 1024 and 384, and editor mode keeps scale 1 throughout.
    const Case cases[] = {
        {"game, stretch", 2, 0, 1, {2, 1}, {0, 0}},
        {"game, grow", 2, 0, 2, {2, 2}, {0, 0}},
        {"game, preserve", 2, 0, 3, {1, 1}, {512, 0}},
        {"game, dont resize", 2, 0, 0, {1, 1}, {512, 0}},
        {"game, match window", 2, 0, 4, {1, 1}, {0, 0}},
        {"editor, dont resize", 1, 0, 0, {1, 1}, {0, 0}},
        {"editor, stretch", 1, 0, 1, {1, 1}, {0, 0}},
        {"editor, grow", 1, 0, 2, {1, 1}, {0, 0}},
        {"editor, preserve", 1, 0, 3, {1, 1}, {0, 0}},
        {"editor, match window", 1, 0, 4, {1, 1}, {0, 0}},
        {"game, center, preserve", 2, 1, 3, {1, 1}, {1024, 384}},
        {"game, center, stretch", 2, 1, 1, {2, 1}, {1024, 384}},
        {"editor, center", 1, 1, 3, {1, 1}, {1024, 384}},
    };
    for (const Case& c : cases) {
        f.Setup(c.mode, c.origin, c.resize, {1024, 768}, {2048, 768});
        Vec2 scale, offset;
        f.device.ComputeViewport(scale, offset);
        ExpectVec(scale, c.scale, c.name);
        ExpectVec(offset, c.offset, c.name);
    }
}

TEST(DeviceTest, CornersFollowOriginAndMatchWindow) {
    DeviceFixture f;
    struct Case {
        const char* name;
        int32_t origin, resize;
        Vec2 size, min, max, center;
    };
    // Corners come from the design size, except under match window, where the window's 2048 x 768
    // takes its place. A centred origin gives minus and plus half the size. An unknown origin
    // still reports the size, but its corners and centre are zero.
    const Case cases[] = {
        {"bottom left", 0, 3, {1024, 768}, {0, 0}, {1024, 768}, {512, 384}},
        {"center", 1, 3, {1024, 768}, {-512, -384}, {512, 384}, {0, 0}},
        {"bottom left, match window", 0, 4, {2048, 768}, {0, 0}, {2048, 768}, {1024, 384}},
        {"center, match window", 1, 4, {2048, 768}, {-1024, -384}, {1024, 384}, {0, 0}},
        {"unknown origin", 7, 3, {1024, 768}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        f.Setup(2, c.origin, c.resize, {1024, 768}, {2048, 768});
        ExpectVec(f.device.GetScreenSize(), c.size, c.name);
        ExpectVec(f.device.GetScreenMinCorner(), c.min, c.name);
        ExpectVec(f.device.GetScreenMaxCorner(), c.max, c.name);
        ExpectVec(f.device.GetScreenCenter(), c.center, c.name);
    }
    // The window corners ignore the design size: 300 x 200 around a centred origin runs from -150,
    // -100 to 150, 100.
    f.Setup(2, 1, 3, {1024, 768}, {300, 200});
    ExpectVec(f.device.GetWindowMinCorner(), {-150, -100}, "window min");
    ExpectVec(f.device.GetWindowMaxCorner(), {150, 100}, "window max");
    ExpectVec(f.device.GetWindowCenter(), {0, 0}, "window center");
    f.Setup(2, 0, 3, {1024, 768}, {300, 200});
    ExpectVec(f.device.GetWindowCenter(), {150, 100}, "window center, bottom left");
}

TEST(DeviceTest, DamagedDesignAndMinimisedWindowStayFinite) {
    DeviceFixture f;
    for (int32_t resize = 0; resize <= 4; ++resize) {
        for (int32_t origin = 0; origin <= 1; ++origin) {
            for (Vec2 design : {Vec2(0, 0), Vec2(0, 768), Vec2(1024, 0)}) {
                for (Vec2 window : {Vec2(0, 0), Vec2(2048, 768)}) {
                    f.Setup(2, origin, resize, design, window);
                    Vec2 scale, offset;
                    f.device.ComputeViewport(scale, offset);
                    EXPECT_TRUE(std::isfinite(scale.x) && std::isfinite(scale.y)) << resize;
                    EXPECT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y)) << resize;
                    // A window of zero size gives zero ratios, so behaviours 1 to 3 scale to 0.
                    // Behaviours 0 and 4 are left out because the viewport table has them at a
                    // fixed scale of 1.
                    if (window == Vec2(0, 0) && resize >= 1 && resize <= 3) ExpectVec(scale, {0, 0}, "minimised");
                }
            }
        }
    }
    // A zero design component divides by 1.
    f.Setup(2, 0, 3, {0, 768}, {2048, 768});
    // The ratios are 2048 / 1 = 2048 across and 768 / 768 = 1 down, so preserve takes 1 and grow,
    // further down, takes 2048.
    Vec2 scale, offset;
    f.device.ComputeViewport(scale, offset);
    ExpectVec(scale, {1, 1}, "preserve, zero width");
    f.Setup(2, 0, 2, {0, 768}, {2048, 768});
    f.device.ComputeViewport(scale, offset);
    ExpectVec(scale, {2048, 2048}, "grow, zero width");
}

TEST(DeviceTest, SetWindowSizeIgnoresTinyChangesAndStampsTheFrame) {
    DeviceFixture f;
    f.device.SetWindowSize({1000, 700});
    // Moves the frame count away from the stamp of the first resize. Without this the later frame
    // checks could not tell a new stamp from the old one, which the ASSERT below makes sure of.
    for (int i = 0; i < 5; ++i) f.root->timeManager->Update();
    const int32_t before = f.device.GetWindowChangeFrame();
    ASSERT_NE(static_cast<uint32_t>(before), f.root->timeManager->GetFrameCount());

    f.device.SetWindowSize({1000.002f, 700});
    ExpectVec(f.device.GetWindowSize(), {1000, 700}, "tiny change");
    EXPECT_EQ(f.device.GetWindowChangeFrame(), before);

    // This is 0.004 away from the stored 1000 but only 0.002 from the size just ignored. It is
    // accepted because an ignored size is not stored, so small steps add up until they count.
    f.device.SetWindowSize({1000.004f, 700});
    EXPECT_FLOAT_EQ(f.device.GetWindowSize().x, 1000.004f);
    EXPECT_EQ(f.device.GetWindowChangeFrame(), static_cast<int32_t>(f.root->timeManager->GetFrameCount()));
}

namespace {
// Being at namespace scope, the log can be written by lambdas without captures, which therefore
// still convert to plain function pointers.
struct HookLog {
    std::vector<std::string> urls;
    int quits = 0;
    std::vector<int32_t> modes;
    std::vector<std::pair<int32_t, void*>> ads;
} g_log;
} // namespace

TEST(DeviceTest, PlatformAndHooks) {
    Handle<Platform> platform = NewObject<Platform>(0);
    int marker = 0;
    // The callback has already run when ShowAd returns, with result 0 and the same user pointer
    // that was passed in.
    platform->ShowAd("banner", &marker, [](int32_t result, void* user) { g_log.ads.emplace_back(result, user); });
    ASSERT_EQ(g_log.ads.size(), 1u);
    EXPECT_EQ(g_log.ads[0].first, 0);
    EXPECT_EQ(g_log.ads[0].second, &marker);
    // A null callback has to be accepted, and the calls after it only have to return.
    platform->ShowAd("banner", &marker, nullptr);
    platform->Start();
    platform->Update();
    platform->ReportAchievement("First", 1.0f);
    EXPECT_FALSE(platform->Reserved());

    // Nothing installed: nothing happens.
    CallOpenUrlHook("https://example.org");
    CallQuitHook();
    CallWindowModeHook(1);
    EXPECT_TRUE(g_log.urls.empty());

    // The test does not take these hooks out again, so the calls with nothing installed have to
    // come before this point.
    SetOpenUrlHook([](const char* url) { g_log.urls.emplace_back(url); });
    SetQuitHook([] { ++g_log.quits; });
    SetWindowModeHook([](int32_t mode) { g_log.modes.push_back(mode); });
    SetAuxiliaryHook([] {});
    EXPECT_NE(GetAuxiliaryHook(), nullptr);
    CallOpenUrlHook("https://example.org");
    CallQuitHook();
    CallWindowModeHook(0);
    CallWindowModeHook(1);
    ASSERT_EQ(g_log.urls.size(), 1u);
    EXPECT_EQ(g_log.urls[0], "https://example.org");
    EXPECT_EQ(g_log.quits, 1);
    EXPECT_EQ(g_log.modes, (std::vector<int32_t>{0, 1}));
}
