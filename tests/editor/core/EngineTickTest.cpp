#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Event.h"
#include "engine/core/EventManager.h"
#include "engine/core/Job.h"
#include "engine/core/JobManager.h"
#include "engine/core/Platform.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/GameComponent.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

namespace PL {
namespace {

// The recorders are owned by the engine's roots and have no link to the test, so they all write
// here. The order of the entries is the order of the calls.
std::vector<std::string> g_trace;

class RecordingPlatform : public Platform {
public:
    void Update() override { g_trace.push_back("platform"); }
};

class RecordingJob : public Job {
public:
    explicit RecordingJob(std::string name) : m_name(std::move(name)) {}
    void Step() override { g_trace.push_back(m_name); }
    // Never done, so the job stays in the manager and leaves an entry in every frame.
    bool IsDone() override { return false; }

private:
    std::string m_name;
};

constexpr int64_t kTickEvent = 0x7469636b;
class TickEvent : public Event {
public:
    int64_t GetType() const override { return kTickEvent; }
};
class TickReceiver : public EventManager::EventReceiver {
public:
    // Must return the same number as the event's GetType, since that is what pairs the two.
    int64_t GetEventType() const override { return kTickEvent; }
    void OnEvent(const Handle<Event>&) override { g_trace.push_back("event"); }
};

// The editor with its frame recorded; the engine reaches it through the
// stage-editor interface like the real one.
class TracingEditor : public Editor {
public:
    void Update() override {
        g_trace.push_back("editor");
        Editor::Update();
    }
};

// Lets a test put any function into the scene's update, so a scene update becomes visible in the
// trace.
class CallbackProcessor : public ComponentProcessor {
public:
    explicit CallbackProcessor(std::function<void()> callback) : m_callback(std::move(callback)) {}
    void Process() override { m_callback(); }
    int32_t GetComponentType() const override { return -1; }
    const char* GetName() const override { return "Callback"; }

private:
    std::function<void()> m_callback;
};

int g_submits = 0;
// A plain function, because its address is passed as the callback. It ignores the data and counts
// calls, so an empty draw list counts as well.
void CountSubmit(const DrawItem*, int32_t, const RenderVertex*, int32_t) { ++g_submits; }

// A fresh editor root made with the editor's services, a scene whose one
// processor records, and recording platform, job and event.
class EngineTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factories come before the root is made, because the root gets its editor from them;
        // the assertion below stops the test if it did not. The old roots are unregistered in
        // between, so nothing from an earlier test is reused.
        InstallEditorServiceFactories();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        g_trace.clear();
        g_submits = 0;
        root = GetEditorAppRoot(true);
        ASSERT_TRUE(root->editor.IsValid());
        // The root's own editor is swapped for the recording one, which still runs the normal
        // update after its entry.
        root->editor = Handle<Editor>(NewObject<TracingEditor>(0));
        AddScene(root, "scene");
        root->platform = Handle<Platform>(NewObject<RecordingPlatform>(0));
        root->jobManager->AddJob(Handle<Job>(NewObject<RecordingJob>(0, "job")));
        receiver = NewObject<TickReceiver>(0);
        root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(receiver));
        RenderContext::SetSubmitCallback(&CountSubmit);
    }
    void TearDown() override {
        // The callback is global and would outlast this test, so it is taken out before the roots
        // go.
        RenderContext::SetSubmitCallback(nullptr);
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
    }
    // Works for either root: asset, scene and processor are made in the pool of the root passed
    // in, and the processor asks that root's input. Decoding no data gives a scene that needs no
    // file.
    void AddScene(const Handle<AppRoot>& r, const std::string& name) {
        Handle<SceneAsset> asset = NewObject<SceneAsset>(r->GetPool());
        asset->Decode(nullptr, 0);
        r->sceneManager->SetScene(asset);
        Handle<Scene> scene = r->sceneManager->GetCurrentScene();
        Handle<InputManager> input = r->inputManager;
        // The name and the input handle are captured by value, since the processor runs long after
        // this function has returned.
        scene->AddProcessor(Handle<ComponentProcessor>(NewObject<CallbackProcessor>(r->GetPool(), [name, input] {
            // The frame's input is still there: EndFrame comes after the scene.
            g_trace.push_back(name + (input.IsValid() && input->WasKeyPressed(3) ? " key" : ""));
        })));
        // The processor was added after the scene was set up, so the order has to be worked out
        // again.
        scene->SortProcessors();
    }
    void QueueEvent() { root->eventManager->QueueEvent(Handle<Event>(NewObject<TickEvent>(0))); }

    Handle<AppRoot> root;
    Handle<TickReceiver> receiver;
};

TEST_F(EngineTickTest, OneFrameRunsInOrder) {
    QueueEvent();
    // The argument is a bit mask: 1 << 3 sets bit 3, the key number 3 that the scene processor
    // asks about.
    Engine_keyDown(1ull << 3);
    Engine_tick();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"editor", "platform", "job", "event", "scene key"}));
    EXPECT_FALSE(root->inputManager->WasKeyPressed(3)) << "InputManager::EndFrame ends the frame";
}

// A pause stops only the scene: editor, platform, jobs and events go on in each frame. The single
// step is used up by the first frame, so only its entries end with the scene.
TEST_F(EngineTickTest, PausedWithOneStepRunsOneSceneUpdateThenOnlyFlushes) {
    root->editor->paused = 1;
    root->editor->stepFrame = 1;
    int submitsAfterStep = 0;
    for (int frame = 0; frame < 3; ++frame) {
        QueueEvent();
        Engine_tick();
        // The stepped frame may submit any number of times, so its count becomes the base; the two
        // paused frames after it add one each.
        if (frame == 0) submitsAfterStep = g_submits;
    }
    EXPECT_EQ(g_trace, (std::vector<std::string>{"editor", "platform", "job", "event", "scene",      //
                                                 "editor", "platform", "job", "event",               //
                                                 "editor", "platform", "job", "event"}));
    EXPECT_EQ(g_submits, submitsAfterStep + 2) << "each paused frame submits the last draw list again";
    root->editor->paused = 0;
    g_trace.clear();
    Engine_tick();
    EXPECT_EQ(g_trace.back(), "scene");
}

TEST_F(EngineTickTest, APlayRootStepsAloneWhileItRuns) {
    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_EQ(GetCurrentAppRoot(), play);
    play->jobManager->AddJob(Handle<Job>(NewObject<RecordingJob>(play->GetPool(), "play job")));
    AddScene(play, "play scene");
    Engine_tick();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"play job", "play scene"}))
        << "the editor root's job and scene stand still, and the play root has no editor";
    // The local handle is released before the root is unregistered. The next tick then falls back
    // to the editor root, whose job and scene are still in place.
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());
    g_trace.clear();
    Engine_tick();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"editor", "platform", "job", "scene"}));
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// The pause commands between frames; counts the scene updates of each run.
TEST_F(EngineTickTest, PauseAndStepCommandsGrantExactlyTheirUpdates) {
    using Commands = std::vector<std::function<void()>>; // one entry per frame, run before its tick
    const auto none = [] {};
    // Each row lists the commands before each tick and the scene updates expected in total.
    // "Resumed" gives 0 for the paused frame and 1 for each of the next two, so 2. The step taken
    // while running must be spent in its own frame and not add an update.
    const struct {
        const char* name;
        Commands frames;
        int updates;
    } rows[] = {
        {"paused, three steps", {[] { Player_pause(); Player_step_frame(); }, Player_step_frame, Player_step_frame, none}, 3},
        {"a step while running is one update, not two", {Player_step_frame, none}, 2},
        {"a step and a pause in one frame", {[] { Player_step_frame(); Player_pause(); }, none, none}, 1},
        {"resumed", {Player_pause, Player_resume, none}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Some rows end paused, so the pause and any step not yet used are cleared before the next
        // row starts.
        Player_resume();
        root->editor->ConsumeStepFrame();
        g_trace.clear();
        g_submits = 0;
        int frames = 0;
        for (const auto& command : row.frames) {
            command();
            Engine_tick();
            ++frames;
        }
        const int updates = static_cast<int>(std::count(g_trace.begin(), g_trace.end(), std::string("scene")));
        EXPECT_EQ(updates, row.updates);
        EXPECT_EQ(Player_is_paused(), root->editor->paused != 0);
        // Every frame without an update draws the last list again.
        EXPECT_GE(g_submits, frames - updates);
    }
}

} // namespace
} // namespace PL
