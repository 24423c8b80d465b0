// The field widgets through real frames, over the recording stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "FieldTestSupport.h"
#include "editor/ui/FolderTableState.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/ProjectPane.h"
#include "editor/ui/VariableField.h"

using namespace PL;

// Expected strings come from two formats. 3.00005 counts as whole and gets "%.0f", while 2.99999,
// just below a whole number, keeps "%.5g" and still prints "3", because five significant digits
// round it up and %g drops trailing zeros. 123456.25 needs more than five digits before the point,
// so %g switches to exponent form.
TEST(FieldNumbers, FormatFollowsTheFraction) {
    const struct {
        double value;
        const char* format;
        const char* text;
    } cases[] = {{3.00005, "%.0f", "3"}, {2.5, "%.5g", "2.5"}, {2.99999, "%.5g", "3"},
                 {-1.5, "%.5g", "-1.5"}, {0.0, "%.0f", "0"},   {123456.25, "%.5g", "1.2346e+05"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(ChooseNumberFormat(c.value), c.format) << c.value;
        char buffer[256];
        FormatFieldNumber(buffer, c.value);
        EXPECT_STREQ(buffer, c.text) << c.value;
    }
}

class NumberFieldTest : public FieldTest {
protected:
    // The base set-up runs first, then the variable list is assigned whole. Two names end in
    // "Health", so a test that looks for the bound variable must also check that the path before
    // the last '/' is missing.
    void SetUp() override {
        FieldTest::SetUp();
        fake::World().variables = {{"Health", 70000, 0, 1}, {"Enemies/Boss/Health", 70001, 0, 0},
                                   {"Enemies/Count", 70002, 0, 0}};
    }
    // A float field as the table uses it: the text parsed back only when
    // the field is not bound afterwards.
    std::function<void()> FloatField(float min, float max, float step, int32_t constantOnly = 0) {
        // Parameters are captured by value, so the returned body stays usable after FloatField has
        // returned. The members are reached through this and read again each frame, so a test can
        // set value or variable between frames without building a new body.
        return InWindow([=, this] {
            std::string text;
            if (Display_Float("Speed", value, &variable, &owner, constantOnly, min, max, step, true, FieldContext{},
                              text)) {
                // Counts reports, not distinct values: each frame in which the field returns true
                // adds one, so a drag or typing spread over frames can raise it several times.
                ++changes;
                lastText = text;
                // atof checks nothing and would turn "1e999" into infinity, so the refusal tests
                // depend on Display_Float never handing such a text back. The test on variable
                // comes after the call because the field itself may have just unbound it.
                if (variable == 0) value = float(std::atof(text.c_str()));
            }
        });
    }
    float value = 0.5f;
    uint64_t variable = 0, owner = 0;
    int changes = 0;
    std::string lastText;
};

// The ranges follow from drag speed times distance: 0.005 * 60 = 0.3 takes 0.5 to about 0.8, and
// 0.1 * 60 = 6 takes 3 to about 9. The low bounds leave room for the first pixels, which don't
// move the value until the press counts as a drag. With 0 to 1, the same 6 would overshoot and
// must stop at exactly 1.
TEST_F(NumberFieldTest, DragSpeedFormatAndLimits) {
    const struct {
        const char* what;
        float step, min, max, start;
        float low, high; // where a 60-pixel drag to the right ends
        const char* shown;
    } cases[] = {
        {"step 0.05 drags at 0.005", 0.05f, 0, 0, 0.5f, 0.6f, 0.85f, "0.50"},
        {"step 0 drags at 0.1", 0, 0, 0, 3.0f, 7.0f, 9.1f, "3"},
        {"min = max = 0 leaves it unlimited", 0, 0, 0, 10.0f, 14.0f, 16.1f, "10"},
        {"0 to 1 clamps", 0, 0, 1, 0.5f, 1.0f, 1.0f, "0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        value = c.start;
        variable = 0;
        const auto body = FloatField(c.min, c.max, c.step);
        Frame(body);
        // This is a substring search, so "0.50" proves that a step of 0.05 shows two decimals, but
        // "0.5" would also match a longer number.
        EXPECT_NE(DrawnText("Fields").find(c.shown), std::string::npos) << DrawnText("Fields");
        // The number inside the widget name is the index of the FieldContext, 0 for a default one.
        // Rows drawn with index 2 or 4 are found as "##_2_..." and "##_4_...".
        const ImVec2 at = CentreOf("##_0_slider");
        Drag(at, ImVec2(at.x + 60, at.y), body, 6);
        // Let the double-click time pass before the next case presses there again.
        MoveMouse(10, 10);
        Frames(30, body);
        EXPECT_GE(value, c.low);
        EXPECT_LE(value, c.high);
    }
}

// 70001 is "Enemies/Boss/Health". While bound, the field is drawn as a text box with a picker
// beside it instead of the slider used for a constant.
TEST_F(NumberFieldTest, BoundFieldShowsTheVariableAndTypingUnbindsIt) {
    variable = 70001;
    const auto body = FloatField(0, 0, 0);
    Frame(body);
    const std::string drawn = DrawnText("Fields");
    EXPECT_NE(drawn.find("Health"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("Boss"), std::string::npos) << "only the part after the last '/'";
    EXPECT_GT(VerticesInColour("Fields", EditorPalette::GetColor(14)), 0);
    ASSERT_NE(Probe("##_0_text"), nullptr);
    EXPECT_NE(Probe("##_0_0_combo"), nullptr) << "the picker";

    Click(CentreOf("##_0_text"), body);
    // Ctrl+A selects the shown variable name so that the typed digit replaces it. Without it the 5
    // could be added to the name and the text would not be a number.
    SetCtrl(true);
    PressKey(SDL_SCANCODE_A, body);
    SetCtrl(false);
    TypeText("5");
    Frame(body);
    EXPECT_EQ(lastText, "5");
    // The test body never writes variable, so the 0 comes from Display_Float. That in turn lets
    // the body parse "5" into value, which the next check reads.
    EXPECT_EQ(variable, 0u);
    EXPECT_FLOAT_EQ(value, 5.0f);
    // Each variable query has to be matched by a free, also in the frame where the field becomes
    // unbound.
    EXPECT_EQ(fake::World().variableQueries, fake::World().variableFrees);
}

// The flag wins over a binding: variable still holds 70001, yet the slider is drawn and the
// variable list is not queried even once.
TEST_F(NumberFieldTest, ConstantOnlyShowsNoVariableNorPicker) {
    variable = 70001;
    Frame(FloatField(0, 0, 0, 1));
    EXPECT_EQ(Probe("##_0_0_combo"), nullptr);
    EXPECT_EQ(Probe("##_0_text"), nullptr);
    EXPECT_NE(Probe("##_0_slider"), nullptr);
    EXPECT_EQ(DrawnText("Fields").find("Health"), std::string::npos);
    EXPECT_EQ(fake::World().variableQueries, 0);
}

// Clicking the field opens a separate editor, and its result arrives by a commit that a later
// frame picks up. Both rows show "Same", so the text alone cannot tell which of them the commit
// belongs to.
TEST_F(FieldTest, TextRowsTakeOnlyTheirOwnCommit) {
    std::string results[2];
    int changes[2] = {0, 0};
    const char* texts[2] = {"Same", "Same"};
    const auto body = InWindow([&] {
        for (int i = 0; i < 2; ++i) {
            std::string out;
            // The context's second number is the row index, and it is what makes the two keys
            // differ. A result is stored by row so that a commit taken by the wrong one would
            // show.
            if (Display_Text("Line", texts[i], true, FieldContext{7, i, nullptr, 2}, out)) {
                ++changes[i];
                results[i] = out;
            }
        }
    });
    Frame(body);
    Click(CentreOf("##_0_text"), body);
    ASSERT_EQ(editorOpened.size(), 1u);
    EXPECT_EQ(editorOpened[0], "Same");
    // The key joins the shown text with the first two numbers of the context, 7 and 0 here.
    // texts[0] is not updated after the commit, so the row still builds this key in the next frame
    // and recognises the commit as its own.
    EXPECT_EQ(ui->textEditKey, "Same##_7_0__text");
    Commit("Edited");
    Frame(body);
    EXPECT_EQ(changes[0], 1);
    EXPECT_EQ(changes[1], 0) << "the other row shows the same text but has another key";
    EXPECT_EQ(results[0], "Edited");
    EXPECT_FALSE(committed) << "taken and cleared";

    // A commit made for another row is ignored.
    ui->textEditKey = "Other##_7_3__text";
    // The key names row 3, which is not drawn, so neither row may take the commit. Two frames are
    // run so that a late pick-up would be seen too.
    Commit("Elsewhere");
    Frames(2, body);
    EXPECT_EQ(changes[0], 1);
    EXPECT_EQ(changes[1], 0);
}

// The text holds what ImGui gives a meaning to in labels and formats: "%" starts a format, "##"
// hides the rest and "###" restarts the identifier. It must be drawn as plain characters and must
// not change the widget's id.
TEST_F(FieldTest, TextFromDataShowsWholeAndKeepsTheIdentifier) {
    const char* text = "50% ##off ###now";
    const auto body = InWindow([&] {
        std::string out;
        Display_Text("Line", text, false, FieldContext{1, 4, nullptr, 2}, out);
        std::string note;
        // A null note is accepted as input and, with no edit made, leaves the output string empty.
        Display_NoteText("Note", nullptr, true, FieldContext{1, 5, nullptr, 2}, note);
        EXPECT_EQ(note, "");
    });
    Frame(body);
    ASSERT_NE(Probe("##_4_text"), nullptr);
    std::string drawn = DrawnText("Fields");
    // The expected string has no blanks because the collected drawn text leaves them out. The
    // editor check below compares with the original, blanks included.
    EXPECT_NE(drawn.find("50%##off###now"), std::string::npos) << drawn;
    Click(CentreOf("##_4_text"), body);
    ASSERT_EQ(editorOpened.size(), 1u);
    EXPECT_EQ(editorOpened[0], text);
}

TEST_F(FieldTest, AssetReferenceTakesADroppedItemAndClears) {
    auto item = std::make_shared<DirectoryItem>();
    item->relativePath = "Images/Door.png";
    // The payload carries only a raw pointer, so item has to stay alive until the last drag of the
    // test is over.
    const AssetDNDPayload payload{item.get()};
    std::string path = "Images/Old.png";
    int changes = 0;
    const auto body = InWindow([&] {
        DragSource("Drag me", kAssetPayloadType, &payload, sizeof payload);
        std::string out;
        if (Display_AssetReference("Image", path.c_str(), true, FieldContext{1, 2, nullptr, 2}, out)) {
            ++changes;
            // The result is fed back as the next frame's input, as an owner of the field would do.
            // The clear button checks depend on it, since the button is drawn according to the
            // path passed in.
            path = out;
        }
    });
    Frame(body);
    Drag(CentreOf("Drag me"), CentreOf("##_2_text"), body);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(path, "Images/Door.png");
    Frame(body);
    Click(CentreOf("X_2"), body);
    EXPECT_EQ(changes, 2);
    // Clearing is reported as an ordinary change with an empty output, so a caller must not take
    // an empty string to mean that nothing happened.
    EXPECT_EQ(path, "");
    Frame(body);
    EXPECT_EQ(Probe("X_2"), nullptr) << "no clear button without a path";
}

// A scene field takes a dropped or typed scene, and refuses any other file
// (or a folder) with an alert, keeping what it holds; greyed, it takes no
// drop at all and tells nothing.
TEST_F(FieldTest, AssetReferenceTakesOnlyFilesOfItsKindAndNothingWhileGreyed) {
    // The callbacks are saved and put back around CreatePanes, so the test goes on with the ones
    // the fixture set up, whatever that call leaves there.
    const ShellCallbacks calls = ui->callbacks;
    ui->CreatePanes(); // the alert
    ui->callbacks = calls;
    auto item = std::make_shared<DirectoryItem>();
    item->kind = DirectoryItem::kFile;
    const AssetDNDPayload payload{item.get()};
    std::string path = "Main.pls";
    int changes = 0;
    bool greyed = false;
    const auto body = InWindow([&] {
        DragSource("Drag me", kAssetPayloadType, &payload, sizeof payload);
        // greyed is captured by reference, so one body serves both states. The drag source stands
        // outside the disabled block and can still be dragged while the field is greyed.
        ImGui::BeginDisabled(greyed);
        std::string out;
        if (Display_AssetReference("New Scene", path.c_str(), true, FieldContext{1, 2, nullptr, 2}, out,
                                   AssetFiles::kScene)) {
            ++changes;
            path = out;
        }
        ImGui::EndDisabled();
    });
    auto alert = [&]() -> ModalDialog* {
        ModalDialog* dialog = ui->GetModalDialog();
        // The dialog object may exist while closed, so only an open one counts as an alert.
        return dialog && dialog->open ? dialog : nullptr;
    };
    const struct {
        const char* what;
        const char* relativePath;
        int32_t kind;
        bool greyed;
        bool taken;
    } rows[] = {
        {"a scene", "Rooms/Hall.pls", DirectoryItem::kFile, false, true},
        {"a picture", "star.png", DirectoryItem::kFile, false, false},
        {"a dialogue script", "Talk.txt", DirectoryItem::kFile, false, false},
        {"a folder named like a scene", "Old.pls", DirectoryItem::kFolder, false, false},
        {"a scene on the greyed field", "Rooms/Cellar.pls", DirectoryItem::kFile, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The path carries over from row to row. Once the first row is taken, the later ones must
        // all leave "Rooms/Hall.pls" in place.
        const std::string before = path;
        const int changesBefore = changes;
        // The item is changed in place rather than replaced, because the payload keeps pointing at
        // this same object.
        item->relativePath = row.relativePath;
        item->kind = row.kind;
        greyed = row.greyed;
        Frame(body);
        Drag(CentreOf("Drag me"), CentreOf("##_2_text"), body);
        Frame(body);
        EXPECT_EQ(changes, changesBefore + (row.taken ? 1 : 0));
        EXPECT_EQ(path, row.taken ? std::string(row.relativePath) : before);
        ModalDialog* told = alert();
        if (row.taken || row.greyed) {
            // The streamed message is evaluated only if the check fails, which means told is not
            // null at that point.
            EXPECT_EQ(told, nullptr) << told->GetMessage();
            continue;
        }
        ASSERT_NE(told, nullptr) << "refused with an alert";
        EXPECT_NE(told->GetMessage().find(std::string(row.relativePath)), std::string::npos) << told->GetMessage();
        // The detail is put together from the field's label and the kind it accepts, so it depends
        // on "New Scene" being passed as the label above.
        EXPECT_EQ(told->GetDetail(), "New Scene takes a scene (.pls).");
        // Closing by hand is needed before the next row: an alert left open would make the greyed
        // row, which expects none, fail.
        told->open = false;
    }

    // Typed, a path of another kind is refused the same way.
    greyed = false;
    Frame(body);
    Click(CentreOf("##_2_text"), body);
    SetCtrl(true);
    PressKey(SDL_SCANCODE_A, body);
    SetCtrl(false);
    TypeText("star.png");
    PressKey(SDL_SCANCODE_RETURN, body);
    Frame(body);
    // This is the path taken in the first row. The typed "star.png" must not reach the caller,
    // even though Return ended the edit.
    EXPECT_EQ(path, "Rooms/Hall.pls");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->GetDetail(), "New Scene takes a scene (.pls).");
}

// Negative slots are special values and the others are object ids. The parts below check how each
// special value is shown, how it is chosen from the list, and which dropped rows may write an id.
TEST_F(FieldTest, ObjectReferenceSpecialValuesChoicesAndDrops) {
    const struct {
        int64_t slot;
        const char* shown;
    } specials[] = {{-1, "(none)"}, {-2, "(this object)"}, {-3, "(current object)"}, {-4, "(parent object)"}};
    // The drawn text leaves blanks out.
    const auto drawn = [](const char* text) {
        std::string out;
        // The expected labels lose their blanks the same way, so "(this object)" is looked up as
        // "(this object)" without its space.
        for (const char* p = text; *p; ++p)
            if (*p != ' ') out += *p;
        return out;
    };
    for (const auto& s : specials) {
        int64_t slot = s.slot;
        Frame(InWindow([&] { Display_ObjectReference("Target", &slot, nullptr, true, -1, true, FieldContext{}); }));
        EXPECT_NE(DrawnText("Fields").find(drawn(s.shown)), std::string::npos) << s.shown;
        EXPECT_GT(VerticesInColour("Fields", EditorPalette::GetColor(15)), 0) << s.shown;
    }
    // Without choices the same slot reads "(none)", read only.
    int64_t slot = -3;
    Frame(InWindow([&] { Display_ObjectReference("Target", &slot, nullptr, false, -1, true, FieldContext{}); }));
    EXPECT_NE(DrawnText("Fields").find("(none)"), std::string::npos);
    // The kind of the item is checked as well as its text, because a widget named "##_0_text" is
    // drawn with choices and without them.
    EXPECT_EQ(Probe("##_0_text")->kind, "input");

    // Choosing row i writes -1 - i.
    for (int i = 0; i < 4; ++i) {
        // 55 is none of the special values, so picking any of the four rows is a real change and
        // must be reported exactly once.
        slot = 55;
        int changes = 0;
        const auto body = InWindow([&] {
            changes += Display_ObjectReference("Target", &slot, "Door", true, -1, true, FieldContext{});
        });
        Frame(body);
        Click(CentreOf("##_0_text"), body);
        // The click only opens the list. Its rows need further frames before they can be located
        // and clicked.
        Frames(2, body);
        Click(CentreOf(specials[i].shown), body);
        EXPECT_EQ(slot, -1 - i);
        EXPECT_EQ(changes, 1);
    }

    // Object rows (the first of them) and layer rows dropped write the row's object id.
    const uint64_t ids[] = {4242, 17};
    // Only a pointer to ids and a count are stored, so the array must outlive the drag. With 4242
    // and 17 dragged together, the field takes 4242, the first.
    const DraggedObjects objects{ids, 2};
    const FolderDragPayload layer{0, 0, 4242};
    const struct {
        const char* type;
        const void* data;
        size_t size;
    } drops[] = {{"DND_OBJ_PARENT", &objects, sizeof objects}, {"DND_FOLDER_LAYER", &layer, sizeof layer}};
    for (const auto& d : drops) {
        slot = -1;
        const auto body = InWindow([&] {
            DragSource("Row", d.type, d.data, d.size);
            Display_ObjectReference("Target", &slot, nullptr, true, 200, true, FieldContext{});
        });
        Frame(body);
        Drag(CentreOf("Row"), CentreOf("##_0_text"), body);
        EXPECT_EQ(slot, 4242) << d.type;
    }
    // A layer group's row names no object: the field keeps its object.
    for (const FolderDragPayload group : {FolderDragPayload{1, 1, 0}, FolderDragPayload{1, 1, 4242},
                                          FolderDragPayload{1, 0, 0}}) {
        slot = 17;
        int changes = 0;
        // {1, 1, 4242} ends in the same id as the layer row accepted above but is refused, so the
        // leading numbers decide whether a row names an object. An id in the last place is not
        // enough.
        const auto body = InWindow([&] {
            DragSource("Group", "DND_FOLDER_LAYER", &group, sizeof group);
            changes += Display_ObjectReference("Target", &slot, nullptr, true, 200, true, FieldContext{});
        });
        Frame(body);
        Drag(CentreOf("Group"), CentreOf("##_0_text"), body);
        EXPECT_EQ(slot, 17) << group.tag << " " << group.value;
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(FieldTest, ListReferenceOrderSelectionAndDrop) {
    // Object 9 is the selected one. Of the object lists, those with owner 9 may be offered, and
    // "Other's list" with owner 8 may not.
    fake::World().selection = {9};
    // Display-order rows: the folders (id 0) are no lists to pick.
    fake::World().lists = {{"Project list", 31, 1, uint64_t(-1)}, {"Scene folder", 0, 0, uint64_t(-1)},
                           {"Scene list", 30, 0, uint64_t(-1)},   {"Own list", 40, 3, 9},
                           {"Own folder", 0, 3, 9},               {"Other's list", 41, 3, 8},
                           {"Own twin", 42, 3, 9}};
    uint64_t id = 42, owner = 9;
    int32_t scope = 3;
    int changes = 0;
    const auto body = InWindow([&] {
        changes += Display_ListReference("List", "Own twin", &id, &scope, &owner, true, FieldContext{});
    });
    Frame(body);
    Click(CentreOf("##_0_lists"), body);
    Frames(2, body);
    // The rows stand in one column, so comparing their heights gives the order: the object's own
    // lists, then the scene's, then the project's. The data holds the project's list first, which
    // shows that the field sorts by scope; the two own lists keep the order they came in.
    const float own = CentreOf("Own list").y, twin = CentreOf("Own twin").y, scene = CentreOf("Scene list").y,
                project = CentreOf("Project list").y;
    EXPECT_LT(own, twin);
    EXPECT_LT(twin, scene);
    EXPECT_LT(scene, project);
    EXPECT_EQ(Probe("Other's list"), nullptr) << "only the first selected object's lists";
    EXPECT_EQ(Probe("Scene folder"), nullptr);
    EXPECT_EQ(Probe("Own folder"), nullptr);
    Click(CentreOf("Scene list"), body);
    EXPECT_EQ(changes, 1);
    // A pick writes id, scope and owner together. The owner has to go from 9 to -1 here, because a
    // scene list belongs to no object.
    EXPECT_EQ(id, 30u);
    EXPECT_EQ(scope, 0);
    EXPECT_EQ(owner, uint64_t(-1));

    // This is "Other's list", which the picker leaves out. A drop may still name it, since the
    // payload brings its own scope and owner.
    const ListReferencePayload dropped{41, 3, 8};
    const auto withSource = InWindow([&] {
        DragSource("List row", "DND_LIST_REFERENCE", &dropped, sizeof dropped);
        changes += Display_ListReference("List", nullptr, &id, &scope, &owner, true, FieldContext{});
    });
    Frame(withSource);
    Drag(CentreOf("List row"), CentreOf("##_0_lists"), withSource);
    EXPECT_EQ(id, 41u);
    EXPECT_EQ(scope, 3);
    EXPECT_EQ(owner, 8u);

    // A folder row of the Lists pane names no list: the field keeps its list.
    const ListReferencePayload folder{0, 1, 0};
    const auto withFolder = InWindow([&] {
        DragSource("Folder row", "DND_LIST_REFERENCE", &folder, sizeof folder);
        // changes is not checked after this drop; the three values below show that id 0 was not
        // taken.
        changes += Display_ListReference("List", nullptr, &id, &scope, &owner, true, FieldContext{});
    });
    Frame(withFolder);
    Drag(CentreOf("Folder row"), CentreOf("##_0_lists"), withFolder);
    EXPECT_EQ(id, 41u);
    EXPECT_EQ(scope, 3);
    EXPECT_EQ(owner, 8u);
}

// An id alone does not identify a list. The owner matters only for scope 3: with owner 8 no row is
// marked, while for the scene's list an owner of 77 is ignored.
TEST_F(FieldTest, ListReferenceSelectsByIdScopeAndObjectOwner) {
    // The same id in the scene, in the project and in two objects' lists.
    fake::World().selection = {9};
    fake::World().lists = {{"Own", 5, 3, 9}, {"Scene", 5, 0, uint64_t(-1)}, {"Project", 5, 1, uint64_t(-1)}};
    // Pure red makes the selected row recognisable by exact vertex colour.
    EditorPalette::SetColor(9, ImVec4(1, 0, 0, 1));
    const struct {
        int32_t scope;
        uint64_t owner;
        const char* selected; // null: none
    } cases[] = {{3, 9, "Own"}, {3, 8, nullptr}, {0, 77, "Scene"}, {1, 9, "Project"}};
    for (const auto& c : cases) {
        uint64_t id = 5, owner = c.owner;
        int32_t scope = c.scope;
        const auto body = InWindow([&] { Display_ListReference("List", "x", &id, &scope, &owner, true, FieldContext{}); });
        MoveMouse(5, 5);
        // The wait keeps the click on the same spot from being taken as a double click together
        // with the one in the case before.
        Frames(30, body);
        Click(CentreOf("##_0_lists"), body);
        MoveMouse(1200, 700); // off the rows: a hovered row takes the hover colour
        Frames(2, body);
        for (const char* row : {"Own", "Scene", "Project"}) {
            const PL::UiProbeItem* item = Probe(row);
            ASSERT_NE(item, nullptr) << row;
            bool red = false;
            // The open list is a window of its own, so the vertices of every active window are
            // searched. A row counts as marked once a red vertex lies inside its rectangle.
            for (ImGuiWindow* w : GImGui->Windows)
                if (w->Active && w->DrawList)
                    for (const ImDrawVert& v : w->DrawList->VtxBuffer)
                        red |= v.col == IM_COL32(255, 0, 0, 255) && item->rect.Contains(v.pos);
            EXPECT_EQ(red, c.selected && std::string(c.selected) == row) << row << " scope " << c.scope;
        }
        Click(ImVec2(1200, 700), body); // closes the list
    }
}

// A slot past the last option must neither be used as an index nor be shown as some option. The
// names are looked for before the list opens, when only the preview could draw them.
TEST_F(FieldTest, OptionListsShowTheirChoice) {
    const char* const options[] = {"Alpha", "Additive", "Multiply"};
    int32_t slot = 5; // out of range: an empty preview
    int changes = 0;
    const auto body = InWindow([&] {
        changes += Display_StringList("Blending", &slot, options, 3, true, FieldContext{});
    });
    Frame(body);
    std::string drawn = DrawnText("Fields");
    for (const char* option : options) EXPECT_EQ(drawn.find(option), std::string::npos) << option;
    Click(CentreOf("##_0_combo"), body);
    Frames(2, body);
    // The leading blanks belong to the row's label, so the lookup needs them.
    Click(CentreOf("       Multiply"), body);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(changes, 1);
    Frame(body);
    EXPECT_NE(DrawnText("Fields").find("Multiply"), std::string::npos);
}

// Text typed into a number field (Ctrl+click makes it a text field): what is
// no number a float can hold is refused, and the field keeps the value it had
// before the typing began, whether the text came at once or a character a
// frame (each character applies as it comes). A range does not turn such a
// text into the range's end.
TEST_F(NumberFieldTest, TypedTextThatIsNoNumberIsRefusedAndTheValueKept) {
    const struct {
        const char* typed;
        bool taken;
        float value;
    } cases[] = {
        {"1e999", false, 0},  {"-1e999", false, 0}, {"inf", false, 0},    {"nan", false, 0},
        {"1e308", false, 0},  // past the largest float
        {"*1e999", false, 0}, // the value times it
        {"2.5", true, 2.5f},  {"-40", true, -40.0f},
    };
    // Four combinations run for each text. With a range, a clamped "1e999" would end at 100, which
    // would look like a valid value, so the range must not hide the refusal.
    for (const bool ranged : {false, true})
        for (const bool perCharacter : {false, true})
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.typed) + (ranged ? ", -100 to 100" : ", no range") +
                             (perCharacter ? ", a character a frame" : ", at once"));
                value = 0.5f;
                variable = 0;
                changes = 0;
                const auto body = FloatField(ranged ? -100.0f : 0.0f, ranged ? 100.0f : 0.0f, 0.0f);
                // Past the double-click time of the case before.
                MoveMouse(10, 10);
                Frames(30, body);
                SetCtrl(true);
                Click(CentreOf("##_0_slider"), body);
                SetCtrl(false);
                // If Ctrl+click had not opened the text input, the typed characters would go
                // nowhere and the refused cases would pass without testing anything.
                ASSERT_TRUE(ImGui::TempInputIsActive(Probe("##_0_slider")->id));
                if (perCharacter) {
                    // A frame after each character lets every prefix apply. For "1e308" without a
                    // range these include 1, 1e3 and 1e30, all valid floats; the last digit makes
                    // it too large, and the value must go back to 0.5, not to 1e30.
                    for (const char* p = c.typed; *p; ++p) {
                        const char one[2] = {*p, 0};
                        TypeText(one);
                        Frame(body);
                    }
                } else {
                    TypeText(c.typed);
                    Frame(body);
                }
                PressKey(SDL_SCANCODE_RETURN, body);
                Frames(2, body);
                // Exact comparison works because 0.5, 2.5 and -40 have exact float
                // representations.
                EXPECT_EQ(value, c.taken ? c.value : 0.5f);
                // Typed a character at a time, a refused text may still report changes, since a
                // prefix such as "1" is a number of its own. The count is therefore checked only
                // for text that came at once.
                if (!perCharacter) {
                    EXPECT_EQ(changes > 0, c.taken);
                }
                EXPECT_NE(DrawnText("Fields").find(c.taken ? c.typed : "0.5"), std::string::npos)
                    << DrawnText("Fields");
            }
}

// A list whose entries change while it is closed (the text key a Set Text
// action names renamed in the Text Database Editor) stays closed. A list
// opens when clicked, and Escape or a click outside closes it, choosing
// nothing.
TEST_F(FieldTest, ListsOpenOnlyWhenClickedAndCloseOnEscapeOrAClickOutside) {
    std::vector<std::string> keys = {"Greeting", "Farewell", "Question"};
    std::vector<const char*> options;
    std::string stored = "Greeting";
    int32_t slot = 2;
    int changes = 0;
    ImGuiID keyList = 0;
    const auto body = InWindow([&] {
        // The options point into the strings of keys, and replacing keys leaves the old pointers
        // dangling. They are rebuilt at the start of each frame, before either list reads them.
        options.clear();
        for (const std::string& key : keys) options.push_back(key.c_str());
        std::string text;
        if (Display_Autocomplete("Key", stored.c_str(), options.data(), int32_t(options.size()), true, FieldContext{},
                                 text)) {
            stored = text;
            ++changes;
        }
        // The filter list's own id: its label is empty, in the row's scope.
        ImGui::PushID(0);
        // The id is worked out inside the body because ImGui hashes it with the current window and
        // id stack. It is 0 until the first frame has run.
        keyList = ImGui::GetID("");
        ImGui::PopID();
        FieldContext second;
        second.index = 1;
        changes += Display_StringList("Choice", &slot, options.data(), int32_t(options.size()), true, second);
    });
    auto anyOpen = [] { return GImGui->OpenPopupStack.Size > 0; };
    Frames(2, body);
    ASSERT_FALSE(anyOpen());
    // Renamed away, and the chosen option gone.
    keys = {"Hello", "Farewell"};
    // "Greeting" is no longer among the keys, and slot 2 lies past the two that remain. Neither
    // mismatch may open a list.
    Frames(5, body);
    EXPECT_FALSE(anyOpen()) << "the entries changed under a closed list";

    const struct {
        const char* name;
        // Positions are looked up by a function at the moment of each click, as keyList and the
        // widgets' rectangles are known only after a frame.
        std::function<ImVec2()> at;
    } lists[] = {
        {"the filter list of a text field", [&] { return UiProbe::Find(keyList)->rect.GetCenter(); }},
        {"an option list", [&] { return CentreOf("##_1_combo"); }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        MoveMouse(10, 10);
        Frames(30, body);
        ASSERT_NE(list.at().x, -1.0f);
        // Each list is opened twice, once for each way of closing it. The assertion that it is
        // open comes first, since otherwise a list that never opened would pass the closing check.
        Click(list.at(), body);
        Frames(2, body);
        ASSERT_TRUE(anyOpen());
        PressKey(SDL_SCANCODE_ESCAPE, body);
        Frames(3, body);
        EXPECT_FALSE(anyOpen()) << "Escape";

        Click(list.at(), body);
        Frames(2, body);
        ASSERT_TRUE(anyOpen());
        Click(ImVec2(900, 650), body); // outside the window
        Frames(3, body);
        EXPECT_FALSE(anyOpen()) << "a click outside";
    }
    // Both fields add to this one count, so 0 covers them together. Opening and closing must not
    // correct the stored key or the slot, although neither matches an entry any more.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(stored, "Greeting");
    EXPECT_EQ(slot, 2);
    EXPECT_NE(DrawnText("Fields").find("Greeting"), std::string::npos) << "shown as it is";
}
