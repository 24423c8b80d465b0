// Linked copies of a snippet in the editor: opening a scene rebuilds each
// copy from its snippet, so an edit of a copy's content breaks the copy's
// link in the edit's own undo step, with one notice; an edit of its place
// keeps the link. A scene file holding a copy unlike its snippet opens
// rebuilt, told, and left as it was by "Don't Save".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "support/TempDir.h"
#include "editor/core/ActionCommands.h"
#include "editor/core/AssetCommands.h"
#include "editor/core/HierarchyCommands.h"
#include "editor/core/InspectorCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/ObjectCommands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SelectionCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "engine/actions/ChangeSceneAction.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/core/Fields.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/scene/TagComponent.h"
#include "engine/variables/VariableDatabase.h"

namespace PL::test {
namespace {

struct Alert {
    std::string message, detail;
};
std::vector<Alert>& Alerts() {
    static std::vector<Alert> alerts;
    return alerts;
}

// A project folder holding Button.snip, placed once in Main.pls: "Button"
// (a Clickable whose list sets clicks to "clicks + 1") over its child
// "Label". The scene is open as the author opens it, read from its file.
class SnippetCopiesTest : public StageWorld {
protected:
    void SetUp() override {
        StageWorld::SetUp();
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        std::filesystem::create_directories(dir / "user");
        SetAllowedUserFolder((dir / "user").c_str());
        Alerts().clear();
        SetAlertHook([](const char* message, const char* detail) {
            Alerts().push_back({message ? message : "", detail ? detail : ""});
        });
        const uint64_t clicks = scene->GetVariables()->SetValue("clicks", 0.0);
        Handle<GameObject> button = Square("Button", Vec2{0, 0}, 1);
        Square("Label", Vec2{0, 30}, 2, 10.0f, button);
        Handle<ClickableComponent> clickable = button->AddComponent<ClickableComponent>();
        Handle<SetVariableAction> set(clickable->actions->AddAction(SetVariableAction::kTypeCode));
        set->target.Set(clicks, 0, 0, 0.0);
        set->expression->Set("clicks + 1");
        ASSERT_TRUE(Object_save_to_snippet(uint64_t(button.GetId()), ""));
        ASSERT_TRUE(Scene_save(Main().c_str(), 0));
        Reopen();
        Alerts().clear();
    }
    void TearDown() override {
        SetAlertHook(nullptr);
        SetAllowedUserFolder(nullptr);
        StageWorld::TearDown();
    }

public:
    std::string Main() const { return dir / "Main.pls"; }
    // New Scene, then the file opened again, as the author does.
    void Reopen() {
        Scene_new();
        ASSERT_TRUE(Scene_open_file(Main().c_str()));
        scene = root->sceneManager->GetCurrentScene();
        Project_mark_saved();
    }
    std::vector<Handle<GameObject>> Named(const char* name) const {
        std::vector<Handle<GameObject>> found;
        for (const Handle<GameObject>& object : root->sceneManager->GetCurrentScene()->GetObjects())
            if (object.IsValid() && object->GetName().IsValid() && object->GetName()->Str() == name)
                found.push_back(object);
        return found;
    }
    Handle<GameObject> Button() const {
        const std::vector<Handle<GameObject>> found = Named("Button");
        return found.size() == 1 ? found[0] : Handle<GameObject>();
    }
    Handle<GameObject> Label() const {
        const std::vector<Handle<GameObject>> found = Named("Label");
        return found.size() == 1 ? found[0] : Handle<GameObject>();
    }
    static uint64_t Id(const Handle<GameObject>& object) { return uint64_t(object.GetId()); }
    static bool Linked(const Handle<GameObject>& object) {
        return object.IsValid() && Object_get_snippet_name(Id(object)) != nullptr;
    }
    // The button's list, and its Set Variable's expression.
    static Handle<ActionSequence> List(const Handle<GameObject>& button) {
        return button->GetComponent<ClickableComponent>()->actions;
    }
    static std::string Expression(const Handle<GameObject>& button) {
        const Handle<ActionSequence> list = List(button);
        return list->GetActionCount() > 0 ? Handle<SetVariableAction>(list->GetAction(0))->expression->Str() : "";
    }
    std::vector<uint8_t> FileBytes() const { return ReadBytes(Main()); }

    TempDir dir;
};

// Types " + 5" after the expression through the Action Editor's view.
void AppendToExpression(const Handle<ActionSequence>& list) {
    ActionFieldSet* view = Action_get_fields(uint64_t(list.GetId()));
    ASSERT_NE(view, nullptr);
    const std::string typed = std::string(FieldText(view->fields[0][1])) + " + 5";
    SetFieldText(view->fields[0][1], typed.c_str());
    view->fields[0][1].changed = 1;
    Action_set_fields(view, uint64_t(list.GetId()));
}

TEST_F(SnippetCopiesTest, AContentEditBreaksTheLinkInItsOwnStepAndLastsThroughAReopen) {
    struct Row {
        const char* name;
        std::function<void(SnippetCopiesTest&)> edit;
        // Whether the button (as found by either name) shows the edit.
        std::function<bool(SnippetCopiesTest&)> shows;
    };
    const std::vector<Row> rows = {
        {"the action list's expression", [](SnippetCopiesTest& t) { AppendToExpression(List(t.Button())); },
         [](SnippetCopiesTest& t) { return Expression(t.Button()) == "clicks + 1 + 5"; }},
        {"a Change Scene action added",
         [](SnippetCopiesTest& t) { Action_add(ChangeSceneAction::kTypeCode, uint64_t(List(t.Button()).GetId())); },
         [](SnippetCopiesTest& t) { return List(t.Button())->GetActionCount() == 2; }},
        {"the name",
         [](SnippetCopiesTest& t) {
             GameObjectInfo info{};
             Object_get_info(Id(t.Button()), &info);
             info.name = "Start";
             Object_set_info(Id(t.Button()), info);
         },
         [](SnippetCopiesTest& t) { return t.Named("Start").size() == 1 && t.Named("Button").empty(); }},
        {"a component added",
         [](SnippetCopiesTest& t) {
             Selection_set(Id(t.Button()));
             Object_add_tag();
         },
         [](SnippetCopiesTest& t) { return t.Button()->GetComponent<TagComponent>().IsValid(); }},
        {"the child moved",
         [](SnippetCopiesTest& t) {
             GameObjectInfo info{};
             Object_get_info(Id(t.Label()), &info);
             info.x += 40.0f;
             Object_set_info(Id(t.Label()), info);
         },
         [](SnippetCopiesTest& t) { return std::fabs(t.Label()->GetWorldPosition().x - 40.0f) < 0.01f; }},
        {"the child deleted",
         [](SnippetCopiesTest& t) {
             Selection_set(Id(t.Label()));
             GetEditorAppRoot(false)->editor->DeleteSelection();
         },
         [](SnippetCopiesTest& t) { return t.Named("Label").empty(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(Linked(Button()));
        ASSERT_TRUE(Linked(Label()));
        const int32_t steps = root->undoManager->GetCheckpointCount();
        row.edit(*this);
        ASSERT_TRUE(row.shows(*this));
        EXPECT_EQ(root->undoManager->GetCheckpointCount(), steps + 1) << "one step for the edit and the break";
        Handle<GameObject> button = Named("Start").empty() ? Button() : Named("Start")[0];
        EXPECT_FALSE(Linked(button));
        EXPECT_FALSE(Linked(Label())) << "the whole copy lets go";
        ASSERT_EQ(Alerts().size(), 1u) << "told once";
        EXPECT_NE(Alerts()[0].message.find("\xE2\x80\x9C" + button->GetName()->Str() + "\xE2\x80\x9D"),
                  std::string::npos)
            << Alerts()[0].message;
        EXPECT_NE(Alerts()[0].message.find("Button.snip"), std::string::npos) << Alerts()[0].message;

        Edit_Undo();
        EXPECT_FALSE(row.shows(*this)) << "undo takes the edit back";
        EXPECT_TRUE(Linked(Button())) << "and puts the link back";
        EXPECT_TRUE(Linked(Label()));
        Edit_Redo();
        ASSERT_TRUE(row.shows(*this));
        EXPECT_FALSE(Linked(Label()));
        EXPECT_EQ(Alerts().size(), 1u) << "undo and redo tell nothing more";

        ASSERT_TRUE(Scene_save(Main().c_str(), 0));
        Reopen();
        EXPECT_TRUE(row.shows(*this)) << "the file holds the edit";
        EXPECT_EQ(Named("Button").size() + Named("Start").size(), 1u) << "nothing doubles";
        EXPECT_LE(Named("Label").size(), 1u);
        EXPECT_FALSE(Linked(Label()));
        EXPECT_EQ(Alerts().size(), 1u) << "nothing was rebuilt";
        EXPECT_FALSE(Project_is_dirty());
    }
}

// The rebuild keeps the copy's top object's place, its parent and every
// layer: edits of those keep the link and tell nothing.
TEST_F(SnippetCopiesTest, PlaceParentAndLayerEditsKeepTheLink) {
    Handle<GameObject> holder = Square("Holder", Vec2{300, 0}, 0);
    ASSERT_TRUE(Scene_save(Main().c_str(), 0));
    Reopen();
    holder = Named("Holder")[0];
    GameObjectInfo info{};
    Object_get_info(Id(Button()), &info);
    info.x = 120.0f;
    info.y = -40.0f;
    info.rotation = 30.0f;
    info.scaleX = 2.0f;
    Object_set_info(Id(Button()), info);
    Object_flip_vertical(Id(Button()));
    ASSERT_TRUE(Object_set_parent(Id(Button()), Id(holder), -1));
    const uint64_t label = Id(Label());
    Objects_move_to_layer(&label, 1, 0);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_TRUE(Linked(Button()));
    EXPECT_TRUE(Linked(Label()));
    const int32_t labelLayer = Label()->layer;
    const Vec2 place = Button()->GetWorldPosition();

    ASSERT_TRUE(Scene_save(Main().c_str(), 0));
    Reopen();
    ASSERT_TRUE(Button().IsValid());
    EXPECT_TRUE(Linked(Button()));
    EXPECT_TRUE(Linked(Label()));
    ExpectNear(Button()->GetWorldPosition(), place, 0.01f, "the place stays");
    EXPECT_NEAR(Button()->GetWorldRotation(), 30.0f, 0.01f);
    ExpectNear(Button()->GetWorldScale(), Vec2{2.0f, -1.0f}, 0.001f, "scale and flip stay");
    EXPECT_EQ(Button()->GetParent(), Named("Holder")[0]);
    EXPECT_EQ(Label()->layer, labelLayer);
    EXPECT_TRUE(Alerts().empty()) << "nothing to tell at the reopen either";
}

// Written before edits broke links (or by another program): the copy in the
// file holds another expression than its snippet.
TEST_F(SnippetCopiesTest, ACopyUnlikeItsSnippetOpensRebuiltToldAndDontSaveLeavesTheFile) {
    Handle<SetVariableAction>(List(Button())->GetAction(0))->expression->Set("clicks + 100");
    ASSERT_TRUE(Scene_save(Main().c_str(), 0));
    const std::vector<uint8_t> written = FileBytes();
    Scene_new();
    Alerts().clear();

    ASSERT_TRUE(Scene_open_file(Main().c_str()));
    EXPECT_EQ(Expression(Button()), "clicks + 1") << "a linked copy follows its snippet";
    EXPECT_TRUE(Linked(Button()));
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_NE(Alerts()[0].message.find("\xE2\x80\x9C" "Button\xE2\x80\x9D"), std::string::npos) << Alerts()[0].message;
    EXPECT_NE(Alerts()[0].message.find("Button.snip"), std::string::npos) << Alerts()[0].message;
    Project_mark_saved(); // as the shell does after an open
    EXPECT_TRUE(Project_is_dirty()) << "what is shown is not what the file holds";

    Scene_new(); // "Don't Save"
    EXPECT_EQ(FileBytes(), written) << "the file is as it was, byte for byte";

    // Opened again and saved, the file holds the copy as shown.
    Alerts().clear();
    ASSERT_TRUE(Scene_open_file(Main().c_str()));
    EXPECT_EQ(Alerts().size(), 1u);
    ASSERT_TRUE(Scene_save(Main().c_str(), 0));
    Project_mark_saved();
    EXPECT_FALSE(Project_is_dirty());
    Reopen();
    EXPECT_EQ(Expression(Button()), "clicks + 1");
    EXPECT_EQ(Alerts().size(), 1u) << "in step now: nothing more to tell";
    EXPECT_FALSE(Project_is_dirty());
}

TEST_F(SnippetCopiesTest, PlayAfterTheEditAndAReopenShowsTheEditedCopy) {
    AppendToExpression(List(Button()));
    ASSERT_TRUE(Scene_save(Main().c_str(), 0));
    Reopen();
    Player_start((dir / "user/playerScene.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    Handle<AppRoot> play = GetCurrentAppRoot();
    std::vector<Handle<GameObject>> buttons;
    for (const Handle<GameObject>& object : play->sceneManager->GetCurrentScene()->GetObjects())
        if (object->GetName()->Str() == "Button") buttons.push_back(object);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(Expression(buttons[0]), "clicks + 1 + 5");
    Player_dispose();
}

// A part of a copy on its own (pasted, or moved out) would be rebuilt as the
// whole snippet at the next open: it lets go of its link.
TEST_F(SnippetCopiesTest, APartOfACopyOnItsOwnStaysWhatItIs) {
    const struct {
        const char* name;
        std::function<void(SnippetCopiesTest&)> apart;
    } rows[] = {
        {"pasted", [](SnippetCopiesTest& t) {
             Object_copy(Id(t.Label()));
             Object_paste();
         }},
        {"moved out", [](SnippetCopiesTest& t) { ASSERT_TRUE(Object_set_parent(Id(t.Label()), 0, -1)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.apart(*this);
        ASSERT_TRUE(Scene_save(Main().c_str(), 0));
        Reopen();
        EXPECT_EQ(Named("Button").size(), 1u) << "no second button grows from the part";
        int apart = 0;
        for (const Handle<GameObject>& label : Named("Label")) apart += !label->GetParent().IsValid();
        EXPECT_EQ(apart, 1) << "the part stands on its own";
    }
}

// The link need not be the last component: a snippet written elsewhere has
// the editor's bounds (and hit region) added after it as the scene opens,
// and a file may hold it anywhere. The edit that breaks the link acts on
// the component edited, wherever the link stood before it.
TEST_F(SnippetCopiesTest, AnEditOfAComponentAfterTheLinkActsOnThatComponent) {
    const struct {
        const char* name;
        std::function<void(SnippetCopiesTest&, int32_t)> edit; // of the Clickable at that index
        std::function<bool(SnippetCopiesTest&)> shows;
    } rows[] = {
        {"its field set",
         [](SnippetCopiesTest& t, int32_t at) {
             FieldValue* values = Component_get_fields(Id(t.Button()), at);
             ASSERT_NE(values, nullptr);
             const int32_t type = FindFieldIndex(ClickableComponent::GetClassDescriptor(), FourCC("CLTP"));
             ASSERT_GE(type, 0);
             values[type].value.i = ClickableComponent::kDoubleClick;
             values[type].changed = 1;
             Component_set_fields(Id(t.Button()), at, values);
         },
         [](SnippetCopiesTest& t) {
             const Handle<ClickableComponent> clickable = t.Button()->GetComponent<ClickableComponent>();
             return clickable.IsValid() && clickable->type == ClickableComponent::kDoubleClick;
         }},
        {"it deleted", [](SnippetCopiesTest& t, int32_t at) { Component_delete(Id(t.Button()), at); },
         [](SnippetCopiesTest& t) { return !t.Button()->GetComponent<ClickableComponent>().IsValid(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        Handle<GameObject> button = Button();
        // The link first, then the Clickable, then a Tag.
        std::vector<Handle<GameComponent>>& list = button->components;
        const auto link = std::find_if(list.begin(), list.end(), [](const Handle<GameComponent>& c) {
            return c.IsValid() && c->GetTypeCode() == SnippetComponent::kTypeCode;
        });
        ASSERT_NE(link, list.end());
        std::rotate(list.begin(), link, link + 1);
        button->AddComponent<TagComponent>();
        int32_t at = -1;
        for (int32_t i = 0; i < button->GetComponentCount(); ++i)
            if (button->GetComponentAt(i)->GetTypeCode() == ClickableComponent::kTypeCode) at = i;
        ASSERT_GT(at, 0);
        const int32_t count = button->GetComponentCount();

        row.edit(*this, at);
        EXPECT_TRUE(row.shows(*this));
        EXPECT_FALSE(Linked(Button()));
        EXPECT_TRUE(Button()->GetComponent<TagComponent>().IsValid()) << "the Tag is left alone";
        Edit_Undo();
        EXPECT_TRUE(Linked(Button()));
        EXPECT_FALSE(row.shows(*this));
        EXPECT_EQ(Button()->GetComponentCount(), count);
        EXPECT_EQ(Button()->GetComponentAt(at)->GetTypeCode(), ClickableComponent::kTypeCode) << "back in its place";
    }
}

// A copy holding a copy of another snippet, which changed after the outer
// snippet was saved: the file holds the outer copy as its two snippets make
// it, so opening tells nothing and leaves nothing unsaved, however often.
TEST_F(SnippetCopiesTest, ACopyHoldingACopyOfAChangedSnippetOpensAsSaved) {
    Handle<GameObject> holder = Square("Holder", Vec2{300, 0}, 0);
    ASSERT_TRUE(Object_set_parent(Id(Button()), Id(holder), -1));
    ASSERT_TRUE(Object_save_to_snippet(Id(holder), ""));
    // Button.snip saved again from another button, with another expression.
    Handle<GameObject> other = Square("Button", Vec2{-300, 0}, 3);
    Handle<ClickableComponent> clickable = other->AddComponent<ClickableComponent>();
    Handle<SetVariableAction> set(clickable->actions->AddAction(SetVariableAction::kTypeCode));
    set->expression->Set("clicks + 2");
    ASSERT_TRUE(Object_save_to_snippet(Id(other), ""));
    Selection_set(Id(other));
    GetEditorAppRoot(false)->editor->DeleteSelection();
    ASSERT_EQ(Named("Button").size(), 1u);
    EXPECT_EQ(Expression(Button()), "clicks + 2") << "the copy in the holder follows its snippet";
    ASSERT_TRUE(Scene_save(Main().c_str(), 0));
    Alerts().clear();
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        Reopen();
        EXPECT_EQ(Expression(Button()), "clicks + 2");
        EXPECT_TRUE(Linked(Button()));
        for (const Alert& alert : Alerts()) ADD_FAILURE() << alert.message << " " << alert.detail;
        Alerts().clear();
        EXPECT_FALSE(Project_is_dirty());
        ASSERT_TRUE(Scene_save(Main().c_str(), 0));
    }
}

// Breaking a copy's top lets go of all of it: a child left linked would be
// rebuilt as a whole copy of its own.
TEST_F(SnippetCopiesTest, BreakingTheConnectionLetsGoOfTheWholeCopy) {
    Object_break_snippet_connection(Id(Button()));
    EXPECT_FALSE(Linked(Button()));
    EXPECT_FALSE(Linked(Label()));
    EXPECT_TRUE(Alerts().empty()) << "the author asked for it";
    ASSERT_TRUE(Scene_save(Main().c_str(), 0));
    Reopen();
    EXPECT_EQ(Named("Button").size(), 1u);
    EXPECT_EQ(Named("Label").size(), 1u);
}


// A snapshot recorded before the copy was moved puts only its top object
// back: the rebuild keeps that place, so the link stays and nothing is told
// (a snapshot's choice has no undo step to give a link back).
TEST_F(SnippetCopiesTest, ASnapshotPuttingBackOnlyACopysPlaceKeepsItsLink) {
    Snapshot_record(nullptr, 0, 0, false, 4);
    GameObjectInfo info{};
    Object_get_info(Id(Button()), &info);
    info.x += 120.0f;
    Object_set_info(Id(Button()), info);
    ASSERT_TRUE(Linked(Button()));
    ASSERT_TRUE(Alerts().empty());

    Snapshot_select(0);
    EXPECT_NEAR(Button()->GetWorldPosition().x, 0.0f, 0.01f);
    EXPECT_NEAR(Label()->GetWorldPosition().y, 30.0f, 0.01f);
    EXPECT_TRUE(Linked(Button())) << "only the top's place changed";
    EXPECT_TRUE(Linked(Label()));
    for (const Alert& alert : Alerts()) ADD_FAILURE() << alert.message << " | " << alert.detail;
}


// A snapshot that moves a copy's child breaks the copy's link, as any such
// edit does. Choosing a snapshot is no undo step, so the notice promises no
// Edit > Undo: it says the break stays.
TEST_F(SnippetCopiesTest, ASnapshotBreakingACopysLinkSaysTheBreakStays) {
    const Vec2 at = Label()->GetLocalPosition();
    Label()->SetLocalPosition(at + Vec2{40.0f, 0.0f});
    Snapshot_record(nullptr, 0, 0, false, 4);
    Label()->SetLocalPosition(at);
    ASSERT_TRUE(Linked(Label()));

    Snapshot_select(0);
    ASSERT_NEAR(Label()->GetWorldPosition().x, 40.0f, 0.01f);
    EXPECT_FALSE(Linked(Label()));
    EXPECT_FALSE(Linked(Button()));
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].detail.find("Edit > Undo"), std::string::npos) << Alerts()[0].detail;
    EXPECT_NE(Alerts()[0].detail.find("the connection stays broken"), std::string::npos) << Alerts()[0].detail;
}

} // namespace
} // namespace PL::test
