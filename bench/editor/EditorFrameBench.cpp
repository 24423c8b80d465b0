// One whole editor frame against the game's own frame of the same scene.
// BM_EditorFrame runs the editor client's loop iteration on the scripted
// desktop: scripted pointer moves pumped, the engine's tick with the stage editor, the stage
// drawn into its frame buffer, the menu bar and every pane of the default
// layout, ImGui rendered through the GPU layer and frame(). BM_RuntimeFrame
// draws the same scene in a play root with no editor. Goals, read from the
// ratios this run prints: EditorFrame/10000 <= 1.5 x RuntimeFrame/10000 and
// EditorFrame/10000 <= 20 x EditorFrame/1000.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "editor/ui/EditorUI.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/EditorClient_Linux.h"

namespace {

using namespace PL;

std::string MakeFolder(const char* name) {
    char pattern[] = "/tmp/plbench-XXXXXX";
    const std::string base = mkdtemp(pattern) ? pattern : "/tmp";
    return base + "/" + name + "/";
}

// The editor client on the scripted desktop, headless, for one benchmark:
// it is shut down at the end, so that the benchmarks after it find no
// editor's GPU layer, ImGui context or root in their way.
struct Editor {
    Editor() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        fake.resources = PL_BENCH_RESOURCES "/";
        fake.applicationSupport = MakeFolder("config");
        fake.userData = MakeFolder("data");
        std::string command = "mkdir -p '" + fake.applicationSupport + "' '" + fake.userData + "'";
        ok = std::system(command.c_str()) == 0;
        EditorClient_Linux& client = EditorClient_Linux::Get();
        client.SetPlatform(&fake);
        ok = ok && client.Init(nullptr, nullptr);
        if (ok) client.Frame(); // the default layout
    }
    ~Editor() {
        if (ok) EditorClient_Linux::Get().Shutdown();
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
    PlatformLayer_Fake fake;
    bool ok = false;
};

// A scene of n image objects in the root's pool, laid out in a grid over the
// stage; the first one is selected.
std::vector<Handle<GameObject>> BuildScene(const Handle<AppRoot>& root, int64_t n) {
    const int32_t pool = root->GetPool();
    Handle<SceneAsset> asset = NewObject<SceneAsset>(pool);
    asset->Decode(nullptr, 0);
    root->sceneManager->SetScene(asset);
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    Handle<ImageAsset> image = NewObject<ImageAsset>(pool);
    uint8_t* pixels = AllocBytes(16 * 16 * 4);
    for (int i = 0; i < 16 * 16 * 4; ++i) pixels[i] = uint8_t(i * 13);
    image->SetPixels(pixels, 16, 16, 4);
    std::vector<Handle<GameObject>> objects;
    objects.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        Handle<GameObject> o = NewObject<GameObject>(pool);
        o->SetLocalPosition({float(i % 100) * 10.0f, float(i / 100 % 70) * 10.0f});
        scene->AddObject(o);
        o->AddComponent<RenderImageComponent>()->SetImage(image);
        objects.push_back(o);
    }
    if (!objects.empty() && root->selectionManager.IsValid()) root->selectionManager->Select(objects[0]);
    return objects;
}

void ClearScene(const Handle<AppRoot>& root, std::vector<Handle<GameObject>>& objects) {
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    if (root->selectionManager.IsValid()) root->selectionManager->Clear();
    for (const Handle<GameObject>& o : objects) scene->RemoveObject(o);
    objects.clear();
}

std::map<int64_t, double> g_editorSeconds;

void BM_EditorFrame(benchmark::State& state) {
    Editor editor;
    if (!editor.ok) {
        state.SkipWithError("no editor client");
        return;
    }
    EditorClient_Linux& client = EditorClient_Linux::Get();
    Handle<AppRoot> root = GetEditorAppRoot(false);
    std::vector<Handle<GameObject>> objects = BuildScene(root, state.range(0));
    for (int i = 0; i < 3; ++i) client.Frame(); // meshes and textures made
    // The scripted input: the pointer wanders over the stage, one move a frame.
    const StagePane* stage = EditorUI::Get().GetStagePane();
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    int step = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const float t = float(step++ % 64) / 64.0f;
        editor.fake.Push(PlatformLayer_Fake::MouseMove((stage->x + stage->width * (0.25f + 0.5f * t)) / scale,
                                                       (stage->y + stage->height * 0.5f) / scale));
        const auto start = std::chrono::steady_clock::now();
        client.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = seconds / double(state.iterations());
    g_editorSeconds[state.range(0)] = perFrame;
    state.counters["fps"] = 1.0 / perFrame;
    if (g_editorSeconds.count(1000) && state.range(0) == 10000)
        state.counters["over_1000"] = perFrame / g_editorSeconds[1000];
    std::string open;
    const EditorUI& ui = EditorUI::Get();
    for (int32_t id = 0; id < EditorUI::kPaneCount; ++id)
        if (const Pane* pane = ui.GetPane(id); pane && pane->open) open += (open.empty() ? "" : ", ") + pane->title;
    state.SetLabel("panes: " + open);
    ClearScene(root, objects);
}
BENCHMARK(BM_EditorFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RuntimeFrame(benchmark::State& state) {
    Editor editor;
    if (!editor.ok) {
        state.SkipWithError("no editor client");
        return;
    }
    RenderSystem_Linux& render = RenderSystem_Linux::Get();
    // The stage at the size the editor showed it.
    const StagePane* stage = EditorUI::Get().GetStagePane();
    const int32_t w = stage->GetViewWidth(), h = stage->GetViewHeight();
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    Engine_setWindowSize(w, h);
    std::vector<Handle<GameObject>> objects = BuildScene(play, state.range(0));
    for (int i = 0; i < 3; ++i) {
        render.BeginFrame(true);
        Engine_tick();
        render.EndFrame();
    }
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        render.BeginFrame(true);
        Engine_tick();
        render.EndFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = seconds / double(state.iterations());
    state.counters["fps"] = 1.0 / perFrame;
    if (g_editorSeconds.count(state.range(0)))
        state.counters["editor_over_runtime"] = g_editorSeconds[state.range(0)] / perFrame;
    ClearScene(play, objects);
    UnregisterAppRoot(GetPlayerPool());
}
BENCHMARK(BM_RuntimeFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
