/*
 * Runs small scenes frame by frame on a hand-driven clock and checks what one Update does: which
 * processors run, in what order, and when changes to the scene take hold. A World sets the clock,
 * picks an editor or play root and gives it a fresh scene. Tests then add objects or processors,
 * move g_now forward and call Update. Recording goes through file-level pointers and small test
 * processors, because the engine's hooks take plain functions. Tests on a play root unregister it
 * themselves as their last step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/core/TimeSource.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/VariableDatabase.h"
#include "TestComponents.h"

namespace PL {
namespace {

// Nanoseconds: adding 250'000'000 moves the engine's real time by 0.25 seconds. Time stands still
// unless a test changes this value.
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

// A root of the given kind whose scene manager holds a current, empty scene.
struct World {
    explicit World(bool play) {
        // The clock is reset and installed before the time manager's Init, so each World starts
        // from the same instant instead of from wherever the previous test left g_now.
        g_now = 1'000'000'000;
        SetTimeSource(&FakeClock);
        root = play ? GetPlayModeAppRoot(true) : GetEditorAppRoot(true);
        root->timeManager->Init();
        Handle<SceneAsset> asset = NewObject<SceneAsset>(root->GetPool());
        // Decoding zero bytes stands in for a scene file, so the scene starts with no objects and
        // the expected object lists hold just what a test adds.
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
    }
    // The time source is set outside this object and would outlive it, so it is withdrawn here.
    // The root is not unregistered here; tests that use a play root do that on their own.
    ~World() { SetTimeSource(nullptr); }
    // Only creates the object and, if asked, links it to a parent. It does not enter the scene
    // until AddObject is called for it, and children are added one by one as well.
    Handle<GameObject> Make(const char* name, const Handle<GameObject>& parent = Handle<GameObject>()) {
        Handle<GameObject> o = NewObject<GameObject>(root->GetPool());
        o->SetName(name);
        if (parent.IsValid()) o->SetParent(parent, -1);
        return o;
    }
    Handle<AppRoot> root;
    Handle<Scene> scene;
};

// Acts as the recording switch: while it is null, both hooks below do nothing. It points at a
// vector local to the test loop, so it must be cleared before that vector goes away.
std::vector<std::string>* g_calls = nullptr;
RenderContext* g_render = nullptr;
void LogCall(const ComponentProcessor& p, int32_t phase) {
    if (!g_calls) return;
    // The first call must find last frame's items gone.
    if (g_calls->empty()) g_calls->push_back("items " + std::to_string(g_render->GetDrawItems().size()));
    g_calls->push_back(std::to_string(phase) + " " + p.GetName());
}
// Logs into the same list as the processors, which fixes the place of the submit among the phases:
// after phase 4 and before phase 5.
void LogFlush(const DrawItem*, int32_t count, const RenderVertex*, int32_t) {
    if (g_calls) g_calls->push_back("flush " + std::to_string(count));
}

TEST(SceneFrameTest, ProcessorSetsAndPhaseOrder) {
    struct Case {
        bool play;
        // Equals the number of processor lines in calls: 2 + 3 + 2 + 8 = 15 for the editor and 9 +
        // 6 + 2 + 4 + 1 = 22 for play. The "items" and "flush" lines are not processors.
        int32_t count;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {false,
         15,
         {"items 0", "1 SnippetProcessor", "1 TagProcessor", "2 FrameAnimationProcessor", "2 FlipbookProcessor",
          "2 FadeScreenProcessor", "3 BoundsEditorProcessor", "3 PathProcessor", "4 RenderImageProcessor",
          "4 TextProcessor", "4 DebugRenderMousePositionProcessor", "4 RenderEffectProcessor",
          "4 RenderBoundsProcessor", "4 RenderHitRegionProcessor", "4 RulerProcessor", "4 RenderPathProcessor",
          "flush 1"}}, // the design screen's outline, drawn in every editor frame
        {true,
         22,
         {"items 0", "1 TimeScaleProcessor", "1 SnippetProcessor", "1 TagProcessor", "1 ClickProcessor", "1 DragProcessor",
          "1 ActionProcessor", "1 EventProcessor", "1 DialogFlowProcessor", "1 FocusProcessor",
          "2 FrameAnimationProcessor", "2 FlipbookProcessor", "2 FadeScreenProcessor", "2 AnimationProcessor",
          "2 ButtonProcessor", "2 FollowPathProcessor", "3 CameraAnimationProcessor", "3 ScreenShakeProcessor",
          "4 RenderImageProcessor", "4 TextProcessor", "4 DebugRenderMousePositionProcessor",
          "4 RenderEffectProcessor", "flush 0", "5 SoundProcessor"}},
    };
    for (const Case& c : cases) {
        World w(c.play);
        EXPECT_EQ(w.scene->GetProcessorCount(), c.count);
        std::vector<std::string> calls;
        g_calls = &calls;
        g_render = w.root->renderContext.Get();
        // An item left over from an imagined earlier frame. The expected "items 0" shows that
        // Update empties the list before the first processor is reported; otherwise the log would
        // begin with "items 1".
        DrawItem stale{};
        stale.vertexCount = 3;
        w.root->renderContext->AddDrawItem(stale);
        Scene::SetProcessObserver(&LogCall);
        RenderContext::SetSubmitCallback(&LogFlush);
        w.scene->Update();
        // Both hooks are static and would keep firing for later scenes, so they are removed before
        // the results are checked.
        RenderContext::SetSubmitCallback(nullptr);
        Scene::SetProcessObserver(nullptr);
        g_calls = nullptr;
        EXPECT_EQ(calls, c.calls) << (c.play ? "play" : "editor");
        // Phases outside 1 to 5 give null, while a valid phase without processors gives an empty
        // list, as phase 5 does in the editor. Callers have to tell the two apart.
        EXPECT_EQ(w.scene->GetPhaseProcessors(0), nullptr);
        EXPECT_EQ(w.scene->GetPhaseProcessors(6), nullptr);
        ASSERT_NE(w.scene->GetPhaseProcessors(5), nullptr);
        EXPECT_EQ(w.scene->GetPhaseProcessors(5)->empty(), !c.play);
        if (c.play) UnregisterAppRoot(w.root->GetPool());
    }
}

TEST(SceneFrameTest, BuiltInVariablesAreWrittenOnlyInPlay) {
    for (bool play : {false, true}) {
        World w(play);
        Project& project = *w.root->project;
        VariableDatabase& system = *project.systemVariables;
        // With the camera on the screen centre, pointer and world coordinates would coincide.
        // Moving it by (100, 50) shifts the pointer at (10, 20) to world (110, 70), the last two
        // values expected in play.
        w.root->cameraManager->SetPosition(w.root->device->GetScreenCenter() + Vec2(100.0f, 50.0f));
        w.root->inputManager->OnPointerMove(10, 20, 0.0f, 0.0f);
        g_now += 250'000'000; // a stall: the delta is clamped to 0.1
        w.scene->Update();
        const TimeManager& time = *w.root->timeManager;
        // Follows the order of systemVariableIds: time, frame delta, real time, pointer x, pointer
        // y. In the editor all five must still be 0 after the update, although the clock and the
        // pointer have moved.
        const double expected[5] = {play ? time.GetTime() : 0.0, play ? time.GetFrameDelta() : 0.0,
                                    play ? time.GetRealTime() : 0.0, play ? 110.0 : 0.0, play ? 70.0 : 0.0};
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(system.GetValue(project.systemVariableIds[i]), expected[i])
                << Project::kSystemVariableNames[i] << (play ? " play" : " editor");
        if (play) {
            EXPECT_FLOAT_EQ(system.GetValueByName("deltaTime"), 0.1f);
            // Real time is not clamped: the same 0.25 second stall that gives a delta of 0.1
            // counts here in full.
            EXPECT_FLOAT_EQ(system.GetValueByName("realTime"), 0.25f);
            UnregisterAppRoot(w.root->GetPool());
        }
    }
}

// Runs a step in phase 1 of the frames it is given.
class ScriptProcessor : public ComponentProcessor {
public:
    ScriptProcessor(int32_t phase, std::function<void()> step) : m_phase(phase), m_step(std::move(step)) {}
    void Process() override {
        // The step runs from inside Scene::Update, so anything it adds or removes arrives while
        // the scene is in the middle of a frame.
        if (m_step) m_step();
    }
    int32_t GetPhase() const override { return m_phase; }
    int32_t GetComponentType() const override { return -1; }
    const char* GetName() const override { return "Script"; }

private:
    int32_t m_phase;
    std::function<void()> m_step;
};

// Logs the names of the objects of its entries each frame.
class SeenProcessor : public ComponentProcessor {
public:
    SeenProcessor(int32_t phase, std::vector<std::string>* log) : m_phase(phase), m_log(log) {}
    void Process() override {
        // A frame without entries still logs an empty line, so the log has one element per frame,
        // and an expected {""} means one frame that saw nothing.
        std::string line;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict" // libstdc++ string concatenation: a known false positive
        for (const ComponentEntry& e : GetEntries()) line += (line.empty() ? "" : " ") + std::string(e.owner->GetName()->CStr());
#pragma GCC diagnostic pop
        m_log->push_back(line);
    }
    int32_t GetPhase() const override { return m_phase; }
    // Selects the entries this processor is given: objects carrying a TestComponentA. Objects
    // without one never show up in the log, even when they are in the scene.
    int32_t GetComponentType() const override { return static_cast<int32_t>(kTestA); }
    const char* GetName() const override { return "Seen"; }

private:
    int32_t m_phase;
    // Not owned. The processor stays in the scene, so no further frame may run once the test's
    // vector is gone.
    std::vector<std::string>* m_log;
};

std::vector<std::string> Names(const Scene& scene) {
    std::vector<std::string> out;
    for (const auto& o : scene.GetObjects()) out.push_back(o->GetName()->CStr());
    return out;
}

TEST(SceneFrameTest, DeferredChanges) {
    struct Case {
        const char* what;
        // Builds the scene; returns what phase 1 does during the update.
        std::function<std::function<void()>(World&)> setUp;
        std::vector<std::string> seenDuringUpdate; // phase 3's entries
        std::vector<std::string> objectsAfter;
        std::function<void(World&)> check;
    };
    // Looks in the pending additions too, since an object added during an update waits there and
    // is not yet among the scene's objects.
    auto find = [](World& w, const char* name) {
        for (const auto& o : w.scene->GetObjects())
            if (o->GetName()->Str() == name) return o;
        for (const auto& o : w.scene->GetPendingAdditions())
            if (o->GetName()->Str() == name) return o;
        return Handle<GameObject>();
    };
    // Carries an object from setUp to the step and on to check. Being static, it can be used by
    // the lambdas without a capture.
    static Handle<GameObject> g_new;
    const std::vector<Case> cases = {
        {"added during an update",
         [](World& w) {
             Handle<GameObject> a = w.Make("A");
             a->AddComponent<TestComponentA>();
             w.scene->AddObject(a);
             g_new = w.Make("B");
             // A layer of -1 does not survive being added to the scene; the check below expects 2
             // in its place.
             g_new->layer = -1;
             g_new->AddComponent<TestComponentA>();
             return std::function<void()>([&w] { w.scene->AddObject(g_new); });
         },
         {"A"},
         {"A", "B"},
         [](World&) { EXPECT_EQ(g_new->layer, 2); }},
        {"removed during an update",
         [&find](World& w) {
             for (const char* n : {"A", "B"}) {
                 Handle<GameObject> o = w.Make(n);
                 o->AddComponent<TestComponentA>();
                 w.scene->AddObject(o);
             }
             // The removal is requested in phase 1, yet phase 3 of the same frame still sees "A
             // B". Only after Update is A gone from the object list.
             return std::function<void()>([&w, &find] { w.scene->RemoveObject(find(w, "A")); });
         },
         {"A B"},
         {"B"},
         [](World&) {}},
        {"removed and re-added in one frame",
         [&find](World& w) {
             Handle<GameObject> parent = w.Make("P");
             Handle<GameObject> child = w.Make("C", parent);
             w.Make("G", child);
             w.scene->AddObject(parent);
             w.scene->AddObject(child);
             w.scene->AddObject(child->GetChildren()[0]);
             // The removal is not cancelled by the re-add. C comes back as a root without its
             // parent link, P loses it as a child, and G, which nobody adds again, leaves the
             // scene.
             return std::function<void()>([&w, &find] {
                 Handle<GameObject> c = find(w, "C");
                 w.scene->RemoveObject(c);
                 w.scene->AddObject(c);
             });
         },
         {""},
         {"P", "C"},
         [&find](World& w) {
             Handle<GameObject> c = find(w, "C");
             EXPECT_FALSE(c->GetParent().IsValid());
             // The child list may be empty or may keep an empty handle in G's place; both count as
             // detached.
             EXPECT_TRUE(c->GetChildren().empty() || !c->GetChildren()[0].IsValid());
             EXPECT_TRUE(find(w, "P")->GetChildren().empty());
         }},
        {"removing a parent dismantles its subtree",
         [&find](World& w) {
             Handle<GameObject> parent = w.Make("P");
             Handle<GameObject> child = w.Make("C", parent);
             Handle<GameObject> grandchild = w.Make("G", child);
             w.Make("Other");
             for (const auto& o : {parent, child, grandchild}) w.scene->AddObject(o);
             // Kept because find cannot reach the grandchild once it has left the scene, and the
             // check needs it to show that both its parent and its scene links were cleared.
             g_new = grandchild;
             return std::function<void()>([&w, &find] { w.scene->RemoveObject(find(w, "P")); });
         },
         {""},
         {},
         [](World&) {
             EXPECT_FALSE(g_new->GetParent().IsValid());
             EXPECT_FALSE(g_new->GetScene().IsValid());
         }},
        {"re-adding moves the entries to the end",
         [&find](World& w) {
             for (const char* n : {"A", "B", "C"}) {
                 Handle<GameObject> o = w.Make(n);
                 o->AddComponent<TestComponentA>();
                 w.scene->AddObject(o);
             }
             // A is already in the scene, so the object list keeps its order A, B, C. Only the
             // processor's entries change, and not until the next frame, which sees "B C A".
             return std::function<void()>([&w, &find] { w.scene->AddObject(find(w, "A")); });
         },
         {"A B C"},
         {"A", "B", "C"},
         [](World&) {}},
    };
    for (const Case& c : cases) {
        World w(false);
        std::vector<std::string> seen;
        // Phase 3 comes after the script's phase 1, so the recorder shows what later processors
        // see in the very frame in which the change was requested.
        Handle<SeenProcessor> recorder = NewObject<SeenProcessor>(w.root->GetPool(), 3, &seen);
        w.scene->AddProcessor(Handle<ComponentProcessor>(recorder));
        std::function<void()> step = c.setUp(w);
        // The step runs in the first update only. The second update must be free of new changes,
        // as it checks the settled result of the first.
        bool once = true;
        w.scene->AddProcessor(Handle<ComponentProcessor>(NewObject<ScriptProcessor>(w.root->GetPool(), 1, [&] {
            if (once) step();
            once = false;
        })));
        w.scene->Update();
        EXPECT_EQ(seen, c.seenDuringUpdate) << c.what;
        EXPECT_EQ(Names(*w.scene), c.objectsAfter) << c.what;
        EXPECT_TRUE(w.scene->GetPendingAdditions().empty()) << c.what;
        c.check(w);
        seen.clear();
        w.scene->Update();
        // Built from the objects that remain and have a TestComponentA: "A B" for the first case,
        // "B" for the second, and an empty line for the two parent cases, whose objects have no
        // component.
        std::string expectedNext;
        for (const auto& o : c.objectsAfter)
            if (find(w, o.c_str())->template GetComponent<TestComponentA>().IsValid())
                expectedNext += (expectedNext.empty() ? "" : " ") + o;
        // The one case where entry order and object order differ, so the line derived from the
        // object list does not apply.
        if (std::string(c.what) == "re-adding moves the entries to the end") expectedNext = "B C A";
        EXPECT_EQ(seen, std::vector<std::string>{expectedNext}) << c.what << " (next frame)";
        // The static handle outlives this World, so it is emptied before the next case builds its
        // own.
        g_new = Handle<GameObject>();
    }
}

TEST(SceneFrameTest, OriginModeRoundTripRestoresPositionsAndCamera) {
    World w(false);
    Handle<GameObject> top = w.Make("Top");
    Handle<GameObject> child = w.Make("Child", top);
    top->SetLocalPosition(Vec2(10.0f, -20.0f));
    child->SetLocalPosition(Vec2(5.0f, 5.0f));
    w.scene->AddObject(top);
    w.scene->AddObject(child);
    w.root->cameraManager->SetPosition(Vec2(3.0f, 4.0f));
    ASSERT_EQ(w.scene->GetOriginMode(), w.root->project->originLocation);
    w.scene->SetOriginMode(1); // already 1: nothing
    EXPECT_FLOAT_EQ(top->GetWorldPosition().x, 10.0f);

    // Leaving mode 1 adds (512, 384) to root positions and to the camera, so Top goes from (10,
    // -20) to (522, 364). Shifting the child's local position as well would move it twice.
    w.scene->SetOriginMode(0);
    EXPECT_FLOAT_EQ(top->GetWorldPosition().x, 10.0f + 512.0f);
    EXPECT_FLOAT_EQ(top->GetWorldPosition().y, -20.0f + 384.0f);
    EXPECT_FLOAT_EQ(child->GetLocalPosition().x, 5.0f); // children follow their parent
    EXPECT_FLOAT_EQ(w.root->cameraManager->GetPosition().x, 3.0f + 512.0f);
    w.scene->SetOriginMode(1);
    EXPECT_FLOAT_EQ(top->GetWorldPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(top->GetWorldPosition().y, -20.0f);
    // World position is the parent's plus the local one: 10 + 5 = 15, as before the round trip.
    EXPECT_FLOAT_EQ(child->GetWorldPosition().x, 15.0f);
    EXPECT_FLOAT_EQ(w.root->cameraManager->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(w.root->cameraManager->GetPosition().y, 4.0f);
}

TEST(SceneFrameTest, LookupsAndReparenting) {
    World w(false);
    Handle<GameObject> a = w.Make("A");
    Handle<GameObject> b = w.Make("B", a);
    Handle<GameObject> zero = w.Make("Zero");
    // Id 0 counts as no id: the lookup below finds nothing although an object in the scene carries
    // it.
    zero->SetUniqueId(0);
    for (const auto& o : {a, b, zero}) w.scene->AddObject(o);
    EXPECT_FALSE(w.scene->GetObjectAt(-1).IsValid());
    EXPECT_FALSE(w.scene->GetObjectAt(3).IsValid());
    EXPECT_EQ(w.scene->GetObjectAt(1), b);
    EXPECT_FALSE(w.scene->FindObjectById(0).IsValid());
    EXPECT_EQ(w.scene->FindObjectById(b->GetUniqueId()), b);

    // B is a child of A and so no root. It stays in front of the result because the call neither
    // clears the vector nor checks what is already in it.
    std::vector<Handle<GameObject>> roots = {b};
    w.scene->GetRootObjects(roots); // appends
    EXPECT_EQ(roots, (std::vector<Handle<GameObject>>{b, a, zero}));

    // An object may go neither under itself nor under its own descendant, as either would close a
    // loop in the hierarchy. The refused call returns false and leaves A without a parent.
    EXPECT_FALSE(w.scene->ReparentObject(a, a, 0));
    EXPECT_FALSE(w.scene->ReparentObject(a, b, 0));
    EXPECT_FALSE(a->GetParent().IsValid());
    EXPECT_TRUE(w.scene->ReparentObject(zero, b, 0));
    EXPECT_EQ(zero->GetParent(), b);
    // An empty parent handle is a valid request and turns the object back into a root.
    EXPECT_TRUE(w.scene->ReparentObject(zero, Handle<GameObject>(), 0));
    EXPECT_FALSE(zero->GetParent().IsValid());
}

TEST(SceneFrameTest, EmptyPlacesInChildListsAreSkipped) {
    World w(false);
    Handle<GameObject> parent = w.Make("P");
    parent->children.push_back(Handle<GameObject>()); // a gap, as files may leave
    Handle<GameObject> child = w.Make("C", parent);
    // With one gap put in before C is attached and one after, neither listing the roots nor
    // removing the subtree may stop at, or follow, an empty handle.
    parent->children.push_back(Handle<GameObject>());
    w.scene->AddObject(parent);
    w.scene->AddObject(child);
    std::vector<Handle<GameObject>> roots;
    w.scene->GetRootObjects(roots);
    EXPECT_EQ(roots, std::vector<Handle<GameObject>>{parent});
    w.scene->RemoveObject(parent);
    EXPECT_EQ(w.scene->GetObjectCount(), 0);
    EXPECT_FALSE(child->GetParent().IsValid());
}

// Counts presses of a virtual button into a scene variable, in phase 1.
class JumpCounter : public ComponentProcessor {
public:
    JumpCounter(uint64_t button, uint64_t variable) : m_button(button), m_variable(variable) {}
    void Process() override {
        // The root is found through the processor's own pool, so the input and scene read here
        // belong to the play root and not to the editor root that also exists in the test.
        Handle<AppRoot> root = GetAppRoot(GetPool());
        Handle<Scene> scene = root->sceneManager->GetCurrentScene();
        if (root->inputManager->WasVirtualButtonPressed(m_button)) {
            VariableDatabase& vars = *scene->GetVariables();
            // Adds 1 in each frame that reports a press, so the final value is the number of such
            // frames.
            vars.SetValueById(m_variable, vars.GetValue(m_variable) + 1.0);
        }
    }
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return -1; }
    const char* GetName() const override { return "JumpCounter"; }

private:
    uint64_t m_button;
    uint64_t m_variable;
};

TEST(SceneFrameTest, PlayRootCountsAHeldButtonOnce) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    VirtualButton jump;
    jump.name = StringObject::Create(0, "Jump");
    jump.keys = uint64_t{1} << kKeySpace;
    // The button is added to the editor root before the play World is made, and the same id is
    // then used with the play root's input manager.
    const uint64_t button = editor->inputManager->AddVirtualButton(jump);
    World w(true);
    const uint64_t jumps = w.scene->GetVariables()->SetValue("Jumps", 0.0);
    w.scene->AddProcessor(Handle<ComponentProcessor>(NewObject<JumpCounter>(w.root->GetPool(), button, jumps)));
    InputManager& input = *w.root->inputManager;
    // Uneven frame lengths, with the 300 ms stall falling on the frame where the key first goes
    // down, so a long frame must neither lose the press nor count it twice.
    const uint64_t frameNs[] = {16'000'000, 300'000'000, 33'000'000, 16'000'000, 50'000'000};
    for (int frame = 1; frame <= 5; ++frame) {
        // Key events are sent before Update so that phase 1 of the same frame can see them.
        if (frame >= 2 && frame <= 4) input.OnKeyDown(uint64_t{1} << kKeySpace); // sent every held frame
        if (frame == 5) input.OnKeyUp(uint64_t{1} << kKeySpace);
        g_now += frameNs[frame - 1];
        w.scene->Update(); // the engine tick: scene, then end of frame
        input.EndFrame();
        EXPECT_FLOAT_EQ(w.root->project->systemVariables->GetValueByName("deltaTime"),
                        w.root->timeManager->GetFrameDelta())
            << "frame " << frame;
    }
    // Key down was sent in frames 2, 3 and 4, but only the change from up to down is a press, so
    // the count is 1 and not 3.
    EXPECT_EQ(w.scene->GetVariables()->GetValue(jumps), 1.0);
    UnregisterAppRoot(w.root->GetPool());
}

} // namespace
} // namespace PL
