// The Inspector over the recording stand-in: which commands run, with which
// arguments, for each edit.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "FieldTestSupport.h"
#include "GivenBackText.h"
#include "HostFixture.h"
#include "editor/ui/FieldTable.h"
#include "editor/ui/InspectorPane.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiProbe.h"
#include "engine/media/UIRenderer.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/scene/CameraComponent.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/NotesComponent.h"
#include "engine/scene/TagComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/TextComponent.h"

using namespace PL;

namespace {
// The object's id, which appears as the first argument in the recorded calls, as in
// "Component_delete(7, 1)".
constexpr uint64_t kObject = 7;
std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test. The calls keep the order in which they ran.
    for (const std::string& call : fake::Recorded().calls)
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
}
} // namespace

// Draws the pane on its own, without a host's frame around it. The pane reads objects from the
// fake world, its edits arrive as entries in the recorded calls, and the tests compare those
// entries or the values left in the world.
class InspectorTest : public FieldTest {
protected:
    // The width is captured by value, so the returned function may be called after this one has
    // ended.
    std::function<void()> Body(float width = 640) {
        return [this, width] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 720));
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
        };
    }
    // Makes the object the whole selection and returns it, so that a test can alter its info
    // before the first frame draws it.
    fake::FakeObject& Select(const std::vector<const ClassDescriptor*>& classes, const char* name = "Door") {
        fake::FakeObject& object = fake::AddObject(kObject, name, classes);
        fake::World().selection = {kObject};
        return object;
    }
    // Points at the fake component's own values, in the order of the descriptor's fields, so
    // writing to them changes what the next frame shows.
    FieldValue* Fields(int32_t component) { return fake::World().objects[kObject].components[size_t(component)].values; }
    // Clears the log after the frames that settle the window.
    void Settle() {
        Frames(2, Body());
        fake::Recorded().calls.clear();
    }
    // Button 1 is ImGui's right mouse button.
    void RightClick(const ImVec2& at) { Click(at, Body(), 1); }

    InspectorPane pane;
    StageView view;
};

TEST_F(InspectorTest, EmptyWithoutSelectionAndOnlyTheFirstSelectedShown) {
    Frame(Body());
    EXPECT_EQ(Probe("##_Name"), nullptr);
    EXPECT_TRUE(fake::Recorded().calls.empty());

    // Added before the other object, so that the order of the selection, and not the order of
    // creation, has to decide which one is shown.
    fake::AddObject(8, "Second", {});
    Select({}, "First");
    fake::World().selection = {kObject, 8};
    Frames(2, Body());
    ASSERT_NE(Probe("##_Name"), nullptr);
    const std::string drawn = DrawnText("Inspector");
    EXPECT_NE(drawn.find("First"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("Second"), std::string::npos);
}

TEST_F(InspectorTest, ComponentsWithoutFieldsAddNoSection) {
    // The component in the middle has fields and the two around it have no descriptor. Its delete
    // button is still "X##1": the number is the component's index on the object, not the count of
    // sections drawn.
    Select({nullptr, RenderImageComponent::GetClassDescriptor(), nullptr});
    Frames(2, Body());
    EXPECT_EQ(Probe("X##0"), nullptr);
    EXPECT_NE(Probe("X##1"), nullptr);
    EXPECT_EQ(Probe("X##2"), nullptr);
}

TEST_F(InspectorTest, NameKeystrokesAndFlags) {
    Select({});
    Settle();
    Click(CentreOf("##_Name"), Body());
    SetCtrl(true);
    // Ctrl+A selects the old name, so the first letter replaces it instead of being added to it.
    PressKey(SDL_SCANCODE_A, Body());
    SetCtrl(false);
    // One letter per frame, since every keystroke is expected to be written at once: "G", "Ga" and
    // so on up to "Gates", five commands in all.
    for (const char* c : {"G", "a", "t", "e", "s"}) {
        TypeText(c);
        Frame(Body());
    }
    const auto calls = CallsStartingWith("Object_set_info(");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.front(), "Object_set_info(7, G, x=0, var0=0)");
    EXPECT_EQ(calls.back(), "Object_set_info(7, Gates, x=0, var0=0)");

    // Leaves the name field before the flags list is opened. `calls` is a copy taken earlier, so
    // nothing recorded from here on can affect the check above.
    PressKey(SDL_SCANCODE_ESCAPE, Body());
    Click(CentreOf("##_FlagsCaret"), Body());
    Frames(2, Body());
    Click(CentreOf("Ignore Camera Pan"), Body());
    Click(CentreOf("##_FlagsCaret"), Body());
    Frames(2, Body());
    Click(CentreOf("Ignore Camera Zoom"), Body());
    Click(CentreOf("##_FlagsCaret"), Body());
    Frames(2, Body());
    Click(CentreOf("Ignore Camera Pan"), Body());
    // Each command carries the whole set of flags. Pan is 2 and Zoom is 4: turning on Pan gives 2,
    // adding Zoom gives 6, and turning Pan off again leaves 4.
    EXPECT_EQ(CallsStartingWith("Object_set_flags("),
              (std::vector<std::string>{"Object_set_flags(7, 2)", "Object_set_flags(7, 6)", "Object_set_flags(7, 4)"}));
}

TEST_F(InspectorTest, LockedObjectKeepsNameAndFlagsEditable) {
    // Set before the first frame, so the pane never draws the object unlocked.
    Select({}).info.locked = 1;
    Settle();
    const ImVec2 x = CentreOf("##_0_slider");
    Drag(x, ImVec2(x.x + 40, x.y), Body());
    // The name and the transform are written by the same command, so a count of 0 here and 1 after
    // typing tells the disabled controls from the enabled one.
    EXPECT_EQ(fake::Count("Object_set_info("), 0) << "the transform is disabled";
    Click(CentreOf("##_Name"), Body());
    TypeText("!");
    Frame(Body());
    EXPECT_EQ(fake::Count("Object_set_info("), 1);
    PressKey(SDL_SCANCODE_ESCAPE, Body());
    Click(CentreOf("##_FlagsCaret"), Body());
    Frames(2, Body());
    Click(CentreOf("Ignore Camera Zoom"), Body());
    EXPECT_EQ(fake::Count("Object_set_flags(7, 4)"), 1);
}

TEST_F(InspectorTest, PositionDragAndVariableBindings) {
    fake::World().variables = {{"Score", 70000, 0, 1}, {"This/X Position", 1, kObject, 3}};
    Select({});
    Settle();
    const ImVec2 x = CentreOf("##_0_slider");
    Drag(x, ImVec2(x.x + 40, x.y), Body());
    ASSERT_GT(fake::Count("Object_set_info("), 0);
    // The drag went to the right, so x has to grow from 0; how far depends on the slider's speed
    // and is not checked.
    EXPECT_GT(fake::World().objects[kObject].info.x, 0.0f);

    // Both cases run on the same object, and their order matters: the second expects 70000 because
    // the first bound it and a built-in variable must leave that binding alone.
    const struct {
        const char* what;
        std::vector<const char*> rows;
        int calls;
        uint64_t bound;
    } cases[] = {
        {"a project variable is applied", {"Score"}, 1, 70000},
        {"a built-in is ignored", {"This", "X Position"}, 0, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MoveMouse(5, 5);
        Frames(30, Body());
        // Cleared after the pointer has left the control and 30 frames have passed, so calls from
        // the drag or the previous case are not counted.
        fake::Recorded().calls.clear();
        const PL::UiProbeItem* arrow = Probe("##_0_0_combo");
        ASSERT_NE(arrow, nullptr);
        Click(arrow->rect.GetCenter(), Body()); // where the chevron is drawn
        Frames(2, Body());
        // A slash in a variable's name makes a nested menu: "This/X Position" is reached by
        // clicking "This" and then "X Position", which cannot be found until the first click has
        // opened its level.
        for (const char* row : c.rows) {
            ASSERT_NE(Probe(row), nullptr) << row;
            Click(CentreOf(row), Body());
            Frames(2, Body());
        }
        EXPECT_EQ(fake::Count("Object_set_info("), c.calls);
        EXPECT_EQ(fake::World().objects[kObject].info.variableIds[0], c.bound);
    }
}

TEST_F(InspectorTest, FieldResultsBecomeCommands) {
    Select({nullptr, RenderImageComponent::GetClassDescriptor()});
    Settle();
    // Looked up by the field's code, because the control's label contains the index and would
    // change if fields were added before it.
    const int32_t nine = FindFieldIndex(RenderImageComponent::GetClassDescriptor(), FourCC("RDNP"));
    Click(CentreOf("##_" + std::to_string(nine) + "_text"), Body());
    // The shared prefix catches any other component command as well, so exactly one may have run.
    EXPECT_EQ(CallsStartingWith("Component_"), std::vector<std::string>{"Component_set_fields(7, 1)"});
    // The list of changed fields names the clicked one alone; the rest must not be reported as
    // edited.
    EXPECT_EQ(fake::World().objects[kObject].components[1].appliedChanged, std::vector<int32_t>{nine});
    fake::Recorded().calls.clear();
    Click(CentreOf("X##1"), Body());
    EXPECT_EQ(CallsStartingWith("Component_"), std::vector<std::string>{"Component_delete(7, 1)"});
}

TEST_F(InspectorTest, CopyAndPasteMenus) {
    Select({RenderImageComponent::GetClassDescriptor()});
    Settle();
    RightClick(CentreOf("X##0"));
    Frames(2, Body());
    ASSERT_NE(Probe("Paste Component"), nullptr);
    Click(CentreOf("Paste Component"), Body());
    // With nothing copied the row is there but disabled, so clicking it runs no command.
    EXPECT_EQ(fake::Count("Component_paste("), 0) << "nothing copied yet";
    // Closes the menu, which a click on a disabled row leaves open, before the next right click.
    PressKey(SDL_SCANCODE_ESCAPE, Body());
    RightClick(CentreOf("X##0"));
    Frames(2, Body());
    Click(CentreOf("Copy Component"), Body());
    EXPECT_EQ(CallsStartingWith("Component_copy("), std::vector<std::string>{"Component_copy(7, 0)"});

    // Below the last component: copy disabled, paste now enabled.
    const PL::UiProbeItem* rest = Probe("##_InspectorRest");
    ASSERT_NE(rest, nullptr);
    // A point 30 pixels into the empty area under the last section, where the menu belongs to the
    // object and not to a component.
    const ImVec2 below(rest->rect.GetCenter().x, rest->rect.Min.y + 30);
    RightClick(below);
    Frames(2, Body());
    Click(CentreOf("Copy Component"), Body());
    // The log was not cleared since the first copy, so a count still at 1 means that this click
    // added none.
    EXPECT_EQ(fake::Count("Component_copy("), 1);
    RightClick(below);
    Frames(2, Body());
    Click(CentreOf("Paste Component"), Body());
    EXPECT_EQ(CallsStartingWith("Component_paste("), std::vector<std::string>{"Component_paste(7)"});
}

TEST_F(InspectorTest, ImageMaskButton) {
    Select({RenderImageComponent::GetClassDescriptor()});
    Settle();
    Click(CentreOf("Remove Background...##0"), Body());
    // Compares the whole log: the button switches the tool and writes no field of the component.
    EXPECT_EQ(fake::Recorded().calls, std::vector<std::string>{"Tool_set_mask()"});
}

TEST_F(InspectorTest, TextBoxAlignmentButtonsWriteFieldsFourAndFive) {
    Select({TextComponent::GetClassDescriptor()});
    Settle();
    // The number in the label is the value stored: justify 2 puts 2 into field 4, and valign 1
    // below puts 1 into field 5. Each click reports its own field as changed.
    Click(CentreOf("##_justify_2"), Body());
    EXPECT_EQ(Fields(0)[4].value.i, 2);
    EXPECT_EQ(fake::World().objects[kObject].components[0].appliedChanged, std::vector<int32_t>{4});
    Click(CentreOf("##_valign_1"), Body());
    EXPECT_EQ(Fields(0)[5].value.i, 1);
    EXPECT_EQ(fake::World().objects[kObject].components[0].appliedChanged, std::vector<int32_t>{5});
    EXPECT_EQ(fake::Count("Component_set_fields(7, 0)"), 2);

    ui->CreatePanes();
    Pane* editor = ui->GetPane(EditorUI::kTextDBEditorPane);
    // Closed first, so that the click has to open the pane rather than find it open.
    editor->open = false;
    Frame(Body());
    Click(CentreOf("Open text database editor"), Body());
    EXPECT_TRUE(editor->open);
    EXPECT_TRUE(editor->focusRequested);
}

// A text box's text lives under its Text Name: without one chosen the field
// takes no typing and says why (and, while the database has no name at all,
// where names are made); with one it opens the text editor.
TEST_F(InspectorTest, TextBoxTextIsWrittenOnlyUnderAChosenTextName) {
    const ClassDescriptor* real = TextComponent::GetClassDescriptor();
    const int32_t key = FindFieldIndex(real, FourCC("TKEY"));
    const int32_t text = FindFieldIndex(real, FourCC("TCTX"));
    ASSERT_GE(key, 0);
    ASSERT_GE(text, 0);
    // The choices follow the current database: here one name, or none. The
    // fake world frees the fields by this descriptor after the test.
    static const char* const kNames[] = {"hello"};
    static std::vector<FieldDescriptor> fields;
    static ClassDescriptor named;
    fields.assign(real->fields, real->fields + real->Count());
    named = *real;
    // Points into the vector's buffer. Elements may be changed in place, as the loop does with the
    // options, but growing the vector afterwards would leave this pointer dangling.
    named.fields = fields.data();
    const std::string field = "##_" + std::to_string(text) + "_text";
    const std::string choose = "ChooseaTextName"; // as drawn: blanks draw nothing
    const std::string add = "AddaTextNameinthetextdatabaseeditorfirst";
    Select({&named});
    // The pass with a name comes last on purpose: the check after the loop chooses that name and
    // needs the options still set.
    for (const bool names : {false, true}) {
        SCOPED_TRACE(names ? "a name to choose" : "no name yet");
        fields[size_t(key)].options = names ? kNames : nullptr;
        fields[size_t(key)].optionCount = names ? 1 : 0;
        // -1 means that no name is chosen.
        Fields(0)[key].value.i = -1;
        Settle();
        const std::string drawn = DrawnText("Inspector");
        EXPECT_NE(drawn.find(names ? choose : add), std::string::npos) << drawn;
        EXPECT_EQ(drawn.find(names ? add : choose), std::string::npos) << drawn;
        Click(CentreOf(field.c_str()), Body());
        TypeText("Hello");
        Frames(2, Body());
        // Neither the click nor the typing may get through: no text window opens and no field is
        // written.
        EXPECT_TRUE(editorOpened.empty());
        EXPECT_EQ(fake::Count("Component_set_fields(7, 0)"), 0);
    }

    // Index 0 is the single option, "hello". With it chosen the hint goes away, and the same click
    // that did nothing before opens the text editor.
    Fields(0)[key].value.i = 0;
    Settle();
    EXPECT_EQ(DrawnText("Inspector").find(choose), std::string::npos);
    Click(CentreOf(field.c_str()), Body());
    EXPECT_EQ(editorOpened.size(), 1u);
}

// A Japanese text draws in the Text field, in the interface's own small
// face, once the fonts are given the texts' characters (as the shell does
// when they change): from the fallback face, not as the replacement.
TEST_F(InspectorTest, AJapaneseTextShowsInTheTextField) {
    if (!HasTextFallbackFont()) GTEST_SKIP() << "no Klee One in the build: scripts/setup installs fonts-klee";
    const char* japanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C"; // こんにちは世界
    const ClassDescriptor* real = TextComponent::GetClassDescriptor();
    const int32_t text = FindFieldIndex(real, FourCC("TCTX"));
    ASSERT_GE(text, 0);
    Select({real});
    FieldValue& value = Fields(0)[text];
    // The fake's own pointer is put back at the end, because the world frees its fields after the
    // test and must not be left holding a literal.
    const char* before = value.value.text;
    value.value.text = japanese;
    Settle();
    // The bytes are U+FFFD, the replacement character, three times in a row. This shows that the
    // face lacks these characters before the rebuild, so the later check proves that the rebuild
    // supplied them.
    EXPECT_NE(DrawnCharacters("Inspector").find("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos)
        << "the interface face has no such characters: they show the replacement";
    UIRenderer::RebuildFonts(japanese, 1.0f);
    Settle();
    // The frame is run by hand instead of through Frame(), to end it with EndFrame(true) for the
    // pixel check below.
    NewFrame();
    Body()();
    EndFrame(true);
    const std::string drawn = DrawnCharacters("Inspector");
    EXPECT_NE(drawn.find(japanese), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find('?'), std::string::npos) << drawn;
    // On the screen: ink across the field, as wide as the seven characters.
    const std::string field = "##_" + std::to_string(text) + "_text";
    const PL::UiProbeItem* box = Probe(field);
    ASSERT_NE(box, nullptr);
    gl->ReadBack();
    ImFont* small = GetFont(Font::Small);
    const float width = small->CalcTextSizeA(small->FontSize, FLT_MAX, 0, japanese).x;
    // A fifth of the width is allowed for, because the ink of a character is narrower than the
    // space it takes up.
    EXPECT_GT(float(InkWidth(box->rect)), width * 0.8f);
    // Guards the check above, which a collapsed width would pass too easily: seven characters must
    // measure at least 4.9 times the font size.
    EXPECT_GT(width, 7.0f * small->FontSize * 0.7f) << "each character about an em wide";
    value.value.text = before;
}

// The clip chosen is the one the object shows; choosing another in the
// field shows that one. With the whole picture shown none is chosen, and
// nothing acts on a clip.
TEST_F(InspectorTest, FrameAnimationClipControls) {
    // Clip 1, "Run", is the one shown, so the toggle and Preview have to act on index 1 without a
    // clip being picked first.
    fake::Extras().clipNames = {"Walk", "Run"};
    fake::Extras().clips.clipCount = 2;
    fake::Extras().clips.shownClip = 1;
    Select({FrameAnimationComponent::GetClassDescriptor()});
    Settle();
    EXPECT_NE(DrawnText("Inspector").find("Run"), std::string::npos);
    Click(CentreOf("Play On Start"), Body());
    Click(CentreOf("Preview##0"), Body());
    Click(CentreOf("Rewind When Disabled"), Body());
    Click(CentreOf("##_Clips"), Body());
    Frames(2, Body());
    Click(CentreOf("       Walk"), Body());
    // The order matches the clicks. Choosing "Walk" in the list shows clip 0 and does not play it.
    EXPECT_EQ(fake::Recorded().calls, (std::vector<std::string>{"FrameAnimation_set_play_on_start(7, 1)",
                                                                 "FrameAnimation_sequence_play(7, 1)",
                                                                 "FrameAnimation_set_rewind_when_disabled(7, 1)",
                                                                 "FrameAnimation_sequence_show(7, 0)"}));

    // Play On Start shows the shown clip's setting.
    fake::Extras().clips.playOnStart = 0;
    for (int32_t shown : {0, 1}) {
        fake::Extras().clips.shownClip = shown;
        Settle();
        Click(CentreOf("Play On Start"), Body());
        EXPECT_EQ(fake::Recorded().calls.back(),
                  shown == 0 ? "FrameAnimation_set_play_on_start(7, -1)" : "FrameAnimation_set_play_on_start(7, 1)");
    }

    // Nothing shown of a clip (or an index the clips do not reach): no
    // toggle, and Preview plays nothing.
    for (int32_t shown : {-1, 5}) {
        fake::Extras().clips.shownClip = shown;
        Settle();
        EXPECT_EQ(Probe("Play On Start"), nullptr) << shown;
        EXPECT_EQ(DrawnText("Inspector").find("Walk"), std::string::npos) << shown;
        Click(CentreOf("Preview##0"), Body());
        EXPECT_TRUE(fake::Recorded().calls.empty()) << shown;
    }
}

TEST_F(InspectorTest, ActionLibraryRows) {
    const ClassDescriptor* d = ActionLibraryComponent::GetClassDescriptor();
    Select({d});
    FieldValue* v = Fields(0);
    const char* names[] = {"Open", "Close", "Lock"};
    // Fields 0 and 1 are parallel arrays: element i of the first is a row's name, and element i of
    // the second is the id of its action list.
    for (int i = 0; i < 3; ++i) {
        StoreFieldText(v[0].value.elements[i], names[i]);
        v[1].value.elements[i].value.id = 100 + i;
    }
    // The two counts must agree, as a row is made of one element from each array.
    v[0].elementCount = v[1].elementCount = 3;
    Settle();
    EXPECT_NE(Probe("Edit...##0"), nullptr);

    // Removes the middle row. "Lock" and its id 102 both move from index 2 to index 1; shifting
    // just one array would pair "Lock" with 101.
    Click(CentreOf("X_1"), Body());
    EXPECT_EQ(v[0].elementCount, 2);
    EXPECT_STREQ(FieldText(v[0].value.elements[1]), "Lock");
    EXPECT_EQ(v[1].value.elements[1].value.id, 102);
    // Both arrays are reported as changed, since removing a row alters the two of them.
    EXPECT_EQ(fake::World().objects[kObject].components[0].appliedChanged, (std::vector<int32_t>{0, 1}));

    fake::Recorded().calls.clear();
    Frame(Body());
    Click(CentreOf("-"), Body());
    EXPECT_EQ(v[0].elementCount, 1);
    EXPECT_EQ(v[1].elementCount, 1);
    EXPECT_EQ(fake::Count("Component_set_fields(7, 0)"), 1) << "removing the last row is an edit too";
    EXPECT_EQ(fake::World().objects[kObject].components[0].appliedChanged, (std::vector<int32_t>{0, 1}));

    // Without an action editor registered "Edit..." does nothing.
    ui->RegisterEditorPaneFactory(MakePaneCode("ACTN"), nullptr);
    fake::Recorded().calls.clear();
    Frame(Body());
    Click(CentreOf("Edit...##0"), Body());
    EXPECT_TRUE(fake::Recorded().calls.empty());
    EXPECT_TRUE(ui->GetDynamicPanes().empty());

    // With one, "Edit..." opens the row's list and edits nothing.
    std::vector<uint64_t> opened;
    ui->RegisterEditorPaneFactory(MakePaneCode("ACTN"), [&](uint64_t key, int32_t, uint64_t) -> Pane* {
        opened.push_back(key);
        return new RecordingPane(MakePaneCode("ACTN"), "Action Editor");
    });
    Frame(Body());
    Click(CentreOf("Edit...##0"), Body());
    // The one row left is "Open", and the key passed to the factory is its list id, 100, not its
    // row number.
    EXPECT_EQ(opened, std::vector<uint64_t>{100});
    EXPECT_EQ(ui->GetDynamicPanes().size(), 1u);
    EXPECT_TRUE(fake::Recorded().calls.empty()) << "opening is no edit of the library";
}

TEST_F(InspectorTest, DialogFlowChoiceRows) {
    const ClassDescriptor* d = DialogFlowComponent::GetClassDescriptor();
    Select({RenderImageComponent::GetClassDescriptor(), d});
    const int32_t n = d->Count();
    FieldValue* v = Fields(1);
    // The choices are kept in the last two fields of the descriptor, one element of each per row,
    // so their indices are counted back from its end.
    v[n - 2].elementCount = v[n - 1].elementCount = 3;
    Settle();
    Click(CentreOf("-"), Body());
    EXPECT_EQ(v[n - 2].elementCount, 2);
    EXPECT_EQ(v[n - 1].elementCount, 2);
    // Shortening both arrays is a single command; two would leave the rows uneven in between.
    EXPECT_EQ(CallsStartingWith("Component_"), std::vector<std::string>{"Component_set_fields(7, 1)"});
    EXPECT_EQ(fake::World().objects[kObject].components[1].appliedChanged, (std::vector<int32_t>{n - 2, n - 1}));
    fake::Recorded().calls.clear();
    Frame(Body());
    Click(CentreOf("Edit...##1"), Body());
    EXPECT_TRUE(fake::Recorded().calls.empty()) << "no dialog flow pane registered";
}

TEST_F(InspectorTest, PathOfTwoPointsCannotLoseOne) {
    Select({PathComponent::GetClassDescriptor()});
    FieldValue* v = Fields(0);
    v[0].elementCount = 2;
    Settle();
    // Two points are the fewest a path may have here, so each way of removing a row has to do
    // nothing.
    for (const char* button : {"-", "X_0", "X_1"}) Click(CentreOf(button), Body());
    EXPECT_EQ(fake::Count("Path_remove_point("), 0);
    Click(CentreOf("+"), Body());
    // Points have commands of their own. The whole log is compared, which shows that no general
    // field write goes with them.
    EXPECT_EQ(fake::Recorded().calls, std::vector<std::string>{"Path_add_point(7, 0)"});

    v[0].elementCount = 3;
    fake::Recorded().calls.clear();
    Frame(Body());
    Click(CentreOf("X_1"), Body());
    Click(CentreOf("-"), Body());
    // The fake records these commands without changing the count, which stays at 3. That is why
    // "-" asks for index 2, the last of three, even after point 1 was removed.
    EXPECT_EQ(fake::Recorded().calls,
              (std::vector<std::string>{"Path_remove_point(7, 0, 1)", "Path_remove_point(7, 0, 2)"}));
}

TEST_F(InspectorTest, LongNameIsCutAtACharacterAndWrittenOnlyWhenEdited) {
    // 300 two-byte characters: the 256-byte field ends between two of them.
    std::string name;
    for (int i = 0; i < 300; ++i) name += "\xc3\xa9";
    Select({}, name.c_str());
    Frames(3, Body());
    EXPECT_EQ(fake::Count("Object_set_info("), 0) << "showing a cut name writes nothing";
    Click(CentreOf("##_Name"), Body());
    SetCtrl(true);
    // Ctrl+End moves the cursor behind the last character, so the "x" is appended wherever the
    // click had put it.
    PressKey(SDL_SCANCODE_END, Body());
    SetCtrl(false);
    TypeText("x");
    Frame(Body());
    ASSERT_EQ(fake::Count("Object_set_info("), 1);
    const std::string& stored = fake::World().objects[kObject].name;
    ASSERT_FALSE(stored.empty());
    // The field has room for 255 bytes and the closing null. 127 whole characters take 254 bytes,
    // which leaves space for exactly the "x"; half a character kept at the cut would have filled
    // it.
    EXPECT_LT(stored.size(), 256u);
    EXPECT_EQ(stored.back(), 'x');
    // Whole characters only: an even number of bytes before the 'x'.
    EXPECT_EQ((stored.size() - 1) % 2, 0u);
    EXPECT_EQ(stored.substr(0, 2), "\xc3\xa9");
}

class InspectorHostTest : public HostTest {};

TEST_F(InspectorHostTest, DockedAndFloatingItHasACloseButton) {
    ui->InitPrefs();
    HostFrame();
    HostFrame();
    // ImGui keeps one window object per name, so this pointer is still good after the window has
    // been undocked.
    ImGuiWindow* window = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ui->GetPane(EditorUI::kInspectorPane)->docked);
    EXPECT_NE(Probe("##DockTabCloseInspector"), nullptr) << "on its tab";

    // Picks the pane up by its tab. ImGui reads the mouse once per frame, so the press, each move
    // and the release get frames of their own; merged into one frame they would not make a drag.
    MoveMouse(CentreOf("Inspector"));
    HostFrame();
    MouseDown();
    HostFrame();
    MoveMouse(500, 300);
    HostFrame();
    MoveMouse(520, 320);
    HostFrame();
    MouseUp();
    HostFrame();
    HostFrame();
    ASSERT_NE(Layout().FindFloating("Inspector"), nullptr);
    EXPECT_FALSE(ui->GetPane(EditorUI::kInspectorPane)->docked);
    // A docked pane has its close button on the tab, a floating one on the window itself.
    EXPECT_TRUE(window->HasCloseButton);
}

// Every label of a section stays clear of the fields, however long the
// section's longest label and however narrow the pane: beside its field
// when there is room, else above it.
TEST_F(InspectorTest, LabelsNeverRunIntoTheirFields) {
    const struct {
        const char* name;
        const ClassDescriptor* descriptor;
    } sections[] = {{"Camera", CameraComponent::GetClassDescriptor()},
                    {"Draggable", DraggableComponent::GetClassDescriptor()},
                    {"Follow Path", FollowPathComponent::GetClassDescriptor()},
                    {"Text", TextComponent::GetClassDescriptor()},
                    {"Dialog Flow", DialogFlowComponent::GetClassDescriptor()}};
    for (const auto& section : sections) {
        for (float width : {640.0f, 320.0f, 200.0f}) {
            SCOPED_TRACE(std::string(section.name) + " at " + std::to_string(int(width)));
            Select({section.descriptor});
            Frames(2, Body(width));
            // Drops the items noted while the layout settled, so the comparison below uses the
            // positions of a single frame.
            UiProbe::Clear();
            Frame(Body(width));
            int labels = 0;
            const std::vector<const UiProbeItem*> items = UiProbe::Items();
            for (const UiProbeItem* label : items) {
                if (label->kind != "label") continue;
                ++labels;
                // The window starts at x = 0, so its width is also the coordinate of its right
                // edge.
                EXPECT_LE(label->rect.Max.x, width) << label->label << " is cut by the pane";
                for (const UiProbeItem* item : items) {
                    // Labels are compared with the controls; other labels and the section headers
                    // are left out.
                    if (item->kind == "label" || item->kind == "header") continue;
                    EXPECT_FALSE(label->rect.Overlaps(item->rect)) << label->label << " runs into " << item->label;
                }
            }
            // A section without labels would pass the loops above with nothing compared.
            EXPECT_GT(labels, 0);
            // The next round adds object 7 again, so the world is emptied first.
            fake::ResetWorld();
        }
    }
}

// A text typed for a component that left its object while the text window
// was open goes nowhere, and is told with the reason and the text.
TEST_F(InspectorTest, ATextForAComponentThatLeftItsObjectIsToldNotDropped) {
    // The alert's pane; making the panes sets the shell's calls anew.
    const ShellCallbacks calls = ui->callbacks;
    ui->CreatePanes();
    ui->callbacks = calls;
    Select({TagComponent::GetClassDescriptor()});
    Settle();
    Click(CentreOf("##_0_text"), Body());
    ASSERT_EQ(editorOpened.size(), 1u);
    // The component moves to another object (Cut, say) while the author types.
    fake::FakeObject& other = fake::AddObject(8, "Other", {});
    // Copied before the old list is cleared, so the component lives on with a different owner,
    // which is the case the alert's reason describes.
    other.components.push_back(fake::World().objects[kObject].components[0]);
    fake::World().objects[kObject].components.clear();
    Commit("Hero");
    // The pane is drawn here without the host's frame, so the test itself has the typed text
    // delivered.
    ui->CommitTextEdit();
    Frames(2, Body());
    EXPECT_EQ(fake::Count("Component_set_fields("), 0);
    const ModalDialog* alert = ui->GetModalDialog();
    ASSERT_TRUE(alert && alert->open);
    EXPECT_EQ(alert->GetMessage(), "The text you typed could not be stored.");
    EXPECT_NE(alert->GetDetail().find("no longer on its object"), std::string::npos) << alert->GetDetail();
    EXPECT_EQ(alert->GetText(), "Hero") << "given back";
}

// Another program changes a text under the open text window (a text box's
// Text follows its database, read again): what was typed over the earlier
// text is not written back over the new one, and is told with the text now
// kept. Typing the very text it now holds changes nothing and tells nothing.
TEST_F(InspectorTest, ATextTypedOverATextChangedMeanwhileKeepsTheNewTextAndIsTold) {
    const ShellCallbacks calls = ui->callbacks;
    ui->CreatePanes();
    ui->callbacks = calls;
    Select({TagComponent::GetClassDescriptor()});
    Settle();
    ASSERT_EQ(fake::World().objects[kObject].components.size(), 1u);
    // Points into the object's component list and holds as long as no component is added or
    // removed.
    fake::FakeComponent* tag = &fake::World().objects[kObject].components[0];
    const ModalDialog* alert = ui->GetModalDialog();
    ASSERT_NE(alert, nullptr);

    Click(CentreOf("##_0_text"), Body());
    ASSERT_EQ(editorOpened.size(), 1u);
    // Changed behind the open window. The typed text equals the new value, so there is nothing to
    // write and nothing to lose.
    SetFieldText(tag->values[0], "Words from the writer");
    Commit("Words from the writer");
    ui->CommitTextEdit();
    Frames(2, Body());
    EXPECT_EQ(fake::Count("Component_set_fields("), 0);
    EXPECT_FALSE(alert->open) << "typed what it now holds";

    Click(CentreOf("##_0_text"), Body());
    ASSERT_EQ(editorOpened.size(), 2u);
    EXPECT_EQ(editorOpened.back(), "Words from the writer") << "the next edit starts from the new text";
    // This time the typed text differs both from what the window was opened with and from what the
    // field now holds, so writing it would wipe out the other program's text.
    SetFieldText(tag->values[0], "Zebra quiz \xF0\x9F\xA6\x93");
    Commit("Words from the writer!");
    ui->CommitTextEdit();
    Frames(2, Body());
    EXPECT_EQ(fake::Count("Component_set_fields("), 0);
    EXPECT_STREQ(FieldText(tag->values[0]), "Zebra quiz \xF0\x9F\xA6\x93");
    ASSERT_TRUE(alert->open);
    EXPECT_EQ(alert->GetMessage(), "The text you typed could not be stored.");
    const std::string detail = alert->GetDetail();
    EXPECT_NE(detail.find("changed while you typed (another program changed its file, say)"), std::string::npos)
        << detail;
    // The alert quotes the text now kept, in curly quotes and with its four-byte character whole.
    EXPECT_NE(detail.find("\xE2\x80\x9CZebra quiz \xF0\x9F\xA6\x93\xE2\x80\x9D"), std::string::npos) << detail;
    EXPECT_EQ(alert->GetText(), "Words from the writer!") << "given back";
}

// The Inspector among the other panes of a host, the alert among them,
// over the shell's text window as the test gives its text back.
class InspectorTextWindowTest : public HostTest {
protected:
    void SetUp() override {
        // Comes first because it creates `ui`, which the next steps use.
        HostTest::SetUp();
        MakeAllAvailable();
        fake::ResetWorld();
        StandInForTheTextWindow(opened, committed, committedText);
    }
    void TearDown() override {
        // The host is taken down before the world its panes read is emptied.
        HostTest::TearDown();
        fake::ResetWorld();
    }
    // The host's callbacks hold references to these three members, so they must outlive `ui`,
    // which TearDown destroys.
    std::vector<std::string> opened;
    bool committed = false;
    std::string committedText;
};

// A long paragraph typed into a text box's Text while another program
// changed its entry is given back whole: the alert's box shows it from the
// first word to the last, Copy puts every byte of it on the clipboard
// (characters past U+FFFF included), and the log holds all of it.
TEST_F(InspectorTextWindowTest, ALongTextTypedOverATextChangedMeanwhileIsGivenBackWhole) {
    const ClassDescriptor* real = TextComponent::GetClassDescriptor();
    const int32_t key = FindFieldIndex(real, FourCC("TKEY"));
    const int32_t text = FindFieldIndex(real, FourCC("TCTX"));
    ASSERT_GE(key, 0);
    ASSERT_GE(text, 0);
    static const char* const kNames[] = {"k1"};
    static std::vector<FieldDescriptor> fields;
    static ClassDescriptor named;
    fields.assign(real->fields, real->fields + real->Count());
    // The text can be edited only under a chosen name, so the copied descriptor offers one option
    // and the value below selects it.
    fields[size_t(key)].options = kNames;
    fields[size_t(key)].optionCount = 1;
    named = *real;
    named.fields = fields.data();
    fake::AddObject(kObject, "Box", {&named});
    fake::World().selection = {kObject};
    FieldValue* values = fake::World().objects[kObject].components[0].values;
    values[key].value.i = 0;
    SetFieldText(values[text], "Hello");
    ModalDialog* alert = ui->GetModalDialog();
    ASSERT_NE(alert, nullptr);
    const AlertDriver driver{[&] { HostFrame(); }, [&](const ImVec2& at) { Click(at, Body()); }};
    const std::string field = std::string("##_") + std::to_string(text) + "_text";
    // A deque does not move its elements when one is added at the end. In a vector, growth could
    // move the strings and leave a field pointing at freed text.
    std::deque<std::string> others; // the texts the fields point at
    for (const size_t length : {size_t(2000), size_t(20000)}) {
        SCOPED_TRACE(length);
        Frames(3, Body());
        // The log reader stops at the first matching message, so an entry left from the shorter
        // text would be taken for this one.
        Log().clear();
        // The Text row lies below the docked Inspector's fold: the wheel
        // over it brings the row up.
        const ImGuiWindow* inspector = ImGui::FindWindowByName("Inspector");
        ASSERT_NE(inspector, nullptr);
        MoveMouse(inspector->Rect().GetCenter());
        ImGui::GetIO().MouseWheel = -1000.0f;
        Frames(3, Body());
        ClickLabel(field, Body());
        ASSERT_FALSE(opened.empty());
        // The window opens with the text held at that moment: "Hello" in the first round, and what
        // the other program wrote in the second.
        EXPECT_EQ(opened.back(), FieldText(values[text]));
        // The database read again while the window is open.
        others.push_back(std::string("Written by another program ") + std::to_string(length));
        SetFieldText(values[text], others.back().c_str());
        // Begins with the text the window was opened with, as if the author had added to it.
        const std::string typed = opened.back() + LongTypedText(length);
        committedText = typed;
        // No direct call is needed here, as the frames run the whole host, which notices the
        // committed text itself.
        committed = true;
        Frames(3, Body());
        EXPECT_EQ(fake::Count("Component_set_fields("), 0);
        EXPECT_EQ(FieldText(values[text]), others.back()) << "the other program's text is kept";
        ExpectTypedTextGivenBackWhole(*alert, typed, driver, Log());
        // Answers the alert, so the next length starts with it closed.
        Click(CentreOf("Alert/OK"), Body());
        EXPECT_FALSE(alert->open);
    }
}

TEST_F(InspectorTest, TagNotesAndFrameAnimationSectionsShowTheirFields) {
    Select({TagComponent::GetClassDescriptor(), FrameAnimationComponent::GetClassDescriptor()});
    Settle();
    const UiProbeItem* tag = Probe("##_0_text");
    ASSERT_NE(tag, nullptr) << "the Tag Name box";
    EXPECT_EQ(tag->kind, "text box");
    EXPECT_GT(tag->rect.GetWidth(), 100.0f);
    std::string drawn = DrawnText("Inspector");
    EXPECT_NE(drawn.find("TagName:"), std::string::npos) << drawn;
    const size_t rewind = drawn.find("RewindWhenDisabled");
    ASSERT_NE(rewind, std::string::npos) << drawn;
    // Searches on from one character past the first match, so a second occurrence anywhere later
    // is found.
    EXPECT_EQ(drawn.find("RewindWhenDisabled", rewind + 1), std::string::npos) << "shown twice: " << drawn;
    Click(tag->rect.GetCenter(), Body());
    EXPECT_EQ(editorOpened, (std::vector<std::string>{""})) << "the empty tag opens the text editor";
    // Empties the world so that object 7 can be made again with a different component.
    fake::ResetWorld();

    // The note's field has no label, yet its text shows and a click edits it.
    Select({NotesComponent::GetClassDescriptor()});
    StoreFieldText(Fields(0)[0], "Remember the key");
    Settle();
    drawn = DrawnText("Inspector");
    EXPECT_NE(drawn.find("Rememberthekey"), std::string::npos) << drawn;
    editorOpened.clear();
    Click(CentreOf("##_0_text"), Body());
    EXPECT_EQ(editorOpened, (std::vector<std::string>{"Remember the key"}));
}
