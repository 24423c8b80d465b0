/*
 * Feeds pointer input into small scenes one frame at a time and checks which Clickable sequences
 * start, in which frame and in what order. In the scripted cases a script places boxes, attaches
 * probes, then moves, presses or releases before a Step, and the log is compared as one string.
 * The other tests ask the processor for its hovered and pressed object, run the target search on
 * hand-made lists, and check which processors play and editor scenes hold. A Step sees the input
 * set since the one before it, so where the Step calls stand decides the expected frames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/SceneAsset.h"
#include "engine/actions/ClickProcessor.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/actions/InteractiveObject.h"
#include "PointerWorld.h"

namespace PL {
namespace {

using test::PointerWorld;
using K = ClickableComponent;

// Boxes go at kA or kB, and the cases count on a pointer at one not touching the other. No box is
// ever placed at kEmpty.
const Vec2 kA{100.0f, 100.0f};
const Vec2 kB{300.0f, 100.0f};
const Vec2 kEmpty{600.0f, 500.0f};

// One scripted run: build the world, then one input change per frame, then
// the Clickable sequences that started, as "frame:probe@object".
struct ClickCase {
    const char* name;
    // Plays the whole scenario, Step calls included. The first Step is frame 1 in the expected
    // string.
    std::function<void(PointerWorld&)> script;
    // Compared as a whole, so a missing, extra or reordered start fails the case.
    const char* expected;
};

TEST(ClickProcessorTest, ScriptedFrames) {
    const ClickCase cases[] = {
        {"press and release on A in different frames",
         [](PointerWorld& w) {
             Handle<GameObject> a = w.Box("A", kA, 1);
             // The box label is put before the probe name, so "Click" on this box is logged as
             // A.Click@A.
             w.Clickable(a, K::kClick, "Click");
             w.Clickable(a, K::kButtonUp, "Up");
             w.Clickable(a, K::kButtonDown, "Down");
             w.Clickable(a, 9, "Bad"); // out of range: never fires
             w.MoveTo(kA);
             w.Step();
             w.Press();
             w.Step();
             // Frame 3 holds the button without a change and logs nothing: Down starts on the
             // press, not once per held frame.
             w.Step();
             w.Release();
             w.Step();
         },
         "2:A.Down@A 4:A.Click@A 4:A.Up@A"},
        {"a tap: press and release on A inside one frame",
         [](PointerWorld& w) {
             Handle<GameObject> a = w.Box("A", kA, 1);
             w.Clickable(a, K::kClick, "Click");
             w.Clickable(a, K::kButtonUp, "Up");
             w.Clickable(a, K::kButtonDown, "Down");
             w.MoveTo(kA);
             w.Step();
             w.Press();
             // Both changes come before frame 2, yet neither is lost: frame 2 handles the press
             // and frame 3 the release. The last Step shows that nothing repeats.
             w.Release();
             w.Step();
             w.Step();
             w.Step();
         },
         "2:A.Down@A 3:A.Click@A 3:A.Up@A"},
        {"five taps, each inside one frame",
         [](PointerWorld& w) {
             Handle<GameObject> a = w.Box("A", kA, 1);
             w.Clickable(a, K::kClick, "Click");
             w.MoveTo(kA);
             w.Step();
             // Each round takes two frames, one for the press and one for the release that follows
             // it. Counting i from 0, the press lands in frame 2 + 2i and the click in 3 + 2i,
             // which gives 3, 5, 7, 9 and 11.
             for (int i = 0; i < 5; ++i) {
                 w.Press();
                 w.Release();
                 w.Step();
                 w.Step();
             }
         },
         "3:A.Click@A 5:A.Click@A 7:A.Click@A 9:A.Click@A 11:A.Click@A"},
        {"press on A, release over B",
         [](PointerWorld& w) {
             for (auto [label, at] : {std::pair{"A", kA}, std::pair{"B", kB}}) {
                 Handle<GameObject> o = w.Box(label, at, 1);
                 w.Clickable(o, K::kClick, "Click");
                 w.Clickable(o, K::kButtonUp, "Up");
             }
             w.MoveTo(kA);
             w.Step();
             w.Press();
             w.Step();
             w.MoveTo(kB);
             w.Step();
             // The release reaches two objects, first B under the pointer and then A where the
             // press began. Click needs press and release on the same object, so neither box gets
             // one.
             w.Release();
             w.Step();
         },
         "4:B.Up@B 4:A.Up@A"},
        {"press on empty space, release on A",
         [](PointerWorld& w) {
             Handle<GameObject> a = w.Box("A", kA, 1);
             w.Clickable(a, K::kClick, "Click");
             w.Clickable(a, K::kButtonUp, "Up");
             w.MoveTo(kEmpty);
             w.Step();
             // Nothing is under this press, so no object counts as pressed. The later release
             // gives A its Up but no Click.
             w.Press();
             w.Step();
             w.MoveTo(kA);
             w.Step();
             w.Release();
             w.Step();
         },
         "4:A.Up@A"},
        {"hover from A to B, then from a removed A",
         [](PointerWorld& w) {
             // Made ahead of the loop because the script needs this handle later to remove A.
             Handle<GameObject> a = w.Box("A", kA, 1);
             for (auto [label, at] : {std::pair{"A", kA}, std::pair{"B", kB}}) {
                 // The label is a plain char pointer; the std::string makes this a comparison of
                 // text rather than of addresses.
                 Handle<GameObject> o = label == std::string("A") ? a : w.Box(label, at, 1);
                 // Off is added before On, yet the log shows the new object's On before the old
                 // object's Off. The order comes from how the hover change is handled, not from
                 // the order of the components.
                 w.Clickable(o, K::kHoverOff, "Off");
                 w.Clickable(o, K::kHoverOn, "On");
             }
             w.MoveTo(kA);
             w.Step();
             w.MoveTo(kB);
             w.Step();
             w.MoveTo(kA);
             w.Step();
             // A no longer exists when frame 4 moves the hover to B, so B gets its On and no Off
             // is started for A.
             w.h.scene->RemoveObject(a);
             w.MoveTo(kB);
             w.Step();
         },
         "1:A.On@A 2:B.On@B 2:A.Off@A 3:A.On@A 3:B.Off@B 4:B.On@B"},
        {"an internal object on layer 0 is the target over layer 50",
         [](PointerWorld& w) {
             // Both boxes lie at kA. G, the one given the name __Grip, takes the press in spite of
             // its lower layer, and T gets nothing.
             Handle<GameObject> grip = w.Box("G", kA, 0, 50.0f, "__Grip");
             Handle<GameObject> top = w.Box("T", kA, 50);
             w.Clickable(grip, K::kButtonDown, "Down");
             w.Clickable(top, K::kButtonDown, "Down");
             w.MoveTo(kA);
             w.Step();
             w.Press();
             w.Step();
         },
         "2:G.Down@G"},
        {"an object without interactive components neither counts nor hides",
         [](PointerWorld& w) {
             // Lies over A on a higher layer but has nothing to interact with, so the search
             // passes over it and the press reaches layer 1.
             w.Box("Glass", kA, 9);
             Handle<GameObject> a = w.Box("A", kA, 1);
             w.Clickable(a, K::kButtonDown, "Down");
             w.MoveTo(kA);
             w.Step();
             w.Press();
             w.Step();
         },
         "2:A.Down@A"},
        {"disabling the pressed object while held",
         [](PointerWorld& w) {
             Handle<GameObject> a = w.Box("A", kA, 1);
             w.Clickable(a, K::kButtonUp, "Up");
             w.Clickable(a, K::kClick, "Click");
             w.MoveTo(kA);
             w.Step();
             w.Press();
             w.Step();
             // Disabling ends the press in the next frame: Up starts in frame 3 without a Click,
             // and the real release in frame 5 finds nothing left to end.
             a->enabled = 0;
             w.Step();
             w.Step();
             w.Release();
             w.Step();
         },
         "3:A.Up@A"},
        {"a drag Clickable, dropped over empty space",
         [](PointerWorld& w) {
             Handle<GameObject> a = w.Box("A", kA, 1);
             w.Clickable(a, K::kDrag, "Dragging");
             w.MoveTo(kA);
             w.Step();
             w.Press();
             w.Step(); // 2: start only
             // The second argument is the pointer delta. It stays set until the next MoveTo, which
             // is why frame 4 still counts as movement at an unchanged position.
             w.MoveTo(kA + Vec2{10.0f, 0.0f}, {10.0f, 0.0f});
             w.Step(); // 3: moved
             w.Step(); // 4: the last delta still stands
             w.MoveTo(kA + Vec2{10.0f, 0.0f}, {0.0f, 0.0f});
             w.Step(); // 5: at rest
             // The position jumps but the delta is zero, so frame 6 logs the end of the drag and
             // no further Dragging. The end goes to A although the pointer is over empty space.
             w.MoveTo(kEmpty, {0.0f, 0.0f});
             w.Release();
             w.Step(); // 6: end, for the dragged object
         },
         "2:A.DS@A 3:A.Dragging@A 4:A.Dragging@A 6:A.DE@A"},
        {"a standing capture",
         [](PointerWorld& w) {
             Handle<GameObject> a = w.Box("A", kA, 1);
             Handle<GameObject> b = w.Box("B", kB, 1);
             for (const Handle<GameObject>& o : {a, b}) {
                 w.Clickable(o, K::kHoverOn, "On");
                 w.Clickable(o, K::kHoverOff, "Off");
                 w.Clickable(o, K::kDoubleClick, "Dbl");
                 w.Clickable(o, K::kClick, "Click");
                 w.Clickable(o, K::kButtonDown, "Down");
                 w.Clickable(o, K::kButtonUp, "Up");
                 w.Clickable(o, K::kDrag, "Dragging");
             }
             // While this capture stands, B gets nothing even with the pointer on it. A keeps its
             // hover and double click, but its Down, Up, Click and Drag stay silent too.
             w.h.Input().AddClickCapture(a->GetUniqueId());
             w.MoveTo(kA);
             w.Step();
             w.Press();
             w.Step();
             // The true flag is what makes this release start Dbl in frame 3. The same release
             // over B in frame 6 starts nothing.
             w.Release(true);
             w.Step();
             w.MoveTo(kB);
             w.Step();
             w.Press();
             w.Step();
             w.Release(true);
             w.Step();
         },
         "1:A.On@A 3:A.Dbl@A 4:A.Off@A"},
    };
    for (const ClickCase& c : cases) {
        // A new world for each case starts the frame count over, so the numbers in one case do not
        // depend on those before it.
        PointerWorld w;
        c.script(w);
        EXPECT_EQ(w.Log(), c.expected) << c.name;
    }
}

TEST(ClickProcessorTest, PressTracksTheTarget) {
    PointerWorld w;
    Handle<GameObject> a = w.Box("A", kA, 1);
    w.Clickable(a, K::kClick, "Click");
    // The lookup takes the type code of the component, not one of the processor itself.
    Handle<ClickProcessor> processor = w.FindProcessor<ClickProcessor>(K::kTypeCode);
    ASSERT_TRUE(processor.IsValid());
    // An id of 0 means that nothing is hovered.
    EXPECT_EQ(processor->GetHoveredId(), 0u);
    w.MoveTo(kA);
    w.Step();
    EXPECT_EQ(processor->GetHoveredId(), a->GetUniqueId());
    w.Press();
    w.Step();
    EXPECT_EQ(processor->GetPressedObject(), a);
    // A press and release between two frames is never seen.
    w.Release();
    // The button is up and down again before frame 3 looks at it, so A simply stays pressed. Had
    // the release been noticed, the log below would hold a second Click. The opposite order, press
    // then release, is kept, as the tap case shows.
    w.Press();
    w.Step();
    EXPECT_EQ(processor->GetPressedObject(), a);
    w.Release();
    w.Step();
    EXPECT_FALSE(processor->GetPressedObject().IsValid());
    EXPECT_EQ(w.Log(), "4:A.Click@A");
}

TEST(ClickProcessorTest, FindInteractiveObject) {
    PointerWorld w;
    Handle<GameObject> plain = w.Box("P", kA, 3);
    Handle<GameObject> drag = w.Box("D", kA, 2);
    drag->AddComponent<DraggableComponent>();
    Handle<GameObject> click = w.Box("C", kA, 1);
    w.Clickable(click, K::kClick, "Click");
    InputManager& input = w.h.Input();
    // The list is searched from its front: the empty handle and the plain box are skipped, and the
    // Draggable wins over the Clickable behind it.
    EXPECT_EQ(FindInteractiveObject({Handle<GameObject>(), plain, drag, click}, input), drag);
    EXPECT_FALSE(FindInteractiveObject({plain}, input).IsValid());
    EXPECT_FALSE(FindInteractiveObject({}, input).IsValid());
    input.AddClickCapture(click->GetUniqueId());
    // With a capture the captured object is chosen, even though the Draggable stands before it in
    // the list.
    EXPECT_EQ(FindInteractiveObject({plain, drag, click}, input), click);
}

} // namespace
} // namespace PL

namespace PL {
namespace {

// Gives the names in the order the scene lists them. The phase must exist, since the list is
// dereferenced directly.
std::vector<std::string> PhaseNames(const Handle<Scene>& scene, int32_t phase) {
    std::vector<std::string> names;
    for (const Handle<ComponentProcessor>& p : *scene->GetPhaseProcessors(phase)) names.push_back(p->GetName());
    return names;
}

int IndexOf(const std::vector<std::string>& names, const char* name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    // Marks a name that is not in the list.
    return -1;
}

TEST(ClickProcessorTest, PlayPhasesPutClicksBeforeActionsAndEventsAfter) {
    test::PointerWorld w;
    const std::vector<std::string> one = PhaseNames(w.h.scene, 1);
    // A missing ClickProcessor would be -1 and pass the less-than check that follows, so its
    // presence is asserted first.
    ASSERT_GE(IndexOf(one, "ClickProcessor"), 0);
    EXPECT_LT(IndexOf(one, "ClickProcessor"), IndexOf(one, "ActionProcessor"));
    EXPECT_LT(IndexOf(one, "DragProcessor"), IndexOf(one, "ActionProcessor"));
    EXPECT_GT(IndexOf(one, "EventProcessor"), IndexOf(one, "ActionProcessor"));
    EXPECT_GE(IndexOf(PhaseNames(w.h.scene, 2), "ButtonProcessor"), 0);

    // So a clicked sequence gets its first update in the frame it started.
    Handle<GameObject> a = w.Box("A", {100.0f, 100.0f}, 1);
    Handle<ClickableComponent> clickable = a->AddComponent<ClickableComponent>();
    clickable->type = ClickableComponent::kButtonDown;
    test::PlayHarness::AddProbe(clickable->actions, "p", 3, true);
    w.MoveTo({100.0f, 100.0f});
    w.Step();
    w.Press();
    w.Step();
    const std::vector<test::ProbeEvent> events = test::PlayHarness::EventsOf("p");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].what, 'S');
    EXPECT_EQ(events[1].what, 'U');
    // The start and the first update share a frame because ActionProcessor comes later in the same
    // phase. In the reverse order the update would have to wait for the next frame.
    EXPECT_EQ(events[0].frame, events[1].frame);
}

TEST(ClickProcessorTest, EditorScenesHaveNoPointerProcessors) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
    // Decoding no data still gives the asset a usable scene, as the assert below confirms.
    asset->Decode(nullptr, 0);
    Handle<Scene> scene = asset->GetScene();
    ASSERT_TRUE(scene.IsValid());
    // A type without a processor is reported as nullptr, not as an empty list.
    for (uint32_t code : {FourCC("CLIK"), FourCC("DRAG"), FourCC("BUTT"), FourCC("EVNT")})
        EXPECT_EQ(scene->GetProcessorsOfType(static_cast<int32_t>(code)), nullptr) << code;
}

} // namespace
} // namespace PL
