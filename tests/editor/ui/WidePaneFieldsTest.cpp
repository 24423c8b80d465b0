// The panes' text fields over a text holding characters past U+FFFF (an
// emoji and a kanji of CJK Extension B): one character typed at its end and
// the edit committed as the field commits, what the pane stores is the text
// and that character, byte for byte, with no alert.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "HostFixture.h"
#include "editor/ui/AIGenerationForms.h"
#include "editor/ui/AIGenerationPane.h"
#include "editor/ui/AnimationEditorPane.h"
#include "editor/ui/ComboFilter.h"
#include "editor/ui/LoginPane.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/ToolsPane.h"
#include "editor/ui/VariablesPane.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "support/fake/InspectorFake.h"
#include "support/fake/PaneFakes.h"

using namespace PL;

namespace {

// Runs one typing scenario over a table of text fields, most of them in the editor's panes. A
// row's open function prepares the store, brings the field on screen and returns its probe label;
// the parameterized test finds that probe, clicks, types and commits, and the row's stored
// function reads the result back from the pane or the fakes. The fixture carries what these
// functions share, above all body, the callback that draws one frame and that a row may replace.
// The fakes outlive a test, so they are reset before and after it. A last test drives the filter
// combo with the arrow keys.
const std::string kGrin = "\xF0\x9F\x98\x80";    // U+1F600
const std::string kShikaru = "\xF0\xA0\xAE\x9F"; // U+20B9F
// Three characters in nine bytes: one byte for the letter and four for each of the others.
const std::string kText = "a" + kGrin + kShikaru;

// Declared ahead because FieldRow's function pointers take the fixture, while the fixture in turn
// derives from WithParamInterface<FieldRow>.
class WidePaneFieldsTest;

// The functions are plain pointers, so the lambdas in kRows must capture nothing; whatever they
// need to keep goes into the fixture they are handed.
struct FieldRow {
    const char* name;
    // Shows the field over a store holding `text` ("": the field starts
    // empty and the text is typed first); gives the field's probe.
    std::string (*open)(WidePaneFieldsTest&, const std::string& text);
    // True: the store already holds kText and only "x" is typed. False: "a", the emoji, the kanji
    // and "x" are typed one after the other. Both ways end at kText + "x", ten bytes.
    bool startsWithText;
    bool enterCommits; // else a click beside the field ends the edit
    // Reads back what the commit stored. Several rows return a text such as "(no clip)" when there
    // is nothing to read, so the failed comparison says why.
    std::string (*stored)(WidePaneFieldsTest&);
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the row as raw bytes.
void PrintTo(const FieldRow& row, std::ostream* out) { *out << row.name; }

// The using-declarations make these inherited names public here, because the lambdas in kRows are
// not members and could not reach protected ones.
class WidePaneFieldsTest : public HostTest, public ::testing::WithParamInterface<FieldRow> {
public:
    using HostTest::ui;
    using UiDriver::ClickLabel;
    using UiDriver::Frames;

    // The world is reset before the first frames, so the panes first draw over a fresh one. body
    // has to be set before Frames calls it: an empty std::function throws when called.
    void SetUp() override {
        HostTest::SetUp();
        MakeAllAvailable();
        fake::ResetWorld();
        body = Body();
        Frames(2, body); // the default layout
    }
    // A pane the LayerGroupName row made itself is destroyed before HostTest::TearDown, while what
    // the base fixture set up still stands.
    void TearDown() override {
        if (m_inFrame) EndFrame();
        tools.reset();
        HostTest::TearDown();
        fake::ResetWorld();
    }
    // Shown, and floating large enough for every field in view.
    void Show(void (EditorUI::*menu)(), const char* title) {
        (ui.get()->*menu)();
        // The pane is drawn once in its default place before it is floated by title, and drawn
        // again afterwards so that the probes hold the rectangles of the new place.
        Frames(2, body);
        ui->Dock().Layout().Float(title, dock::Rect{0, 20, 900, 690});
        Frames(2, body);
    }
    // The host's frame with a window of the test's own.
    void WithWindow(std::function<void()> draw) {
        // draw is captured by value, since body runs long after WithWindow has returned. Nothing
        // is drawn here: the new window first appears with the next Frames(…, body), and every
        // later step must use body too or the window vanishes.
        body = [this, draw] {
            ui->BeginFrame(view);
            ui->DrawPanes(view);
            ImGui::SetNextWindowPos(ImVec2(300, 100));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::Begin("Wide fields", nullptr, ImGuiWindowFlags_NoSavedSettings);
            draw();
            ImGui::End();
            ui->EndFrame();
        };
    }
    // Scrolls the window until the item is in view.
    void Reveal(const char* window, const std::string& label) {
        // The ASSERTs below return from Reveal alone; the calling row goes on and the test then
        // stops at its own check of the probe.
        Frames(2, body);
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        ASSERT_NE(w, nullptr) << window;
        ASSERT_NE(Probe(label), nullptr) << label;
        const float bottom = w->Pos.y + w->Size.y - 40.0f;
        if (Probe(label)->rect.Max.y > bottom) ImGui::SetScrollY(w, w->Scroll.y + Probe(label)->rect.Max.y - bottom);
        Frames(2, body);
    }
    // Login and credits are put into the fake before the pane is first shown. The module is asked
    // for only after the click on the button, and callers check it for null.
    AIGenerationModule* OpenGenerator(const char* button) {
        fake::Recorded().loggedIn = true;
        fake::Recorded().credits = 5;
        Show(&EditorUI::MenuShowAIGeneration, "Generate Images");
        ClickLabel(button, body);
        return Generator();
    }
    // The casts here and below are unchecked: each pane id must belong to a pane of the type it is
    // cast to.
    AIGenerationModule* Generator() const {
        return static_cast<AIGenerationPane*>(ui->GetPane(EditorUI::kGenerateImagesPane))->GetModule();
    }
    ToolsPane& Tools() const { return *static_cast<ToolsPane*>(ui->GetPane(EditorUI::kToolsPane)); }
    VariablesPane& Variables() const { return *static_cast<VariablesPane*>(ui->GetPane(EditorUI::kVariablesPane)); }
    LoginPane& Login() const { return *static_cast<LoginPane*>(ui->GetPane(EditorUI::kLoginPane)); }
    // The first quoted argument of the last call of that name.
    static std::string LastQuoted(const std::string& prefix) {
        const auto& calls = fake::Recorded().calls;
        // Searched from the newest call back, so an earlier call of the same name does not hide
        // the one the edit caused.
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            // rfind with position 0 can match only at the very start, which makes it a prefix
            // test.
            if (call->rfind(prefix, 0) != 0) continue;
            // A call recorded as List_create("ab", 1) would give ab. A call without two quotes
            // gives an empty text. A quote inside the argument would cut it short; kText holds
            // none.
            const size_t open = call->find('"');
            const size_t close = call->find('"', open + 1);
            return open == std::string::npos || close == std::string::npos ? ""
                                                                           : call->substr(open + 1, close - open - 1);
        }
        return "(no " + prefix + " call)";
    }

    // Draws one whole frame; each click, key press and wait of the tests goes through it.
    // WithWindow replaces it.
    std::function<void()> body;
    // The text given to open is a temporary that is gone once open returns, while the snapshot
    // fake keeps only a char pointer, so the characters must live in the fixture.
    std::string seed;                 // a text the fake hands out by pointer
    std::unique_ptr<ToolsPane> tools; // the layers tab, in a window of its own
    // Used by the FilterCombo row and by the arrow-key test; it must last across frames, as the
    // window's callback refers to it.
    ComboFilterState combo;
    std::string chosen; // what the filter combo gave back
};

// The lambdas run inside the test, after SetUp. The label a row returns must be exactly the one
// the field's probe is recorded under, or the test stops before typing.
const FieldRow kRows[] = {
    {"ToolsQuickFilter",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         // No Show here: the filter is written straight into the pane, whose window only has to be
         // brought forward.
         t.Tools().filter = text;
         t.ui->Dock().FocusWindow("Tools");
         return "##filterlayerstext";
     },
     true, true, [](WidePaneFieldsTest& t) { return t.Tools().filter; }},
    {"LayerGroupName",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         fake::Recorded().layerRows = {{"Tree", text, 11, 1, 2}, {text, text, ~uint64_t(0), 2, 0}};
         t.tools = std::make_unique<ToolsPane>();
         // The rename field's label is built from the renamed text itself, so the wide characters
         // pass through the probe label as well.
         t.tools->renameTarget = text;
         t.WithWindow([&t] {
             t.tools->visibleIds.clear();
             t.tools->DrawLayersTab();
         });
         return "##rename_" + text;
     },
     true, true,
     [](WidePaneFieldsTest&) {
         // Looked up by the id 11 given above, not by position; the second row has another id and
         // must not be mistaken for it.
         for (const auto& row : fake::Recorded().layerRows)
             if (row.id == 11) return row.path;
         return std::string("(no Tree)");
     }},
    {"VariablesQuickFilter",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         CopyTextCut(t.Variables().filter, sizeof t.Variables().filter, text.c_str());
         t.Show(&EditorUI::MenuShowVariables, "Variables");
         // The window name in front keeps this field apart from the Tools pane's, which uses
         // ##filterlayerstext as well.
         return "Variables##filterlayerstext";
     },
     true, true, [](WidePaneFieldsTest& t) { return std::string(t.Variables().filter); }},
    {"VariableName",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         // stored reads variables[0], so this must be the first variable in the reset world.
         fake::World().variables.push_back({text, 201, 0, 1});
         t.Show(&EditorUI::MenuShowVariables, "Variables");
         return "name:1:" + text;
     },
     true, true, [](WidePaneFieldsTest&) { return fake::World().variables[0].name; }},
    {"NewVariable",
     [](WidePaneFieldsTest& t, const std::string&) -> std::string {
         t.Show(&EditorUI::MenuShowVariables, "Variables");
         // The field starts empty, and the result is taken from the recorded create call rather
         // than from the world's variables.
         return "add:1:";
     },
     false, true, [](WidePaneFieldsTest&) { return WidePaneFieldsTest::LastQuoted("Variable_create("); }},
    {"NewList",
     [](WidePaneFieldsTest& t, const std::string&) -> std::string {
         t.Show(&EditorUI::MenuShowLists, "Lists");
         return "##_name_blank_1";
     },
     false, true, [](WidePaneFieldsTest&) { return WidePaneFieldsTest::LastQuoted("List_create("); }},
    {"SnapshotName",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         t.seed = text;
         fake::Recorded().snapshotNames = {t.seed.c_str()};
         // One empty thumbnail, to go with the one name.
         fake::Recorded().snapshotThumbnails.assign(1, {});
         t.Show(&EditorUI::MenuShowSnapshots, "Snapshots");
         t.ui->GetPane(EditorUI::kSnapshotsPane)->RequestFocus();
         t.Frames(3, t.body);
         return "##snapshottxt_0";
     },
     true, true, [](WidePaneFieldsTest&) { return WidePaneFieldsTest::LastQuoted("Snapshot_set_name("); }},
    {"ClockName",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         // The edited clock is the second, so the label's number and the index stored reads are
         // both 1.
         fake::Recorded().timeScales = {fake::TimeScale{"Default"}, fake::TimeScale{text}};
         t.ui->MenuShowProjectSettings();
         t.Reveal("Project Settings", "##_clockName_1");
         return "##_clockName_1";
     },
     true, true, [](WidePaneFieldsTest&) { return fake::Recorded().timeScales[1].name; }},
    {"NewClock",
     [](WidePaneFieldsTest& t, const std::string&) -> std::string {
         t.ui->MenuShowProjectSettings();
         t.Reveal("Project Settings", "##_clock_blank");
         // The new clock is read with back(), the end of the list being where a committed one is
         // expected; any other clock there fails the comparison.
         return "##_clock_blank";
     },
     false, true, [](WidePaneFieldsTest&) { return fake::Recorded().timeScales.back().name; }},
    {"VirtualButtonName",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         fake::Binding button;
         button.id = fake::Recorded().nextId++;
         button.name = text;
         button.named = true;
         // The _0 in the label and buttons[0] in stored both mean this button.
         fake::Recorded().buttons.push_back(button);
         t.Show(&EditorUI::MenuShowControllerSetup, "Controller Setup");
         return "##pset_title_0";
     },
     true, true, [](WidePaneFieldsTest&) { return fake::Recorded().buttons[0].name; }},
    {"AchievementName",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         fake::Recorded().achievements.push_back({fake::Recorded().nextId++, text, 0, "Ach"});
         t.Show(&EditorUI::MenuShowAchievements, "Achievements");
         return "##pset_title_0";
     },
     true, true, [](WidePaneFieldsTest&) { return fake::Recorded().achievements[0].name; }},
    {"LoginEmail",
     [](WidePaneFieldsTest& t, const std::string&) -> std::string {
         t.ui->MenuShowLogin();
         // The pane's own buffer is what stored reads, here and for the password; no fake call is
         // involved.
         return "##_Username";
     },
     false, true, [](WidePaneFieldsTest& t) { return std::string(t.Login().GetEmail()); }},
    {"LoginPassword",
     [](WidePaneFieldsTest& t, const std::string&) -> std::string {
         t.ui->MenuShowLogin();
         return "##_Password";
     },
     false, true, [](WidePaneFieldsTest& t) { return std::string(t.Login().GetPassword()); }},
    {"GenerationPrompt",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         // The module is reached only through the opened pane, so here the text is written after
         // showing the pane, not before. The test's next frames draw it.
         AIGenerationModule* module = t.OpenGenerator("##_open_prompt");
         if (module) CopyTextCut(module->PromptInput(), AIGenerationModule::kInputSize, text.c_str());
         return "##_Prompt";
     },
     true, false,
     [](WidePaneFieldsTest& t) { return std::string(t.Generator() ? t.Generator()->PromptInput() : "(none)"); }},
    {"GenerationCustomOption",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         AIGenerationModule* module = t.OpenGenerator("##_character_outfit");
         // With no module or no such option nothing is seeded, and stored gives "(none)".
         if (GenerationOption* age = module ? module->FindOption("Age") : nullptr) {
             age->SetEnabled(true);
             age->SetCustom(text.c_str());
         }
         return "##_Age_custom";
     },
     true, true,
     [](WidePaneFieldsTest& t) {
         const GenerationOption* age = t.Generator() ? t.Generator()->FindOption("Age") : nullptr;
         return age ? age->GetValue() : std::string("(none)");
     }},
    {"OutfitDescription",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         // OpenGenerator returns the base type, and only the outfit module has OutfitInput; the
         // cast yields null for any other.
         if (auto* outfit = dynamic_cast<AICharacterOutfit*>(t.OpenGenerator("##_character_outfit")))
             CopyTextCut(outfit->OutfitInput(), AIGenerationModule::kInputSize, text.c_str());
         return "##_Outfit";
     },
     true, true,
     [](WidePaneFieldsTest& t) {
         auto* outfit = dynamic_cast<AICharacterOutfit*>(t.Generator());
         return std::string(outfit ? outfit->OutfitInput() : "(none)");
     }},
    {"ClipName",
     [](WidePaneFieldsTest& t, const std::string&) -> std::string {
         fake::AddObject(5, "Hero", {});
         // Indexing alone creates the empty entry for object 5, which stored later looks into for
         // the first clip.
         fake::Animations()[5];
         // A static member keeps its value from one test to the next, so it is set explicitly.
         AnimationEditorPane::addAfterCreate = false;
         t.ui->OpenEditorPane(MakePaneCode("ANED"), 5, 0, 5);
         t.Frames(2, t.body);
         if (AnimationEditorPane* pane = AnimationEditorPane::Find(5))
             ImGui::SetWindowSize(pane->title.c_str(), ImVec2(1280, 700));
         t.ClickLabel("Add New Clip", t.body);
         return "##_animName";
     },
     false, true,
     [](WidePaneFieldsTest&) {
         const auto& clips = fake::Animations()[5].clips;
         return clips.empty() ? std::string("(no clip)") : clips[0].name;
     }},
    {"FilterCombo",
     [](WidePaneFieldsTest& t, const std::string& text) -> std::string {
         // The typed result, kText + "x", is neither option, so the row also shows that the combo
         // hands back a text that is not in its list.
         t.combo.options = {"other", text};
         CopyTextCut(t.combo.buffer, sizeof t.combo.buffer, text.c_str());
         t.WithWindow([&t] {
             // chosen changes only in a frame where ComboFilter returns true, so it stays empty if
             // the commit is missed.
             if (ComboFilter("##wide", t.combo)) t.chosen = t.combo.buffer;
         });
         return "##wide";
     },
     true, true, [](WidePaneFieldsTest& t) { return t.chosen; }},
};

TEST_P(WidePaneFieldsTest, ACharacterTypedAtTheEndIsStoredWithTheTextByteForByte) {
    const FieldRow& row = GetParam();
    const std::string field = row.open(*this, row.startsWithText ? kText : "");
    Frames(2, body);
    const UiProbeItem* item = Probe(field);
    ASSERT_NE(item, nullptr) << field;
    // Copied, because the click beside the field needs the rectangle after many more frames have
    // been drawn and probed.
    const ImRect rect = item->rect;
    Click(rect.GetCenter(), body);
    Frames(2, body);
    // The click lands in the middle of the field and may put the caret inside the text.
    PressKey(SDL_SCANCODE_END, body);
    // Typed as the shell gives typed text to the fields.
    for (const std::string& piece : {std::string("a"), kGrin, kShikaru, std::string("x")}) {
        // Seeded fields skip to the last piece; the others get one piece per frame.
        if (row.startsWithText && piece != "x") continue;
        AddTypedText(piece.c_str());
        Frame(body);
    }
    // The click goes 6 pixels below the field's lower edge. GenerationPrompt is the one row that
    // ends its edit this way.
    if (row.enterCommits)
        PressKey(SDL_SCANCODE_RETURN, body);
    else
        Click(ImVec2(rect.Min.x + 4.0f, rect.Max.y + 6.0f), body);
    Frames(2, body);
    EXPECT_EQ(row.stored(*this), kText + "x");
    const ModalDialog* alert = ui->GetModalDialog();
    // The message is evaluated only on failure, and the check can fail only when alert is not
    // null.
    EXPECT_FALSE(alert && alert->open) << alert->GetDetail();
}

// The row's name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Panes, WidePaneFieldsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FieldRow>& info) { return std::string(info.param.name); });

// A choice the arrows move to goes into the field being edited; typing
// goes on after its characters, which stay whole.
TEST_F(WidePaneFieldsTest, AFilterComboChoiceReachedWithTheArrowsKeepsItsCharacters) {
    // Run as TEST_F, this test has no parameter, so GetParam must not be called in it.
    combo.options = {"plain", kText};
    std::strcpy(combo.buffer, "plain");
    WithWindow([this] {
        if (ComboFilter("##wide", combo)) chosen = combo.buffer;
    });
    ClickLabel("##wide", body);
    PressKey(SDL_SCANCODE_DOWN, body);
    // Checked before Enter: the arrow alone has already put the choice into the buffer of the
    // active field. ASSERT, since typing after a wrong text would tell nothing.
    ASSERT_STREQ(combo.buffer, kText.c_str());
    PressKey(SDL_SCANCODE_END, body);
    AddTypedText("x");
    Frame(body);
    PressKey(SDL_SCANCODE_RETURN, body);
    EXPECT_EQ(chosen, kText + "x");
}

} // namespace
