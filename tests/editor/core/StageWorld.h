/*
 * Test fixture that drives the whole engine through its entry functions and reads back what it
 * did. SetUp routes the engine's clock, submit callback and hooks to process-wide stores, which
 * have to be in place before the editor root is built; TearDown unhooks them and drops the roots.
 * In between, a test builds objects, sends keys and pointer events, runs frames, then looks at the
 * captured draw items, hook counts and event names. The key mask and last pointer pixel are
 * carried from call to call, so each input call is sent as a change from the one before.
 */
#pragma once
// An editor root with the editor's services, a current empty scene, a clock
// the test steps and the draw items of the last frame. Frames run through
// Engine_tick with a key mask each; pointer events go in at world points,
// turned into stage pixels through the camera as the shell would send them.
// The host hooks and the usage events are recorded.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "services/AnalyticsManager.h"

namespace PL::test {

struct HookLog {
    std::vector<std::string> undoLabels;
    int documentChanged = 0;
    int objectsChanged = 0;
    int objectCreated = 0;
};
// A static inside an inline function is one object for the whole program, so every test source
// that includes this header shares the same log. The stores below work the same way and outlive a
// single test.
inline HookLog& Hooks() {
    static HookLog log;
    return log;
}

inline uint64_t& StageNowNs() {
    static uint64_t now = 0;
    return now;
}
inline uint64_t StageClock() { return StageNowNs(); }

inline std::vector<DrawItem>& StageItems() {
    static std::vector<DrawItem> items;
    return items;
}
inline std::vector<RenderVertex>& StageVertices() {
    static std::vector<RenderVertex> vertices;
    return vertices;
}
// Copies the arrays, so tests can read them after the engine's buffers are reused; each submit
// replaces the last. The final argument is a size in bytes, not a vertex count: it is divided by
// the vertex size, and zero or less gives no vertices.
inline void CaptureStageSubmit(const DrawItem* items, int32_t count, const RenderVertex* vertices, int32_t bytes) {
    StageItems().assign(items, items + count);
    const size_t n = bytes > 0 ? static_cast<size_t>(bytes) / sizeof(RenderVertex) : 0;
    StageVertices().assign(vertices, vertices + n);
}

inline void ExpectNear(Vec2 actual, Vec2 expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// The 64-bit one matters: shifting a plain int would fail for keys from 32 up. Key(3) is 8; the
// key must be below 64.
inline uint64_t Key(uint32_t key) { return uint64_t{1} << key; }

class StageWorld : public ::testing::Test {
protected:
    void SetUp() override {
        InstallEditorServiceFactories();
        // Roots left from an earlier test go first, so the root fetched below starts fresh.
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        Hooks() = HookLog();
        SetBreakFunction([] {}); // files that do not load are logged as errors
        // Kept as an own copy, because the next line replaces the setting and TearDown puts this
        // one back. That also lets a test call TearDown and SetUp again to act out reopening a
        // project.
        m_internalRoot = GetInternalAssetsRoot();
        SetInternalAssetsRoot(PL_SOURCE_DIR "/Assets/");
        // Back to one second for each test, set before the time source is installed and the time
        // manager's Init runs.
        StageNowNs() = 1'000'000'000;
        SetTimeSource(&StageClock);
        RenderContext::SetSubmitCallback(&CaptureStageSubmit);
        // The lambdas capture nothing and reach the log through Hooks(). A null label is recorded
        // as an empty string, since a std::string can't be built from null.
        SetUndoChangedCallback([](const char* label) { Hooks().undoLabels.push_back(label ? label : ""); });
        SetDocumentChangedHook([] { ++Hooks().documentChanged; });
        SetObjectsChangedHook([] { ++Hooks().objectsChanged; });
        SetObjectCreatedHook([] { ++Hooks().objectCreated; });
        root = GetEditorAppRoot(true);
        root->timeManager->Init();
        root->device->SetWindowSize(Vec2{1024.0f, 768.0f});
        root->project->usageStatistics = 1;
        root->project->showGrid = 0;
        AnalyticsManager::ResetProcessState();
        root->analyticsManager->Start("0000000001.0000000001");
        NewScene(root);
        editor = root->editor;
        selection = root->selectionManager;
        input = root->inputManager;
        camera = root->cameraManager;
    }
    void TearDown() override {
        // Unhooked before the roots go, so nothing done while they are torn down reaches the
        // test's records.
        SetUndoChangedCallback(nullptr);
        SetDocumentChangedHook(nullptr);
        SetObjectsChangedHook(nullptr);
        SetObjectCreatedHook(nullptr);
        RenderContext::SetSubmitCallback(nullptr);
        SetTimeSource(nullptr);
        SetBreakFunction(nullptr);
        SetInternalAssetsRoot(m_internalRoot.c_str());
        // The fixture lets go of its handles before the roots they came from are unregistered.
        scene.Reset();
        editor.Reset();
        selection.Reset();
        input.Reset();
        camera.Reset();
        root.Reset();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
    }

    // Also points the scene member at the new scene, whichever root is passed: after a call with a
    // play root, Square builds in the game's scene while selection, input and camera still belong
    // to the editor.
    void NewScene(const Handle<AppRoot>& r) {
        Handle<SceneAsset> asset = NewObject<SceneAsset>(r->GetPool());
        asset->Decode(nullptr, 0);
        r->sceneManager->SetScene(asset);
        scene = r->sceneManager->GetCurrentScene();
    }

    // ---- Scene builder ----
    // A square of side 2 * half centred on the point, on the layer.
    Handle<GameObject> Square(const char* name, Vec2 centre, int32_t layer = 0, float half = 50.0f,
                              const Handle<GameObject>& parent = Handle<GameObject>()) {
        Handle<GameObject> object = NewObject<GameObject>(scene->GetPool());
        object->SetName(name);
        // The link is kept in three places, the handle, the id and the parent's child list, and
        // all are set before the world position is.
        if (parent.IsValid()) {
            object->parent = parent;
            object->parentId = parent->uniqueId;
            parent->InsertChild(object, -1);
        }
        object->SetWorldPosition(centre);
        // Corners are relative to the object, not the world: half 50 gives -50 to 50 on both axes,
        // a side of 100.
        object->SetBoundsPoints({{-half, -half}, {-half, half}, {half, half}, {half, -half}});
        object->AddComponent<RenderBoundsComponent>()->kind = RenderBoundsComponent::kKindRegion;
        scene->AddObject(object);
        object->layer = layer;
        return object;
    }

    // ---- Frames: the keys held this frame, then one engine tick ----
    void Frame(uint64_t keys = 0, double dt = 1.0 / 60.0) {
        const uint64_t pressed = keys & ~m_keys;
        const uint64_t released = m_keys & ~keys;
        if (released) Engine_keyUp(released);
        if (pressed) Engine_keyDown(pressed);
        m_keys = keys;
        // Advanced before the tick, so the tick sees the new time. The added half rounds to the
        // nearest nanosecond: the default step is 16,666,667.
        StageNowNs() += static_cast<uint64_t>(dt * 1e9 + 0.5);
        Engine_tick();
    }
    // Holds keys without running a frame (for direct calls).
    void Hold(uint64_t keys) {
        const uint64_t pressed = keys & ~m_keys;
        const uint64_t released = m_keys & ~keys;
        if (released) input->OnKeyUp(released);
        if (pressed) input->OnKeyDown(pressed);
        m_keys = keys;
    }

    // ---- Pointer, at world points ----
    Vec2 Screen(Vec2 world) const {
        const Vec2 s = camera->WorldToScreen(world);
        return {std::round(s.x), std::round(s.y)};
    }
    // A move with no delta goes first, so the engine has the position before the press. The pixel
    // becomes the start for the next drag's delta.
    void Down(Vec2 world, int32_t button = 0) {
        m_pointer = Screen(world);
        Engine_pointerMove(int32_t(m_pointer.x), int32_t(m_pointer.y), 0, 0);
        Engine_pointerDown(int32_t(m_pointer.x), int32_t(m_pointer.y), button);
    }
    // The delta runs from the last pixel sent, so it is worked out before that pixel is replaced:
    // from (100, 100) to (130, 90) sends (30, -10).
    void DragTo(Vec2 world, int32_t button = 0) {
        const Vec2 s = Screen(world);
        Engine_pointerDrag(int32_t(s.x), int32_t(s.y), int32_t(s.x - m_pointer.x), int32_t(s.y - m_pointer.y),
                           button);
        m_pointer = s;
    }
    void MoveTo(Vec2 world) {
        const Vec2 s = Screen(world);
        Engine_pointerMove(int32_t(s.x), int32_t(s.y), int32_t(s.x - m_pointer.x), int32_t(s.y - m_pointer.y));
        m_pointer = s;
    }
    // Sends the release alone. If the point differs from the last drag, no drag event covers the
    // gap, so call DragTo there first.
    void Up(Vec2 world, bool doubleClick = false, int32_t button = 0) {
        m_pointer = Screen(world);
        Engine_pointerUp(int32_t(m_pointer.x), int32_t(m_pointer.y), doubleClick ? 1 : 0, button);
    }
    void Click(Vec2 world, bool doubleClick = false) {
        Down(world);
        Up(world, doubleClick);
    }

    // ---- Records ----
    std::vector<std::string> Events(const Handle<AppRoot>& r) const {
        std::vector<std::string> names;
        if (r.IsValid() && r->analyticsManager.IsValid())
            for (const auto& e : r->analyticsManager->GetSentEvents()) names.push_back(e.name);
        return names;
    }
    std::vector<std::string> Events() const { return Events(root); }
    std::vector<int64_t> SelectedIds() const {
        std::vector<int64_t> ids;
        for (const auto& object : selection->GetSelection()) ids.push_back(object.GetId());
        return ids;
    }
    // The scene's own objects, without the editor's grips and guides.
    int SavedCount() const {
        int n = 0;
        for (const auto& object : scene->GetObjects()) n += object->saved != 0;
        return n;
    }
    const char* UndoName() const { return root->undoManager->GetUndoName(); }

    Handle<AppRoot> root;
    Handle<Scene> scene;
    Handle<Editor> editor;
    Handle<SelectionManager> selection;
    Handle<InputManager> input;
    Handle<CameraManager> camera;

private:
    uint64_t m_keys = 0;
    std::string m_internalRoot;
    Vec2 m_pointer;
};

} // namespace PL::test
