/*
 * Drives an editor root and a play root through twenty simulated frames and checks the results
 * that leave the engine: camera position and offset, submitted draw items and mixed samples. Time
 * comes from a hand-set clock, and two callbacks copy their arguments into globals that the test
 * reads after a scene update. The editor root is built first, because the play root is expected to
 * share its camera manager. At the end the play side is released, and the sound's reference count
 * shows whether its voices let go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/SceneAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderEffectComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/CameraComponent.h"
#include "engine/scene/ScreenShakeComponent.h"
#include "engine/scene/SoundComponent.h"
#include "engine/scene/TimeScaleComponent.h"
#include "support/SoundTestUtil.h"

namespace PL {
namespace {

// Nanoseconds: the frame loop adds 50'000'000 and expects 0.05 s of movement. The value stands
// still between those steps, so the code under test sees one time throughout a frame.
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

std::vector<DrawItem> g_items;
void OnSubmit(const DrawItem* items, int32_t count, const RenderVertex*, int32_t) { g_items.assign(items, items + count); }
Vec2 g_offset;
int g_offsetReports = 0;
void OnOffset(float x, float y) {
    g_offset = Vec2{x, y};
    ++g_offsetReports;
}

constexpr auto Const = &ValueField::Constant;

} // namespace

TEST(PlayRootEndToEnd, CameraShakeEffectAndLoopingSoundOverTwentyFrames) {
    SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
    g_now = 1'000'000'000;
    SetTimeSource(&FakeClock);
    RenderContext::SetSubmitCallback(&OnSubmit);
    CameraManager::SetOffsetCallback(&OnOffset);

    Handle<AppRoot> editor = GetEditorAppRoot(true);
    const uint64_t world = editor->project->GetTimeScale(editor->project->AddTimeScale("World", 1.0f)).clockId;
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    const int32_t pool = play->GetPool();
    ASSERT_EQ(play->cameraManager.GetId(), editor->cameraManager.GetId());
    Handle<SceneAsset> sceneAsset = NewObject<SceneAsset>(pool);
    sceneAsset->Decode(nullptr, 0);
    play->sceneManager->SetScene(sceneAsset);
    Handle<Scene> scene = play->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());

    Handle<GameObject> cameraObject = NewObject<GameObject>(pool);
    cameraObject->SetLocalPosition({100.0f, 30.0f});
    scene->AddObject(cameraObject);
    Handle<CameraComponent> camera = cameraObject->AddComponent<CameraComponent>();
    camera->speedX = Const(100.0);
    camera->speedY = Const(50.0);

    Handle<GameObject> clockObject = NewObject<GameObject>(pool);
    scene->AddObject(clockObject);
    clockObject->AddComponent<TimeScaleComponent>()->clockId = world;
    Handle<GameObject> shakeObject = NewObject<GameObject>(pool);
    // Parented to the object with the time scale component, so the shake sits below the "World"
    // clock, whose scale of 1.0 leaves its time equal to the frame time.
    shakeObject->SetParent(clockObject, -1);
    scene->AddObject(shakeObject);
    Handle<ScreenShakeComponent> shake = shakeObject->AddComponent<ScreenShakeComponent>();
    shake->SetParameters(Const(10.0), Const(3.0), Const(10.0), Const(0.0), 0);
    shake->Start();

    Handle<GameObject> effectObject = NewObject<GameObject>(pool);
    effectObject->layer = 7;
    scene->AddObject(effectObject);
    effectObject->AddComponent<RenderEffectComponent>()->effect = RenderEffectComponent::kBlur;

    // 9600 sample frames at 48000 a second last 0.2 s, and a Mix call below takes 2400, or 0.05 s,
    // so one pass of the sound fills four mixes.
    const std::vector<uint8_t> wav = PLTest::MakeSoundFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 9600,
                                                           [](int, int64_t) { return 0.5f; });
    Handle<SoundAsset> sound = NewObject<SoundAsset>(pool);
    uint8_t* bytes = AllocBytes(wav.size());
    std::memcpy(bytes, wav.data(), wav.size());
    sound->Decode(bytes, static_cast<uint32_t>(wav.size()));
    Handle<GameObject> soundObject = NewObject<GameObject>(pool);
    scene->AddObject(soundObject);
    Handle<SoundComponent> looping = soundObject->AddComponent<SoundComponent>();
    looping->SetSound(sound);

    std::vector<float> frameLevel;
    std::vector<uint64_t> serials;
    std::vector<float> out(2400 * 2);
    Vec2 expected = editor->cameraManager->GetPosition();
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        g_now += 50'000'000;
        g_items.clear();
        scene->Update();
        // Towards the camera object at (100, 50) units a second.
        expected = Vec2{std::fmin(100.0f, expected.x + 5.0f), std::fmin(30.0f, expected.y + 2.5f)};
        const Vec2 at = editor->cameraManager->GetPosition();
        EXPECT_NEAR(at.x, expected.x, 1e-3f);
        EXPECT_NEAR(at.y, expected.y, 1e-3f);
        const Vec2 s = editor->cameraManager->GetShakeOffset();
        // The amplitude of 3 and the rate of 10 come from SetParameters: after the first frame the
        // offset is 3 * sin(0.5), about 1.438.
        EXPECT_NEAR(s.y, 3.0f * std::sin(10.0f * 0.05f * static_cast<float>(frame + 1)), 1e-3f);
        // The camera position is subtracted, so the reported offset moves the picture against the
        // camera, with the shake and the screen centre added.
        EXPECT_NEAR(g_offset.y, s.y - at.y + editor->device->GetScreenCenter().y, 1e-3f);
        int effects = 0;
        for (const DrawItem& i : g_items) {
            // Among the submitted items the effect is recognised by firstVertex -2, and its sort
            // key is the layer given to effectObject.
            if (i.firstVertex == -2) {
                ++effects;
                EXPECT_EQ(i.sortKey, 7);
            }
        }
        EXPECT_EQ(effects, 1);
        // Cleared so that a level left from the previous frame can't pass for this one's.
        std::fill(out.begin(), out.end(), 0.0f);
        play->soundManager->Mix(out.data(), 2400);
        frameLevel.push_back(out[0]);
        serials.push_back(looping->voiceSerial);
    }
    EXPECT_GT(g_offsetReports, 20);
    // 0.2 s of sound: four frames, one silent frame in which it ends, then again.
    const std::vector<float> expectedLevels = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
    for (size_t i = 0; i < expectedLevels.size(); ++i) EXPECT_EQ(frameLevel[i], expectedLevels[i]) << i;
    // A larger serial in frame 5 shows that the repeat is a new voice, not the first one
    // continuing.
    EXPECT_GT(serials[5], serials[0]);

    // Releasing the play root lets go of every voice; the shared camera and
    // render context stay with the editor root.
    const int32_t held = sound->GetRefCount();
    looping.Reset();
    UnregisterAppRoot(pool);
    play.Reset();
    scene.Reset();
    sceneAsset.Reset();
    cameraObject.Reset();
    clockObject.Reset();
    shakeObject.Reset();
    effectObject.Reset();
    soundObject.Reset();
    shake.Reset();
    camera.Reset();
    EXPECT_LT(sound->GetRefCount(), held);
    EXPECT_EQ(sound->GetRefCount(), 1);
    EXPECT_TRUE(editor->cameraManager.IsValid());
    EXPECT_TRUE(editor->renderContext.IsValid());

    // The hooks are global and would outlive the test, so they are cleared to keep later tests
    // from reaching its callbacks.
    CameraManager::SetOffsetCallback(nullptr);
    RenderContext::SetSubmitCallback(nullptr);
    SetTimeSource(nullptr);
}

} // namespace PL
