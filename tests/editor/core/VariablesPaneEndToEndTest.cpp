// The Variables pane over the real editor core: each edit made in the pane
// is one undo step, and undo and redo give back the project or scene file's
// bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DataCommandTable.h"
#include "editor/core/AchievementCommands.h"
#include "editor/core/Commands.h"
#include "editor/core/VariableCommands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/InspectorPane.h"
#include "editor/ui/VariablesPane.h"
#include "engine/core/AppRoot.h"
#include "engine/core/HostHooks.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/VariableDatabase.h"
#include "engine/core/Utf8.h"
#include "engine/media/FontAsset.h"
#include "engine/text/TextComponent.h"
#include "support/MediaTestUtil.h"
#include "CoreUiTest.h"

namespace PL {
namespace {

// The data tables' own file readers.
struct Files : test::DataCommandWorld {
    using DataCommandWorld::ProjectBytes;
    using DataCommandWorld::SceneBytes;
};

// Draws the Variables pane, and the Inspector where a test makes one, over a live project and
// scene. Widgets are found by the labels they record for Probe, in which scope 1 is the project
// and scope 0 the scene. A probe tells of a frame already drawn, so frames have to run between a
// change and the look at its row.
class VariablesPaneEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        Scene_new();
        // Project: gold, folder Stats holding xp and hp, lives. Scene: alone.
        Handle<VariableDatabase> project = root->project->variables;
        project->Create(201, "gold", 10.0);
        project->Create(202, "Stats/xp", 3.0);
        project->Create(203, "Stats/hp", 5.0);
        project->Create(204, "lives", 1.0);
        // An id of 0 marks a folder row, which takes its name from the second array; a variable
        // has its id and a null name. The arrays run in step, so index 1 is the folder Stats, and
        // 202 and 203, whose names start with Stats/, follow it.
        const uint64_t ids[] = {201, 0, 202, 203, 204};
        const char* const names[] = {nullptr, "Stats", nullptr, nullptr, nullptr};
        project->SetOrder(ids, names, 5);
        Scene()->GetVariables()->Create(101, "alone", 2.0);
        ui = std::make_unique<EditorUI>();
        pane = std::make_unique<VariablesPane>();
        // The setup's own changes must not count as edits: the tests expect exactly one checkpoint
        // after one edit.
        root->undoManager->Clear();
        Project_mark_saved();
    }
    void ReleasePanes() override {
        inspector.reset();
        pane.reset();
        object.Reset();
    }
    Handle<PL::Scene> Scene() const { return root->sceneManager->GetCurrentScene(); }
    std::function<void()> Body() {
        return [this] {
            pane->BeginPane(view);
            pane->UpdatePane(view);
            pane->EndPane(view);
            // Placing a window by name works only on one ImGui already knows, so it comes after
            // the pane is drawn and counts from the next frame. The Inspector is placed by
            // SetNextWindowPos, which has to come before its BeginPane. The two stand side by
            // side, 0 to 600 and 640 to 1240, so a drag can cross between them.
            ImGui::SetWindowPos(pane->GetName(), ImVec2(0, 0));
            ImGui::SetWindowSize(pane->GetName(), ImVec2(600, 720));
            if (inspector) {
                ImGui::SetNextWindowPos(ImVec2(640, 0));
                ImGui::SetNextWindowSize(ImVec2(600, 720));
                inspector->BeginPane(view);
                inspector->UpdatePane(view);
                inspector->EndPane(view);
            }
            ui->EndFrame(); // a text field's edits join into one step here
        };
    }
    // Builds the label the pane records, such as name:1:gold, and gives that widget's centre. A
    // missing widget fails the test without stopping it, since an ASSERT cannot be used in a
    // function that returns a value; the point (-1, -1) then lies outside both windows.
    ImVec2 Where(const char* kind, int32_t scope, const std::string& path) {
        const std::string label = std::string(kind) + ":" + std::to_string(scope) + ":" + path;
        const UiProbeItem* item = Probe(label);
        EXPECT_NE(item, nullptr) << label;
        return item ? item->rect.GetCenter() : ImVec2(-1, -1);
    }
    // Opens a cell with the caret at the end of its text, so what Type sends is appended: en typed
    // into gold makes golden. The first frame brings the recorded positions up to date for the
    // click; the two after it let the field open before the End key arrives.
    void OpenCell(const char* kind, int32_t scope, const std::string& path) {
        Frame(Body());
        Click(Where(kind, scope, path), Body());
        Frames(2, Body());
        PressKey(SDL_SCANCODE_END, Body());
    }
    // Sends one character per frame, so a word reaches the field as several edits. This gives the
    // one-step checks their point: coins takes five frames and must still leave one checkpoint.
    void Type(const char* text) {
        for (const char* c = text; *c; ++c) {
            const char one[2] = {*c, 0};
            TypeText(one);
            Frame(Body());
        }
    }
    void Enter() {
        PressKey(SDL_SCANCODE_RETURN, Body());
        Frames(2, Body());
    }
    void DragTo(const ImVec2& from, const ImVec2& to) { Drag(from, to, Body()); Frames(2, Body()); }

    Handle<GameObject> object;
    std::unique_ptr<VariablesPane> pane;
    std::unique_ptr<InspectorPane> inspector;
};

TEST_F(VariablesPaneEndToEnd, EachEditIsOneStepThatUndoAndRedoGiveBackInTheFile) {
    struct Case {
        const char* what;
        std::function<void()> edit;
        const char* label;
        bool sceneFile;
    };
    const Case cases[] = {
        {"add a variable",
         [&] {
             Frame(Body());
             Click(Where("add", 1, ""), Body());
             Type("coins");
             Enter();
         },
         "Add Variable", false},
        {"rename a folder, typed over several frames",
         [&] {
             OpenCell("folder", 1, "Stats");
             Type("AB");
             Enter();
         },
         "Change variables", false},
        {"rename a variable",
         [&] {
             OpenCell("name", 1, "gold");
             Type("en");
             Enter();
         },
         "Rename Variable", false},
        {"edit a value",
         [&] {
             OpenCell("value", 1, "gold");
             for (int i = 0; i < 6; ++i) PressKey(SDL_SCANCODE_BACKSPACE, Body());
             Type("42.5");
             Enter();
         },
         "Change Value", false},
        {"new folder from the third row's menu",
         [&] {
             Frame(Body());
             Click(Where("row", 1, "lives"), Body(), 1);
             Frames(2, Body());
             const UiProbeItem* item = Probe("New folder");
             // A failed ASSERT leaves this lambda and not the test, which goes on to the
             // checkpoint count.
             ASSERT_NE(item, nullptr);
             Click(item->rect.GetCenter(), Body());
         },
         "Change variables", false},
        {"drag a variable into a folder",
         [&] {
             Frame(Body());
             DragTo(Where("name", 1, "gold"), Where("folder", 1, "Stats"));
         },
         "Change variables", false},
        {"remove a variable",
         [&] {
             Frame(Body());
             Click(Where("remove", 1, "gold"), Body());
         },
         "Delete variable", false},
        {"remove the scene's only variable",
         [&] {
             Frame(Body());
             Click(Where("remove", 0, "alone"), Body());
         },
         "Delete variable", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest has already called SetUp, so a case first takes down that world, or the last
        // case's, and builds a new one. The final world is left to GoogleTest's own TearDown,
        // which keeps the calls paired.
        TearDown();
        SetUp();
        auto save = [&] { return c.sceneFile ? Files::SceneBytes() : Files::ProjectBytes(); };
        Frames(2, Body());
        const std::string before = save();
        c.edit();
        Frames(2, Body());
        ASSERT_EQ(root->undoManager->GetCheckpointCount(), 1);
        EXPECT_STREQ(root->undoManager->GetCheckpoint(0)->GetLabel(), c.label);
        const std::string after = save();
        // The files are compared as booleans, so a failure prints the short message and not two
        // whole files.
        EXPECT_TRUE(after != before) << "the edit reached the file";
        Edit_Undo();
        EXPECT_TRUE(save() == before) << "undo";
        Edit_Redo();
        EXPECT_TRUE(save() == after) << "redo";
        // The second undo shows that redo put the step back where undo can reach it.
        Edit_Undo();
        EXPECT_TRUE(save() == before) << "undo again";
    }
}

// A text box on the stage shows the project's gold: deleting the variable
// in the pane shows 0, and its undo brings the value back to the stage, as
// redo and undo again do, each in the next frame.
TEST_F(VariablesPaneEndToEnd, AnUndoneDeleteShowsTheVariablesValueOnTheStage) {
    Handle<FontAsset> font = root->assetDatabase->FindOrAdd<FontAsset>("DejaVuSans.ttf");
    const std::vector<uint8_t> bytes = PLTest::ReadBytes(PLTest::DejaVuSansPath());
    uint8_t* copy = AllocBytes(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    font->Decode(copy, static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(font->IsLoaded());
    Handle<GameObject> owner = NewObject<GameObject>(root->GetPool());
    Scene()->AddObject(owner);
    Handle<TextComponent> box = owner->AddComponent<TextComponent>();
    box->SetFont(font);
    box->SetSize(20);
    box->SetBoxSize(400, 100);
    box->SetText("Gold: <var='gold'> end");
    // Runs one scene update and then reads the text box's codes in order, leaving out the negative
    // ones, which give no character. As the update comes first, each call shows the next frame
    // after whatever the test has just done.
    auto stage = [&] {
        Scene()->Update();
        std::string text;
        for (int32_t c : box->codes)
            if (c >= 0) AppendUtf8(text, static_cast<uint32_t>(c));
        return text;
    };
    EXPECT_EQ(stage(), "Gold: 10 end");
    Frames(2, Body());
    Click(Where("remove", 1, "gold"), Body());
    Frames(2, Body());
    ASSERT_FALSE(root->project->variables->HasVariable(201));
    // The text names the variable and not its id, so after the delete the tag finds nothing and
    // shows 0, while the words around it stay.
    EXPECT_EQ(stage(), "Gold: 0 end");
    Edit_Undo();
    EXPECT_EQ(stage(), "Gold: 10 end");
    Edit_Redo();
    EXPECT_EQ(stage(), "Gold: 0 end");
    Edit_Undo();
    EXPECT_EQ(stage(), "Gold: 10 end");
    // A value changed after the undo still reaches the stage.
    root->project->variables->SetValueById(201, 17.0);
    EXPECT_EQ(stage(), "Gold: 17 end");
    Scene()->RemoveObject(owner);
}

TEST_F(VariablesPaneEndToEnd, TheScenesOnlyVariableComesBackWithUndo) {
    Frames(2, Body());
    Click(Where("remove", 0, "alone"), Body());
    Frames(2, Body());
    EXPECT_FALSE(Scene()->GetVariables()->HasVariable(101));
    EXPECT_EQ(Probe("name:0:alone"), nullptr);
    Edit_Undo();
    Frames(2, Body());
    EXPECT_TRUE(Scene()->GetVariables()->HasVariable(101));
    EXPECT_DOUBLE_EQ(Scene()->GetVariables()->GetValue(101), 2.0);
    EXPECT_NE(Probe("name:0:alone"), nullptr);
}

// Renaming a folder rewrites the front part of the names inside it: with Max appended, Stats/xp
// becomes StatsMax/xp and keeps its id 202. The names are checked before Enter, as the pane
// applies the letters while they are typed.
TEST_F(VariablesPaneEndToEnd, AFolderRenamedKeystrokeByKeystrokeRenamesEveryVariableInside) {
    OpenCell("folder", 1, "Stats");
    Type("Max");
    Frames(2, Body());
    Handle<VariableDatabase> project = root->project->variables;
    EXPECT_STREQ(project->GetName(202), "StatsMax/xp") << "renamed while still typing";
    EXPECT_STREQ(project->GetName(203), "StatsMax/hp");
    Enter();
    // The letters went into the database one by one, yet one checkpoint is left, because EndFrame
    // in Body() joins the edits of a text field. A single undo therefore takes back Max as a
    // whole.
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 1);
    Edit_Undo();
    EXPECT_STREQ(project->GetName(202), "Stats/xp");
    EXPECT_STREQ(project->GetName(203), "Stats/hp");
}

// The field a row is dropped on stores the variable's id in its property: scaleX ends up bound to
// Speed, and scaleY keeps 0, which means unbound. The test makes its own variable because the
// fixture's ids, such as 201, lie below the range a field takes.
TEST_F(VariablesPaneEndToEnd, AVariableRowDroppedOnTheInspectorsNumberFieldBindsIt) {
    object = NewObject<GameObject>(Scene()->GetPool());
    object->SetName("Button");
    Handle<RenderImageComponent> image = object->AddComponent<RenderImageComponent>();
    Scene()->AddObject(object);
    root->selectionManager->Select(object);
    inspector = std::make_unique<InspectorPane>();
    // Ids below the user range are the built-ins, which a field does not take.
    const uint64_t speed = root->project->variables->SetValue("Speed", 2.0);
    ASSERT_GE(speed, 65536u);
    Frames(3, Body());
    const UiProbeItem* field = Probe("##_2_slider");
    ASSERT_NE(field, nullptr);
    const ImVec2 target = field->rect.GetCenter();
    DragTo(Where("name", 1, "Speed"), target);
    EXPECT_EQ(object->scaleX.variableId, speed);
    EXPECT_EQ(object->scaleY.variableId, 0u);
    inspector.reset();
}


// The Achievements pane's changes are no undo steps, but their variables
// show in the Variables pane from the next frame: an achievement added,
// renamed and removed, with the project saved and with a variable edit
// unsaved; a value typed into each row shown is stored.
TEST_F(VariablesPaneEndToEnd, AnAchievementsVariableShowsAsTheAchievementChanges) {
    for (const bool unsaved : {false, true}) {
        SCOPED_TRACE(unsaved ? "with a variable edit unsaved" : "with everything saved");
        TearDown();
        SetUp();
        if (unsaved) {
            ASSERT_NE(Variable_create("coins", VariableDatabase::kScopeProject), 0u);
        }
        Frames(2, Body());
        const auto shown = [&](const std::string& name) { return Probe("name:1:" + name) != nullptr; };
        const auto typeValue = [&](const std::string& name, const char* value) {
            OpenCell("value", 1, name);
            for (int i = 0; i < 8; ++i) PressKey(SDL_SCANCODE_BACKSPACE, Body());
            Type(value);
            Enter();
        };

        // The call returns 0 on success and not the new id. The id is read from the last entry of
        // the list, and the same number is the id of the achievement's variable, which the value
        // checks below rely on.
        ASSERT_EQ(Achievement_add("First Win"), 0u);
        const uint64_t id = Achievement_get_id(Achievement_get_count() - 1);
        Frames(2, Body());
        ASSERT_TRUE(shown("Ach_First Win")) << "added";
        typeValue("Ach_First Win", "5");
        EXPECT_DOUBLE_EQ(root->project->variables->GetValue(id), 5.0);

        Achievement_set_name(id, "Champion");
        const std::string renamed = Achievement_get_variable_name(id);
        Frames(2, Body());
        EXPECT_FALSE(shown("Ach_First Win")) << "renamed";
        ASSERT_TRUE(shown(renamed));
        typeValue(renamed, "7");
        EXPECT_DOUBLE_EQ(root->project->variables->GetValue(id), 7.0);

        Achievement_remove(id);
        Frames(2, Body());
        EXPECT_FALSE(shown(renamed)) << "removed";
        EXPECT_TRUE(shown("gold"));
        // The coins row is expected exactly in the round that created it, which shows that the
        // achievement's changes did not lose the unsaved edit.
        EXPECT_EQ(shown("coins"), unsaved);
    }
}

// A value or a name sent for a variable that is gone (a row drawn before
// another pane removed its variable) is not stored, and the alert gives it
// back.
TEST_F(VariablesPaneEndToEnd, AValueOrANameForAVariableThatIsGoneIsToldNotDropped) {
    // The hook is a lambda without captures, so it can reach the list only because the list is
    // static. A static list outlives one run of the test and is cleared first.
    static std::vector<std::string> alerts;
    alerts.clear();
    SetAlertHook([](const char* message, const char*) { alerts.push_back(message); });
    ASSERT_EQ(Achievement_add("First Win"), 0u);
    const uint64_t id = Achievement_get_id(Achievement_get_count() - 1);
    Achievement_remove(id);
    Variable_set_value(id, VariableDatabase::kScopeProject, 5.0);
    Variable_set_name(id, VariableDatabase::kScopeProject, "Ach_Second");
    Variable_set_value(201, VariableDatabase::kScopeProject, 6.5); // one that is there
    SetAlertHook(nullptr);
    EXPECT_FALSE(root->project->variables->HasVariable(id));
    EXPECT_EQ(root->project->variables->GetId("Ach_Second"), 0u);
    EXPECT_DOUBLE_EQ(root->project->variables->GetValue(201), 6.5);
    // Two alerts in the order of the calls, and none for 201, which exists. The literal is split
    // after the opening quote mark's bytes because a hex escape takes in the hex digits that
    // follow it: without the break, the A of Ach would be read as part of the escape.
    EXPECT_EQ(alerts, (std::vector<std::string>{"The value 5 was not stored: its variable no longer exists.",
                                                "The name \xE2\x80\x9C" "Ach_Second\xE2\x80\x9D was not stored: its "
                                                "variable no longer exists."}));
}

} // namespace
} // namespace PL
