// The variable picker of the number fields, through real frames.
#include <gtest/gtest.h>

#include "FieldTestSupport.h"
#include "LightTheme.h"
#include "editor/ui/FolderTableState.h"
#include "editor/ui/VariableField.h"
#include "editor/ui/VariablePicker.h"

using namespace PL;

// Drives the variable menu of a number field with simulated mouse and keyboard input, then checks
// what the field is bound to. Body() draws the field once a frame and counts the frames on which
// it reports an edit; the field writes its binding into the fixture's variable and owner. The
// menu's state is kept outside the fixture under the key "##_0_path", so it is reset before and
// after each test. A frame has to be drawn before OpenPicker(), which finds the arrow among the
// items already drawn.
class VariablePickerTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        // Each entry is name, id, owner and scope. Body() draws the field for object 9, which is
        // why "Mine" is offered and "Theirs", owned by 8, is not.
        fake::World().variables = {{"Health", 70000, 0, 1},
                                   {"Enemies/Boss/Health", 70001, 0, 0},
                                   {"Enemies/Count", 70002, 0, 0},
                                   {"Mine", 70010, 9, 3},
                                   {"Theirs", 70011, 8, 3}};
        // The selected row's text in a colour of its own.
        EditorPalette::SetColor(9, ImVec4(1, 0, 0, 1));
        GetVariablePickerState("##_0_path") = VariablePickerState();
    }
    void TearDown() override {
        GetVariablePickerState("##_0_path") = VariablePickerState();
        FieldTest::TearDown();
    }
    // The lambda reads the members through this on each frame, so a test may change variable,
    // owner or source between frames without building a new body.
    std::function<void()> Body() {
        return InWindow([this] {
            if (source) source();
            std::string text;
            if (Display_Float("Speed", 1.0f, &variable, &owner, 0, 0, 0, 0, true, FieldContext{9, 0, nullptr, 2},
                              text))
                ++changes;
        });
    }
    void OpenPicker() {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on and reports further failures.
        const PL::UiProbeItem* arrow = Probe("##_0_0_combo");
        ASSERT_NE(arrow, nullptr);
        // The arrow answers where it is drawn.
        Click(arrow->rect.GetCenter(), Body());
        MoveMouse(5, 5); // off the list, which opens over the field
        Frames(2, Body());
        ASSERT_NE(Probe("Enemies"), nullptr) << "the menu opened";
    }
    // Whether the row was drawn in the selected colour.
    static bool Selected(const char* row) {
        // Works on vertices, not pixels: one pure red vertex inside the row's rectangle is enough.
        // A row that was not drawn also gives false, so a test that expects false needs another
        // check that the row is there.
        const PL::UiProbeItem* item = PL::UiProbe::Find(row);
        if (!item) return false;
        const ImU32 red = IM_COL32(255, 0, 0, 255);
        // Goes through the draw lists of all active windows, because the menu's rows need not
        // belong to the field's own window.
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && w->DrawList)
                for (const ImDrawVert& v : w->DrawList->VtxBuffer)
                    if (v.col == red && item->rect.Contains(v.pos)) return true;
        return false;
    }
    VariablePickerState& State() { return GetVariablePickerState("##_0_path"); }

    // An owner of 0 goes with a project variable; an object's own variable is bound together with
    // that object's id.
    uint64_t variable = 0, owner = 0;
    int changes = 0;
    // Extra content drawn ahead of the field in the same window, such as a row to drag from. Empty
    // means nothing extra.
    std::function<void()> source;
};

TEST_F(VariablePickerTest, LevelsShowFoldersAndOpenOnTheBoundPath) {
    variable = 70001; // Enemies/Boss/Health
    Frame(Body());
    OpenPicker();
    // This is the root's "Health", id 70000, and not the bound one two folders down. Only the
    // bound path's first part, "Enemies", may be marked on this level.
    EXPECT_NE(Probe("Health"), nullptr);
    EXPECT_EQ(Probe("Boss"), nullptr);
    EXPECT_EQ(Probe("Count"), nullptr);
    EXPECT_TRUE(Selected("Enemies"));
    EXPECT_FALSE(Selected("Health"));
    EXPECT_NE(Probe("Mine"), nullptr) << "the field's object's own variable";
    EXPECT_EQ(Probe("Theirs"), nullptr) << "another object's variable";

    Click(CentreOf("Enemies"), Body());
    Frames(2, Body());
    EXPECT_NE(Probe("Boss"), nullptr);
    EXPECT_NE(Probe("Count"), nullptr);
    EXPECT_EQ(changes, 0) << "a folder binds nothing";
}

TEST_F(VariablePickerTest, UnboundFieldOpensWithNothingSelected) {
    Frame(Body());
    OpenPicker();
    EXPECT_FALSE(Selected("Enemies"));
    EXPECT_FALSE(Selected("Health"));
}

// A folder's arrow is drawn in its row's text colour: in the light theme
// dark on the near-white menu, light on the hovered row's accent.
TEST_F(VariablePickerTest, AFoldersArrowShowsOnTheLightMenuAndOnItsHoveredRow) {
    UseLightThemeColours();
    Frame(Body());
    OpenPicker();
    // The pixels at the row's right end that stand out from its background.
    auto arrowPixels = [&](const ImRect& row) {
        // The frame is put together by hand because EndFrame needs its true argument before the
        // pixels are read back.
        NewFrame();
        Body()();
        EndFrame(true);
        gl->ReadBack();
        // The background sample lies 30 pixels in from the right edge, outside the strip counted
        // below, which starts 12 pixels in. Taking it anew on each call makes the count fit both
        // the plain and the hovered row.
        const std::array<int, 4> paper = gl->Pixel(uint32_t(row.Max.x - 30.0f), uint32_t(row.GetCenter().y));
        int ink = 0;
        for (int y = int(row.Min.y) + 1; y < int(row.Max.y) - 1; ++y)
            for (int x = int(row.Max.x) - 12; x < int(row.Max.x) + 4; ++x) {
                const std::array<int, 4> p = gl->Pixel(uint32_t(x), uint32_t(y));
                // Adds 1 when the three channel differences sum to more than 240. Against a paper
                // of 250, 250, 250 a pixel of 100, 100, 100 differs by 450 and counts; one of 200,
                // 200, 200 differs by 150 and does not.
                ink += std::abs(p[0] - paper[0]) + std::abs(p[1] - paper[1]) + std::abs(p[2] - paper[2]) > 240;
            }
        return ink;
    };
    const UiProbeItem* folder = Probe("Enemies");
    ASSERT_NE(folder, nullptr);
    const ImRect row = folder->rect;
    EXPECT_GT(arrowPixels(row), 6) << "on the menu";
    // The pointer comes onto the row slowly, and rests there.
    MoveMouse(row.Min.x + 2.0f, row.GetCenter().y);
    Frame(Body());
    MoveMouse(row.GetCenter());
    Frames(2, Body());
    EXPECT_GT(arrowPixels(row), 6) << "on the hovered row";
    EXPECT_EQ(changes, 0);
}

TEST_F(VariablePickerTest, TypeAheadEnterAndEscape) {
    Frame(Body());
    OpenPicker();
    TypeText("e");
    Frame(Body());
    // The letters arrive in separate frames and are matched together as "en", without regard to
    // case.
    TypeText("n");
    Frames(2, Body());
    EXPECT_TRUE(Selected("Enemies"));
    EXPECT_EQ(JoinPickerPath(State()), "Enemies");
    PressKey(SDL_SCANCODE_RETURN, Body());
    Frames(2, Body());
    EXPECT_NE(Probe("Boss"), nullptr) << "Enter opened the folder";
    // One Escape closes both open levels and empties the stored path.
    PressKey(SDL_SCANCODE_ESCAPE, Body());
    Frames(2, Body());
    EXPECT_EQ(Probe("Enemies"), nullptr);
    EXPECT_EQ(Probe("Boss"), nullptr);
    EXPECT_TRUE(State().path.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(VariablePickerTest, ClickBindsOnceAndCloses) {
    Frame(Body());
    OpenPicker();
    Click(CentreOf("Health"), Body());
    EXPECT_EQ(variable, 70000u);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(changes, 1);
    Frames(2, Body());
    EXPECT_EQ(Probe("Enemies"), nullptr) << "closed";
    EXPECT_TRUE(State().path.empty());
}

TEST_F(VariablePickerTest, ChoosingTheBoundVariableAgainIsNoChange) {
    // Type-ahead keeps choosing its row every frame until its buffer clears.
    Frame(Body());
    OpenPicker();
    TypeText("h");
    Frame(Body());
    TypeText("e");
    // The row is chosen again on later frames, yet the count stays at 1, since choosing what is
    // already bound reports no edit.
    Frames(40, Body());
    EXPECT_EQ(variable, 70000u);
    EXPECT_EQ(changes, 1);

    PressKey(SDL_SCANCODE_ESCAPE, Body());
    Frames(2, Body());
    changes = 0;
    OpenPicker();
    Click(CentreOf("Health"), Body());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(variable, 70000u);
}

TEST_F(VariablePickerTest, EmptyNameShowsUnknown) {
    // A wholly empty name is a variable row; an empty folder component a folder row.
    fake::World().variables.push_back({"", 70020, 0, 0});
    Frame(Body());
    OpenPicker();
    ASSERT_NE(Probe("UNKNOWN"), nullptr);
    Click(CentreOf("UNKNOWN"), Body());
    EXPECT_EQ(variable, 70020u);
    Frames(30, Body());

    // Splits into "Enemies", an empty part and "Ghost", so the unnamed folder stands one level
    // down and shows the same placeholder as an unnamed variable.
    fake::World().variables.back().name = "Enemies//Ghost";
    OpenPicker();
    Click(CentreOf("Enemies"), Body());
    Frames(2, Body());
    ASSERT_NE(Probe("UNKNOWN"), nullptr);
    Click(CentreOf("UNKNOWN"), Body());
    Frames(2, Body());
    ASSERT_NE(Probe("Ghost"), nullptr);
    Click(CentreOf("Ghost"), Body());
    EXPECT_EQ(variable, 70020u);
}

TEST_F(VariablePickerTest, DroppedRowsBindWithTheOwnerAClickGives) {
    const struct {
        const char* what;
        int32_t tag;       // the variables pane's scope code
        int64_t value;
        uint64_t variable; // afterwards
        uint64_t owner;
        int changes;
    } cases[] = {
        {"value 0", 1, 0, 5, 5, 0},
        {"a folder row", 1, -1, 5, 5, 0},
        {"an id the field cannot use", 3, 99999, 5, 5, 0},
        {"the object's own variable", 3, 70010, 70010, 9, 1},
        {"a project variable", 1, 70000, 70000, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The id 5 belongs to none of the listed variables, so a refused drop is recognised by 5
        // and 5 being left as they were.
        variable = 5;
        owner = 5;
        changes = 0;
        const FolderDragPayload row{0, c.tag, c.value};
        // Holds row by reference, so row has to live through the frames of this round. The next
        // round sets source again before it draws.
        source = [&] {
            DragSource("Variable row", "VARIABLE_DB_ROW", &row, sizeof row);
        };
        Frame(Body());
        // Onto the number control (the field is bound to an unknown id, so it is a text).
        Drag(CentreOf("Variable row"), CentreOf("##_0_text"), Body());
        EXPECT_EQ(variable, c.variable);
        EXPECT_EQ(owner, c.owner);
        EXPECT_EQ(changes, c.changes);
        MoveMouse(5, 5);
        Frames(30, Body());
    }
}
