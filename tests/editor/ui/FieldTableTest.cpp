// The field table over real descriptors and small ones of the same shape.
#include <gtest/gtest.h>

#include <string>

#include "FieldTestSupport.h"
#include "HostFixture.h"
#include "editor/ui/FieldTable.h"
#include "engine/core/FourCC.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/TagComponent.h"
#include "engine/text/TextComponent.h"

using namespace PL;

namespace {
// Draws the field table and single field values in real ImGui frames and works them with the
// mouse. A table test calls Use first, which picks a descriptor and creates its values, then runs
// the body from Table frame by frame. Widgets are found by ids built from a field's index, and
// each click is judged by what it left in the values, what the draw call returned and which
// widgets were drawn. The last two tests draw one value through DrawFieldValue instead, to follow
// text editing and the opening of a pane.
const int32_t kOn[] = {1};
// A controlling float and asset, a field shown by each, an unlabelled field,
// a float array and an object-reference array.
const FieldDescriptor kShapeFields[] = {
    {FourCC("CFLT"), "Amount", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {FourCC("BYFL"), "By Float", FieldKind::INTEGER, nullptr, 0, FourCC("CFLT"), kOn, 1, 0, 0, 0, 0},
    {FourCC("CAST"), "Picture", FieldKind::ASSET_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {FourCC("BYAS"), "By Asset", FieldKind::INTEGER, nullptr, 0, FourCC("CAST"), kOn, 1, 0, 0, 0, 0},
    {FourCC("WAIT"), nullptr, FieldKind::INTEGER, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {FourCC("FARR"), "Speeds", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 256, 0, 0, 0},
    {FourCC("OARR"), "Targets", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 256, 0, 0, 0},
    {FourCC("ACTN"), "Actions", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
};
// The count follows the array, but tests also reach into kShapeFields by position (1, 3 and 7), so
// a new row belongs at the end.
const ClassDescriptor kShape{FourCC("SHAP"), "Shape", nullptr, int64_t(std::size(kShapeFields)), kShapeFields};

// Packs the characters with the first in the top byte, so "CFLT" becomes 0x43464C54. It reads four
// bytes unchecked, so the code needs at least four characters. The uint8_t casts keep a negative
// char from spreading its sign over the other bytes.
int32_t IndexOf(const ClassDescriptor* d, const char* code) {
    const uint32_t c = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
                       uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
    return FindFieldIndex(d, c);
}
// The format must take exactly one int: "##_%d_slider" with 5 gives "##_5_slider". A result longer
// than 63 characters would be cut short.
std::string Id(const char* format, int32_t index) {
    char id[64];
    std::snprintf(id, sizeof id, format, index);
    return id;
}
} // namespace

class FieldTableTest : public FieldTest {
protected:
    // The values are freed with the descriptor they were created from, and before the base class
    // takes the UI down.
    void TearDown() override {
        if (values) FreeFieldValues(values, descriptor);
        FieldTest::TearDown();
    }
    // Call it once per test, before any frame runs: TearDown frees only the values held last.
    void Use(const ClassDescriptor* d) {
        descriptor = d;
        values = CreateFieldValues(d);
    }
    // The body reads descriptor and values anew on each run, so a test may edit values between
    // frames. Each run adds one result, which makes results.back() the answer of the latest frame.
    std::function<void()> Table() {
        return InWindow([this] {
            const int32_t r = DrawFieldTable(nullptr, descriptor, values, 0, FieldContext{7, 0, nullptr, 2});
            results.push_back(r);
        });
    }
    // A row counts as shown when its widget was recorded. Rows without a slider, such as
    // separators, need their own id format.
    bool Shown(const char* code, const char* kind = "##_%d_slider") {
        return Probe(Id(kind, IndexOf(descriptor, code))) != nullptr;
    }
    const ClassDescriptor* descriptor = nullptr;
    FieldValue* values = nullptr;
    std::vector<int32_t> results;
};

TEST_F(FieldTableTest, ImageRowsFollowTheirSwitches) {
    Use(RenderImageComponent::GetClassDescriptor());
    const auto body = Table();
    Frame(body);
    EXPECT_TRUE(Shown("RDOP"));
    EXPECT_FALSE(Shown("RDLS"));
    EXPECT_FALSE(Shown("RDOX"));
    EXPECT_FALSE(Shown("HZRL", "##_%d_separator"));

    // The click lands on the text part of the RDNP row, which is enough to flip its value.
    Click(CentreOf(Id("##_%d_text", IndexOf(descriptor, "RDNP"))), body);
    EXPECT_EQ(values[IndexOf(descriptor, "RDNP")].value.b, 1);
    EXPECT_EQ(values[IndexOf(descriptor, "RDNP")].changed, 1);
    EXPECT_EQ(results.back(), kFieldsChanged);
    // Rows are checked after one more frame, which is drawn entirely with the new value.
    Frame(body);
    EXPECT_TRUE(Shown("RDLS"));
    EXPECT_TRUE(Shown("RDBS"));
    EXPECT_FALSE(Shown("RDOX"));

    // Written straight into the value, without a click: visibility follows the current value, not
    // the changed flag.
    values[IndexOf(descriptor, "RDCM")].value.b = 1;
    Frame(body);
    for (const char* code : {"RDOX", "RDOY", "RDSX", "RDSY", "CELX", "CELY", "CIDX"}) EXPECT_TRUE(Shown(code)) << code;
    EXPECT_TRUE(Shown("HZRL", "##_%d_separator"));
}

TEST_F(FieldTableTest, ControllingValuesAndUnlabelledFields) {
    Use(&kShape);
    // Each case sets both controllers. A float is compared as a whole number with its fraction
    // dropped, so 1.9 becomes 1 and matches kOn, while 2.0 becomes 2 and does not.
    const struct {
        const char* what;
        float amount;
        const char* picture;
        bool byFloat, byAsset;
    } cases[] = {
        {"nothing set", 0.0f, nullptr, false, false},
        {"1.9 counts as 1", 1.9f, nullptr, true, false},
        {"2.0 is not 1", 2.0f, nullptr, false, false},
        {"a path set counts as 1", 0.0f, "a.png", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        values[IndexOf(&kShape, "CFLT")].value.f = c.amount;
        SetFieldText(values[IndexOf(&kShape, "CAST")], c.picture);
        // Only the controlled field's own entry is passed, so the controlling value must be
        // reachable from it. Positions 1 and 3 are BYFL and BYAS.
        EXPECT_EQ(IsFieldHidden(kShapeFields[1], values[1]), !c.byFloat);
        EXPECT_EQ(IsFieldHidden(kShapeFields[3], values[3]), !c.byAsset);
        Frame(Table());
        // The drawn rows must agree with what IsFieldHidden just answered for the same values.
        EXPECT_EQ(Shown("BYFL"), c.byFloat);
        EXPECT_EQ(Shown("BYAS"), c.byAsset);
        EXPECT_FALSE(Shown("WAIT")) << "no label, no row";
    }
    SetFieldText(values[IndexOf(&kShape, "CAST")], nullptr);
}

TEST_F(FieldTableTest, ArrayRowsAddRemoveAndKeepOldEntries) {
    Use(&kShape);
    const int32_t speeds = IndexOf(&kShape, "FARR"), targets = IndexOf(&kShape, "OARR");
    FieldValue& array = values[speeds];
    ASSERT_EQ(array.capacity, 256);
    array.elementCount = 3;
    // Marks the last of the three elements, so it can be recognised after being removed and added
    // again.
    array.value.elements[2].value.f = 42.0f;
    values[targets].elementCount = 2;
    // A tall window kept scrolled to its end, where the buttons are.
    const auto body = InWindow(
        [this] {
            results.push_back(DrawFieldTable(nullptr, descriptor, values, 0, FieldContext{7, 0, nullptr, 2}));
            ImGui::SetScrollY(ImGui::GetScrollMaxY());
        },
        ImVec2(600, 660));
    Frame(body);
    // An element's widget index is the field index times 256 plus the element index: FARR is field
    // 5, so element 2 gets 5 * 256 + 2 = 1282.
    EXPECT_NE(Probe(Id("##_%d_slider", speeds * 256 + 2)), nullptr) << "element widget index";
    const std::string drawn = DrawnText("Fields");
    // The second search starts one character past the first hit, so it finds a label only if an
    // element repeats it.
    EXPECT_EQ(drawn.find("Speeds:", drawn.find("Speeds:") + 1), std::string::npos) << "float elements unlabelled";
    size_t labels = 0;
    // Two targets were set above, so one label for the array and two for its elements make 3.
    for (size_t at = drawn.find("Targets:"); at != std::string::npos; at = drawn.find("Targets:", at + 1)) ++labels;
    EXPECT_EQ(labels, 3u) << "the array's label and one per object-reference element";

    Click(CentreOf(Id("-##_%d_remove", speeds)), body);
    EXPECT_EQ(array.elementCount, 2);
    EXPECT_EQ(array.changed, 1);
    // Buttons are located where they were last drawn, and one row fewer can move them, so a frame
    // runs before the next lookup.
    Frame(body);
    Click(CentreOf(Id("+##_%d_add", speeds)), body);
    EXPECT_EQ(array.elementCount, 3);
    // Removing lowers the count and leaves the entry's memory alone; adding raises the count over
    // the same entry, so 42 is back.
    EXPECT_FLOAT_EQ(array.value.elements[2].value.f, 42.0f) << "the stale entry comes back";

    // The count stops at 255, one below the capacity of 256, and at 0. The step from 254 to 255
    // shows that the last free place can still be used.
    const struct {
        int32_t count;
        const char* button;
        int32_t after;
    } limits[] = {{255, "+##_%d_add", 255}, {0, "-##_%d_remove", 0}, {254, "+##_%d_add", 255}};
    for (const auto& l : limits) {
        array.elementCount = l.count;
        // The count was changed behind the table's back, so layout and scrolling get time to
        // settle, with the pointer off the buttons, before the button is located.
        MoveMouse(5, 5);
        Frames(30, body);
        Click(CentreOf(Id(l.button, speeds)), body);
        EXPECT_EQ(array.elementCount, l.after) << l.count << " " << l.button;
    }
}

TEST_F(FieldTableTest, CloseReturnsTwoAndDrawsNoField) {
    Use(RenderImageComponent::GetClassDescriptor());
    const auto body = Table();
    Frame(body);
    MoveMouse(CentreOf("X##0"));
    Frame(body);
    MouseDown();
    Frame(body);
    MouseUp();
    // The release frame is opened by hand so that its widgets can be checked before EndFrame. The
    // slider's absence shows that the table stopped before its fields.
    NewFrame();
    body();
    EXPECT_EQ(results.back(), kFieldsRemove);
    EXPECT_EQ(Probe(Id("##_%d_slider", IndexOf(descriptor, "RDOP"))), nullptr);
    EXPECT_NE(Probe("X##0"), nullptr);
    EndFrame();
}

TEST_F(FieldTableTest, BindingAFloatKeepsTheConstant) {
    // The id is larger than 16 bits can hold: cut to 16 bits, 70000 would come out as 4464 and
    // fail the check below.
    fake::World().variables = {{"Speed", 70000, 0, 1}};
    Use(&kShape);
    FieldValue& amount = values[IndexOf(&kShape, "CFLT")];
    amount.constantOnly = 0;
    amount.value.f = 2.5f;
    const auto body = Table();
    Frame(body);
    const PL::UiProbeItem* arrow = Probe(Id("##_%d_0_combo", IndexOf(&kShape, "CFLT")));
    ASSERT_NE(arrow, nullptr);
    Click(arrow->rect.GetCenter(), body);
    // The list opened by the arrow must have been drawn before "Speed" can be located.
    Frames(2, body);
    Click(CentreOf("Speed"), body);
    EXPECT_EQ(amount.boundVariable, 70000u);
    EXPECT_FLOAT_EQ(amount.value.f, 2.5f) << "no text to parse: the binding is the change";
    EXPECT_EQ(amount.changed, 1);
}

// A text box's text may run over lines; every other text field holds one
// (an expression, a tag): it edits in the shell's one-line form, and a line
// end in what comes back all the same is not stored.
TEST_F(FieldTest, TextFieldsHoldOneLineExceptATextBoxsText) {
    std::vector<std::string> lineOpened;
    // The fixture records only showTextEditor, so the one-line form gets its own recorder here.
    ui->callbacks.showLineEditor = [&](const char* text, int32_t, int32_t) { lineOpened.push_back(text ? text : ""); };
    const FieldDescriptor expression{FourCC("SVEP"), "Expression", FieldKind::STRING, nullptr, 0, 0, nullptr, 0, 0,
                                     0, 0, 0};
    // The code must exist in the descriptor, as the index is used unchecked.
    auto textField = [](const ClassDescriptor* c, const char* code) { return &c->fields[IndexOf(c, code)]; };
    // One-line text is cut at the first line end, not joined: "Enemy\r\nBoss" keeps only "Enemy".
    // The text box gets its bytes back unchanged, the final line end included.
    const struct {
        const char* what;
        const FieldDescriptor* d;
        bool oneLine;
        const char* back;
        const char* stored;
    } rows[] = {
        {"an expression", &expression, true, "Score + 1\n", "Score + 1"},
        {"a tag", textField(TagComponent::GetClassDescriptor(), "TAGS"), true, "Enemy\r\nBoss", "Enemy"},
        {"a text box's text", textField(TextComponent::GetClassDescriptor(), "TCTX"), false, "Hello\r\nthere\n",
         "Hello\r\nthere\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(row.d->kind, FieldKind::STRING);
        FieldValue value{};
        value.code = row.d->code;
        value.value.text = "Old";
        int changes = 0;
        const auto body =
            InWindow([&] { changes += DrawFieldValue(nullptr, value, *row.d, true, FieldContext{7, 0, nullptr, 2}); });
        Frame(body);
        // Both lists outlive a row, so they are emptied before the click whose editor is counted.
        editorOpened.clear();
        lineOpened.clear();
        Click(CentreOf("##_0_text"), body);
        EXPECT_EQ(lineOpened.size(), row.oneLine ? 1u : 0u);
        EXPECT_EQ(editorOpened.size(), row.oneLine ? 0u : 1u);
        // Stands in for the shell handing text back; the next frame's draw picks it up through the
        // callbacks.
        Commit(row.back);
        Frame(body);
        // Counts every frame of the row, so opening the editor must report no change and the
        // commit exactly one.
        EXPECT_EQ(changes, 1);
        EXPECT_STREQ(value.value.text, row.stored);
        SetFieldText(value, nullptr);
    }
}

class EditButtonTest : public HostTest {};

TEST_F(EditButtonTest, OpensOrFocusesTheActionEditorThroughItsFactory) {
    const FieldDescriptor& d = kShapeFields[7];
    FieldValue value{};
    value.code = d.code;
    value.value.id = 4711;
    int changes = 0;
    const auto body = [&] {
        Body()();
        ImGui::SetNextWindowPos(ImVec2(700, 400));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("Fields", nullptr, ImGuiWindowFlags_NoSavedSettings);
        // The context's 9 comes back as the owner given to the factory, and its 3 as the number in
        // the button's id, "Edit...##3".
        changes += DrawFieldValue(nullptr, value, d, true, FieldContext{9, 3, nullptr, 2});
        ImGui::End();
    };
    // Without a factory the button is drawn disabled and changes nothing.
    ui->RegisterEditorPaneFactory(PL::MakePaneCode("ACTN"), nullptr);
    Frame(body);
    ASSERT_NE(Probe("Edit...##3"), nullptr);
    Click(CentreOf("Edit...##3"), body);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(ui->GetDynamicPanes().empty());

    std::vector<std::string> made;
    // Logs key and owner together, so the value's id 4711 and the context's 9 read "4711/9".
    ui->RegisterEditorPaneFactory(PL::MakePaneCode("ACTN"), [&](uint64_t key, int32_t, uint64_t owner) {
        made.push_back(std::to_string(key) + "/" + std::to_string(owner));
        return new RecordingPane(PL::MakePaneCode("ACTN"), "Action Editor");
    });
    Click(CentreOf("Edit...##3"), body);
    EXPECT_EQ(changes, 0) << "opening the list is no edit";
    ASSERT_EQ(made, std::vector<std::string>{"4711/9"});
    ASSERT_EQ(ui->GetDynamicPanes().size(), 1u);
    PL::Pane* pane = ui->GetDynamicPanes()[0];
    EXPECT_EQ(pane->editKey, 4711u);
    MoveMouse(5, 5);
    Frames(30, body);
    // Cleared so that any request seen below comes from the second click and not from the opening.
    pane->focusRequested = false;
    Click(CentreOf("Edit...##3"), body);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(made.size(), 1u) << "the open editor of that sequence is reused";
    EXPECT_EQ(ui->GetDynamicPanes().size(), 1u);
    // Either flag will do: the request may still be waiting or may already have been carried out.
    EXPECT_TRUE(pane->focused || pane->focusRequested);
    EXPECT_EQ(value.changed, 0);
}
