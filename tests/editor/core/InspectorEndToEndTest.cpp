// The Inspector over the real editor core: edits reach the components, the
// undo list and the scene file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/FrameAnimationCommands.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/InspectorPane.h"
#include "editor/ui/VariablePicker.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/core/FourCC.h"
#include "engine/core/HostHooks.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/UIRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/text/TextComponent.h"
#include "CoreUiTest.h"
#include "support/ImageTestSupport.h"

using namespace PL;

// One object with an image component is selected, and the pane is drawn over it through Body. The
// tests find widgets by their probe names, press them with a simulated mouse, and then look at the
// component, the undo labels and sometimes the saved file.
class InspectorEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        Scene_new();
        object = NewObject<GameObject>(Scene()->GetPool());
        object->SetName("Button");
        image = object->AddComponent<RenderImageComponent>();
        Scene()->AddObject(object);
        root->selectionManager->Select(object);
        ui = std::make_unique<EditorUI>();
        // Picker states are looked up by name and outlive a single pane, so a picker left open by
        // one test would otherwise still be open in the next.
        for (int i = 0; i < 8; ++i) GetVariablePickerState("##_" + std::to_string(i) + "_path") = VariablePickerState();
    }
    // Drops the handles to the scene's objects. The tests that save and reload do the same by hand
    // before they replace the scene.
    void ReleasePanes() override {
        image.Reset();
        object.Reset();
    }
    // This method hides the type of the same name inside the class, which is why the return type
    // is written as PL::Scene.
    Handle<PL::Scene> Scene() const { return root->sceneManager->GetCurrentScene(); }
    // Returns the drawing of one frame, for the helpers to run as often as they need. Position and
    // size are set before BeginPane because ImGui applies them to the next window begun; fixing
    // them keeps the widgets in place between frames.
    std::function<void()> Body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 720));
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
        };
    }
    // Opens the variable picker of the field with this index. A failed ASSERT leaves this helper
    // but not the calling test, which then goes on with the picker closed.
    void OpenPicker(int index) {
        const UiProbeItem* arrow = Probe("##_" + std::to_string(index) + "_0_combo");
        ASSERT_NE(arrow, nullptr);
        Click(arrow->rect.GetCenter(), Body());
        // The popup has to be drawn before its entries can be probed.
        Frames(2, Body());
    }

    Handle<GameObject> object;
    Handle<RenderImageComponent> image;
    InspectorPane pane;
};

TEST_F(InspectorEndToEnd, NineSliceToggleIsOneUndoStep) {
    // Widgets have no probed position until the pane has been drawn, so the tests draw before they
    // ask for a centre.
    Frames(2, Body());
    // Widget names contain the field's index in the class descriptor. Looking it up by its code
    // keeps the test working when fields are added or moved.
    const int32_t nine = FindFieldIndex(RenderImageComponent::GetClassDescriptor(), FourCC("RDNP"));
    ASSERT_EQ(image->nineSlice, 0);
    Click(CentreOf("##_" + std::to_string(nine) + "_text"), Body());
    EXPECT_EQ(image->nineSlice, 1);
    EXPECT_EQ(Labels(), std::vector<std::string>{"Change Nine Slice"});
    Edit_Undo();
    EXPECT_EQ(image->nineSlice, 0);
    Frame(Body());
    // The undone step is still counted in Labels, so the size stays 1 after the undo; a second
    // entry would mean that drawing had recorded an edit.
    EXPECT_EQ(Labels().size(), 1u) << "drawing the pane again records nothing";
}

TEST_F(InspectorEndToEnd, DraggingPositionXIsChangePosition) {
    Frames(2, Body());
    const float before = object->GetLocalPosition().x;
    const ImVec2 x = CentreOf("##_0_slider");
    Drag(x, ImVec2(x.x + 40, x.y), Body());
    EXPECT_GT(object->GetLocalPosition().x, before);
    // The loop below would pass on an empty list. The number of steps a drag makes is left open
    // here; what matters is that they carry the same label.
    ASSERT_FALSE(Labels().empty());
    for (const std::string& label : Labels()) EXPECT_EQ(label, "Change Position");
}

TEST_F(InspectorEndToEnd, ScaleBoundToAProjectVariableSurvivesSaveAndReload) {
    const uint64_t speed = root->project->variables->SetValue("Speed", 2.0);
    ASSERT_GE(speed, 65536u);
    Frames(2, Body());
    // Field 2 is the horizontal scale, as the check on scaleX shows.
    OpenPicker(2);
    ASSERT_NE(Probe("Speed"), nullptr);
    Click(CentreOf("Speed"), Body());
    // The field keeps the variable's id, not a copy of its value 2.0, and the id is what has to
    // come back from the file.
    EXPECT_EQ(object->scaleX.variableId, speed);
    EXPECT_EQ(Labels(), std::vector<std::string>{"Change Scale"});

    const std::string path = dir / "project/Bound.pls";
    ASSERT_TRUE(Scene_save(path.c_str(), 0));
    // Letting go of the old objects and starting a new scene makes sure that the "Button" found
    // below was read from the file.
    image.Reset();
    object.Reset();
    Scene_new();
    ASSERT_TRUE(Load_scene(path.c_str()));
    Handle<GameObject> loaded = ObjectNamed("Button");
    ASSERT_TRUE(loaded.IsValid());
    EXPECT_EQ(loaded->scaleX.variableId, speed);
}

TEST_F(InspectorEndToEnd, RemovingTheLastRowIsOneUndoableStep) {
    object->RemoveComponent(0); // one component at a time: their "-" buttons share a name
    Handle<ActionLibraryComponent> library = object->AddComponent<ActionLibraryComponent>();
    for (const char* name : {"Open", "Close", "Lock"}) library->AddEntry(name);
    // Declared outside the table because two lambdas share it by reference: one creates the
    // component when its case starts, the other counts its slots later.
    Handle<DialogFlowComponent> flow;
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::function<int32_t()> count;
    } cases[] = {
        {"action library", [] {}, [&] { return library->GetEntryCount(); }},
        {"dialog flow choices",
         [&] {
             // Takes the action library away first, so that a single "-" button is on screen
             // again.
             object->RemoveComponent(0);
             flow = object->AddComponent<DialogFlowComponent>();
             flow->choiceSlots.resize(3);
         },
         [&] { return int32_t(flow->choiceSlots.size()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        // Comes after the case's own setup, so that the label list below holds nothing but the
        // button press.
        root->undoManager->Clear();
        // Parks the mouse and redraws, so that the next press meets a pane already showing the
        // component of this case.
        MoveMouse(5, 5);
        Frames(30, Body());
        ASSERT_EQ(c.count(), 3);
        Click(CentreOf("-"), Body());
        EXPECT_EQ(c.count(), 2);
        EXPECT_EQ(Labels(), std::vector<std::string>{"Change Object"});
        Edit_Undo();
        EXPECT_EQ(c.count(), 3);
    }
}

TEST_F(InspectorEndToEnd, DeleteCopyAndPasteComponentsAreUndoable) {
    Frames(2, Body());
    Click(CentreOf("X##0"), Body());
    EXPECT_EQ(object->GetComponentCount(), 0);
    EXPECT_EQ(Labels(), std::vector<std::string>{"Delete Image"});
    Edit_Undo();
    ASSERT_EQ(object->GetComponentCount(), 1);
    // The undo brings back the very same component, not an equal copy, so handles held elsewhere
    // still match.
    EXPECT_TRUE(object->GetComponentAt(0) == image);

    // Gives the component a value that differs from the default, so that the pasted one can be
    // told from a freshly made image component.
    image->SetNineSlice(true);
    MoveMouse(5, 5);
    Frames(30, Body());
    Click(CentreOf("X##0"), Body(), 1); // a right click on the section
    Frames(2, Body());
    Click(CentreOf("Copy Component"), Body());
    const UiProbeItem* rest = Probe("##_InspectorRest");
    ASSERT_NE(rest, nullptr);
    // A point below the sections, 30 pixels into the free area, where a right click opens the menu
    // with Paste.
    const ImVec2 below(rest->rect.GetCenter().x, rest->rect.Min.y + 30);
    Click(below, Body(), 1);
    Frames(2, Body());
    Click(CentreOf("Paste Component"), Body());
    ASSERT_EQ(object->GetComponentCount(), 2);
    // The typed handle doubles as a check of the component's class, which is why its validity is
    // tested next.
    Handle<RenderImageComponent> pasted = object->GetComponentAt(1);
    ASSERT_TRUE(pasted.IsValid());
    EXPECT_FALSE(pasted == image);
    EXPECT_EQ(pasted->nineSlice, 1) << "a copy of the copied component";
    EXPECT_EQ(Labels().back(), "Paste Component");
    Edit_Undo();
    EXPECT_EQ(object->GetComponentCount(), 1);
}

TEST_F(InspectorEndToEnd, TextBoxAlignmentButtonsOverTheRealTextBox) {
    // Leaves the text component as the sole one, so that its section is what the pane shows.
    object->RemoveComponent(0);
    Handle<TextComponent> text = object->AddComponent<TextComponent>();
    Frames(2, Body());
    Click(CentreOf("##_justify_2"), Body());
    EXPECT_EQ(text->justification, 2);
    Click(CentreOf("##_valign_1"), Body());
    EXPECT_EQ(text->alignment, 1);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Change Justification", "Change Vertical Alignment"}));
    Edit_Undo();
    // The two presses are separate steps: one undo takes back the alignment and must leave the
    // justification at 2.
    EXPECT_EQ(text->alignment, 0);
    EXPECT_EQ(text->justification, 2);
}

// A clip chosen in the Inspector's field is the one the object shows, on
// its first frame and stopped, and Play On Start is then that clip's; the
// choice itself stores nothing: no undo step, and the project stays saved.
TEST_F(InspectorEndToEnd, AClipChosenInTheFieldIsTheOneTheObjectShows) {
    image->SetImage(MakeSolidImage(object->GetPool(), 32, 16));
    Handle<FrameAnimationComponent> clips = object->AddComponent<FrameAnimationComponent>();
    // The image is 32 by 16 and these are its two halves. The first two numbers of a rect are the
    // middle of the box that the other four span: for the right half, (16 + 32) / 2 = 24.
    const int32_t left = clips->AddRect({8, 8, 0, 0, 16, 16}), right = clips->AddRect({24, 8, 16, 0, 32, 16});
    clips->AddFrame(clips->CreateSequence("Walk"), left, 0.5f);
    clips->AddFrame(clips->CreateSequence("Run"), right, 0.5f);
    // Run gets a second frame showing the left half, so that the offset checked below tells its
    // first frame from its second.
    clips->AddFrame(1, left, 0.5f);
    Scene()->Update();
    // Both are reset after the setup, so that an undo step or a dirty project seen later must come
    // from choosing the clip.
    root->undoManager->Clear();
    Project_mark_saved();
    Frames(3, Body());
    EXPECT_NE(DrawnText("Inspector").find("Walk"), std::string::npos) << "the first clip shows";

    Click(CentreOf("##_Clips"), Body());
    Frames(2, Body());
    // The leading spaces are part of the entry's name and must match exactly.
    ASSERT_NE(Probe("       Run"), nullptr);
    Click(CentreOf("       Run"), Body());
    Scene()->Update();
    EXPECT_EQ(clips->currentSequence, 1);
    EXPECT_EQ(clips->currentFrame, 0);
    EXPECT_EQ(clips->playing, 0);
    // The right half starts at pixel 16 of 32, which gives an offset of 0.5; Walk or Run's second
    // frame would give 0.
    EXPECT_DOUBLE_EQ(image->textureOffsetX.Evaluate(image->GetPool()), 0.5) << "the right half, Run's first frame";
    Frame(Body());
    EXPECT_NE(DrawnText("Inspector").find("Run"), std::string::npos);
    EXPECT_TRUE(Labels().empty());
    EXPECT_FALSE(Project_is_dirty());

    Click(CentreOf("Play On Start"), Body());
    // Unlike the choice of a clip, this is an edit of the object and does record a step.
    EXPECT_EQ(clips->playOnStart, 1);
    EXPECT_EQ(Labels(), std::vector<std::string>{"Change Play On Start"});
}

// Every toggle, menu item and button of the Inspector that edits the object
// is one step named for the edit, whether the press is quick or held: undo
// gives back the file as it was before that edit and nothing else, redo the
// edited one; and the edits undone one after the other give back every file
// in between.
TEST_F(InspectorEndToEnd, EveryInspectorEditIsOneNamedUndoStep) {
    Handle<FrameAnimationComponent> clips = object->AddComponent<FrameAnimationComponent>();
    const int32_t cell = clips->AddRect({8, 8, 0, 0, 16, 16});
    for (const char* name : {"Walk", "Run"}) clips->AddFrame(clips->CreateSequence(name), cell, 0.5f);
    object->AddComponent<PathComponent>();
    for (int i = 0; i < 3; ++i) Path_add_point(uint64_t(object.GetId()), 2);
    // Makes Run the current clip and then halts it, so that playback does not change the object
    // while files are compared.
    clips->PlaySequence(1); // "Run" shows
    clips->Stop();
    auto update = [this] { Scene()->Update(); };
    update();
    root->undoManager->Clear();
    MoveMouse(5, 5);
    Frames(3, Body());

    // A press held for that many frames on the probed item.
    auto press = [this](const std::string& item, int held) {
        Frames(2, Body());
        // A missing item ends this lambda, not the test; the step count checked afterwards then
        // fails as well.
        ASSERT_NE(Probe(item), nullptr) << item;
        MoveMouse(CentreOf(item));
        // One frame with the mouse over the item but not pressed, so that the hover is seen before
        // the button goes down.
        Frame(Body());
        MouseDown();
        Frames(held, Body());
        MouseUp();
        Frames(2, Body());
    };
    auto menu = [&](const char* item) {
        // Captures by value, since the returned function runs long after this call has ended. An
        // edit through the menu takes two presses, one to open it and one on the entry, both held
        // equally long.
        return [=](int held) {
            press("##_FlagsCaret", held);
            press(item, held);
        };
    };
    auto item = [&](const char* name) { return [=](int held) { press(name, held); }; };
    // Each row has the expected undo label, the edit for a given number of held frames, and a
    // reading of the state it changes. The path rows read the child count, because a path point is
    // a child object.
    const struct {
        const char* label;
        std::function<void(int)> edit;
        std::function<std::string()> value;
    } rows[] = {
        {"Change Ignore Camera Pan", menu("Ignore Camera Pan"), [&] { return std::to_string(object->flags); }},
        {"Change Ignore Camera Zoom", menu("Ignore Camera Zoom"), [&] { return std::to_string(object->flags); }},
        {"Change Inherit Rotation", item("##_objInfo_Rotation"),
         [&] { return std::to_string(object->inheritRotation); }},
        {"Change Play On Start", item("Play On Start"), [&] { return std::to_string(clips->playOnStart); }},
        {"Change Rewind When Disabled", item("Rewind When Disabled"),
         [&] { return std::to_string(clips->rewindWhenDisabled); }},
        {"Create Path Point Object", item("+"), [&] { return std::to_string(object->GetChildren().size()); }},
        {"Remove Path Point", item("X_1"), [&] { return std::to_string(object->GetChildren().size()); }},
        {"Remove Path Point", item("-"), [&] { return std::to_string(object->GetChildren().size()); }},
    };
    // Holds the file before the first edit and then the file after each one, so files[i] is the
    // state before edit i.
    std::vector<std::string> files{SceneFile()};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string before = files.back();
        const std::string was = row.value();
        const int32_t steps = root->undoManager->GetCheckpointCount();
        std::string after;
        // A press lasting several frames must not record one step per frame, so both lengths
        // expect the same single step.
        for (int held : {1, 4}) {
            SCOPED_TRACE(held == 1 ? "quick press" : "held press");
            row.edit(held);
            update();
            // In the second pass the new edit replaces the undone quick one, so the count is again
            // steps + 1 and not steps + 2.
            EXPECT_EQ(root->undoManager->GetCheckpointCount(), steps + 1);
            ASSERT_NE(Edit_get_undo_name(), nullptr);
            EXPECT_STREQ(Edit_get_undo_name(), row.label);
            // Guards against a press that recorded a step but changed nothing.
            EXPECT_NE(row.value(), was);
            after = SceneFile();
            Edit_Undo();
            update();
            EXPECT_EQ(row.value(), was);
            EXPECT_TRUE(SceneFile() == before) << "undo gives back exactly the file before the edit";
            EXPECT_STREQ(Edit_get_redo_name(), row.label);
            Edit_Redo();
            update();
            EXPECT_TRUE(SceneFile() == after) << "redo gives back the edited file";
            // Takes the quick press back so that the held press starts from the same file. The
            // held edit stays applied, and the next row builds on it.
            if (held == 1) {
                Edit_Undo();
                update();
            }
        }
        files.push_back(after);
    }
    // With eight edits there are nine files. The index drops before the body runs, so it goes from
    // 7 to 0 and each undo is compared with the file before that edit.
    for (size_t i = files.size() - 1; i-- > 0;) {
        Edit_Undo();
        update();
        EXPECT_TRUE(SceneFile() == files[i]) << "undone back to before edit " << i;
    }
    // Eight undos use up the list, so no edit left an extra step behind.
    EXPECT_EQ(Edit_get_undo_name(), nullptr);
}

// A previewed frame animation changes the stage with no input: the host asks
// for frames while it plays on an enabled object, and rests once it stops.
TEST_F(InspectorEndToEnd, APlayingFrameAnimationKeepsTheEditorDrawing) {
    Handle<FrameAnimationComponent> clips = object->AddComponent<FrameAnimationComponent>();
    // Ends the pending frame first to clear older requests, then draws one frame, so the answer
    // reflects what that single frame asked for.
    auto hostWantsFrames = [this] {
        ui->EndFrame(); // what earlier frames asked for
        Frame(Body());
        ui->EndFrame();
        return ui->WantsFrames();
    };
    EXPECT_FALSE(FrameAnimation_any_playing());
    EXPECT_FALSE(hostWantsFrames());
    clips->Play();
    EXPECT_TRUE(FrameAnimation_any_playing());
    EXPECT_TRUE(hostWantsFrames());
    // The clip is still playing here; disabling the object is enough to stop the requests for
    // frames.
    object->enabled = 0;
    EXPECT_FALSE(FrameAnimation_any_playing()) << "a disabled object's animation does not advance";
    // Enabled again before stopping, so that the last check rests on Stop and not on the disabled
    // object.
    object->enabled = 1;
    clips->Stop();
    EXPECT_FALSE(hostWantsFrames());
}

namespace PL {
namespace {

// Clips made through the animation editor come back from the scene file
// alike: the commands record no undo step, so the file is the round trip.
TEST_F(InspectorEndToEnd, AnimationEditorClipsSurviveSaveAndReload) {
    object->AddComponent<FrameAnimationComponent>();
    const uint64_t id = uint64_t(object.GetId());
    {
        // This local pane hides the fixture's Inspector pane. The block ends its life before the
        // scene is saved and replaced.
        AnimationEditorPane pane(nullptr, id);
        // The cells are filled in directly instead of being cut from an image. The third is 24
        // high where the others are 16, so its rect can be recognised later.
        pane.sheet.cells = {SpriteCell{0, 0, 16, 16, 0}, SpriteCell{16, 0, 16, 16, 0}, SpriteCell{32, 0, 16, 24, 0}};
        for (int32_t cell : {0, 1, 2}) pane.ClickCell(cell);
        pane.AddClip("Walk");
        pane.AddSelectedAsFrames();
        // Run is copied before the edits below, so it keeps Walk's default durations and has no
        // event.
        pane.DuplicateClip("Run");
    }
    // Clip 0 is Walk and clip 1 is Run. The three calls change different things on different
    // clips, so data saved under the wrong clip would show.
    FrameAnimation_set_frame_duration(id, 0, 1, 0.25f);
    FrameAnimation_sequence_setPlayMode(id, 1, 2);
    FrameAnimation_sequence_addEvent(id, 0, 1, 0.5f);

    // Writes an object's clips as one string, read through the same query commands the editor
    // uses, so that the states before and after loading compare in one check.
    auto describe = [](uint64_t objectId) {
        std::string out;
        FrameAnimationInfo info{0, 0, 0, -1, 0, -1, -1};
        FrameAnimation_get_info(&info, objectId);
        for (int32_t c = 0; c < info.clipCount; ++c) {
            FrameAnimationSequenceInfo s{"", 0, 0, 0};
            FrameAnimation_get_sequence_info(&s, objectId, c);
            out += s.name;
            out += " mode ";
            out += std::to_string(s.playMode);
            out += ':';
            for (int32_t f = 0; f < s.frameCount; ++f) {
                FrameAnimationRect r{0, 0, 0, 0, 0, 0};
                FrameAnimation_get_frame_rect(&r, objectId, c, f);
                out += ' ';
                out += std::to_string(FrameAnimation_get_frame_duration(objectId, c, f));
                out += '@';
                // The left and lower edges are enough to tell the three cells apart: 0,16 then
                // 16,16 then 32,24.
                out += std::to_string(int(r.minX));
                out += ',';
                out += std::to_string(int(r.maxY));
            }
            for (int32_t e = 0; e < FrameAnimation_get_event_count(objectId, c); ++e) {
                FrameEventInfo ev{0, uint64_t(-1), nullptr, 0};
                FrameAnimation_get_event_info(&ev, objectId, c, e);
                out += " event " + std::to_string(ev.time) + " kind " + std::to_string(ev.kind);
            }
            out += ";";
        }
        return out;
    };
    const std::string before = describe(id);
    // Walk's second frame shows the 0.25 set above while Run's stays at 0.66, which proves that
    // the duplicate does not share its frames with the source.
    EXPECT_EQ(before, "Walk mode 0: 0.660000@0,16 0.250000@16,16 0.660000@32,24 event 0.500000 kind 1;"
                      "Run mode 2: 0.660000@0,16 0.660000@16,16 0.660000@32,24;");

    const std::string path = dir / "project/Clips.pls";
    ASSERT_TRUE(Scene_save(path.c_str(), 0));
    image.Reset();
    object.Reset();
    Scene_new();
    ASSERT_TRUE(Load_scene(path.c_str()));
    Handle<GameObject> loaded = ObjectNamed("Button");
    ASSERT_TRUE(loaded.IsValid());
    // Asks by the loaded object's id, since the earlier id belonged to the scene that was
    // replaced.
    EXPECT_EQ(describe(uint64_t(loaded.GetId())), before);
}

} // namespace
} // namespace PL
