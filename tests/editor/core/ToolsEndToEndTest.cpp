// The Tools pane's objects tab over the real editor core: renames and drops
// are one undo step each, and undo and redo bring the scene back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ToolsPane.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/text/TextTestSupport.h"
#include "engine/variables/VariableDatabase.h"
#include "support/ArchiveDump.h"
#include "CoreUiTest.h"

using namespace PL;

namespace {

class ToolsEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        Scene_new();
        hero = Add("Hero", Vec2{100, 50}, 1);
        hero->SetLocalScale(Vec2{2.0f, 2.0f});
        a = Add("A", Vec2{110, 50}, 2, hero);
        b = Add("B", Vec2{120, 50}, 3, hero);
        loose = Add("Loose", Vec2{-40, 30}, 4);
        loose->SetWorldRotation(30.0f);
        root->undoManager->Clear();
        ui = std::make_unique<EditorUI>();
    }
    void ReleasePanes() override {
        hero.Reset();
        a.Reset();
        b.Reset();
        loose.Reset();
    }
    Handle<GameObject> Add(const char* name, Vec2 at, int32_t layer,
                           const Handle<GameObject>& parent = Handle<GameObject>()) {
        Handle<GameObject> object = NewObject<GameObject>(Scene()->GetPool());
        object->SetName(name);
        if (parent.IsValid()) {
            object->parent = parent;
            object->parentId = parent->uniqueId;
            parent->InsertChild(object, -1);
        }
        object->SetWorldPosition(at);
        Scene()->AddObject(object);
        object->layer = layer;
        return object;
    }
    Handle<PL::Scene> Scene() const { return root->sceneManager->GetCurrentScene(); }
    Handle<Archive> Bytes() const { return Scene()->Write(false); }
    static uint64_t Id(const Handle<GameObject>& object) { return uint64_t(object.GetId()); }
    std::function<void()> Body() {
        return [this] {
            // The pane places itself on first use only: made tall from then on.
            ImGui::SetWindowPos("Tools", ImVec2(0, 0));
            ImGui::SetWindowSize("Tools", ImVec2(400, 700));
            pane.BeginPane(view);
            pane.UpdatePane(view);
            pane.EndPane(view);
        };
    }
    ImVec2 RowOf(const Handle<GameObject>& object) {
        const UiProbeItem* item = Probe(std::string(object->GetName()->CStr()) + "##_i_" + std::to_string(Id(object)));
        EXPECT_NE(item, nullptr) << object->GetName()->CStr();
        return item ? ImVec2(item->rect.Min.x + 20.0f, item->rect.GetCenter().y) : ImVec2(-1, -1);
    }
    ImVec2 BelowTheRows() const {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("tools_child_region") != std::string::npos)
                return ImVec2(w->InnerRect.GetCenter().x, w->InnerRect.Max.y - 10.0f);
        return ImVec2(-1, -1);
    }
    // Undo and redo twice over, each ending where it should.
    void ExpectRoundTrips(const Handle<Archive>& before, const Handle<Archive>& after) {
        for (int round = 0; round < 2; ++round) {
            Edit_Undo();
            EXPECT_EQ(ArchiveDifference(*before, *Bytes()), "") << "undo, round " << round;
            Edit_Redo();
            EXPECT_EQ(ArchiveDifference(*after, *Bytes()), "") << "redo, round " << round;
        }
    }

    Handle<GameObject> hero, a, b, loose;
    ToolsPane pane;
};

TEST_F(ToolsEndToEnd, ANewNameIsOneChangeNameStepAndTheSameNameNone) {
    Frames(3, Body());
    const Handle<Archive> before = Bytes();
    for (const char* typed : {"", "Lamp"}) {
        MoveMouse(RowOf(loose));
        Frames(25, Body());
        DoubleClick(Body());
        Frame(Body());
        if (*typed) TypeText(typed);
        Frame(Body());
        PressKey(SDL_SCANCODE_RETURN, Body());
        Frames(2, Body());
    }
    EXPECT_EQ(Labels(), std::vector<std::string>{"Change Name"});
    EXPECT_STREQ(loose->GetName()->CStr(), "Lamp");
    ExpectRoundTrips(before, Bytes());
    Edit_Undo();
    EXPECT_STREQ(loose->GetName()->CStr(), "Loose");
}

TEST_F(ToolsEndToEnd, DropsReparentInOneStepEachAndUndoRestoresTheScene) {
    Frames(3, Body());
    // Hero is open: its children are rows.
    const UiProbeItem* node = Probe("##_tNode_" + std::to_string(Id(hero)));
    ASSERT_NE(node, nullptr);
    Click(ImVec2(node->rect.Min.x + 8.0f, node->rect.GetCenter().y), Body());
    Frames(2, Body());
    ASSERT_EQ(pane.visibleIds.size(), 4u);

    // Loose onto B: a child of B, and its world place kept under the scaled parent.
    const Handle<Archive> before = Bytes();
    const Vec2 world = loose->GetWorldPosition();
    Drag(RowOf(loose), RowOf(b), Body());
    Frames(2, Body());
    EXPECT_EQ(loose->GetParent().Get(), b.Get());
    EXPECT_EQ(Labels().size(), 1u);
    EXPECT_NEAR(loose->GetWorldPosition().x, world.x, 1e-3);
    EXPECT_NEAR(loose->GetWorldPosition().y, world.y, 1e-3);
    ExpectRoundTrips(before, Bytes());

    // A below the rows: back to the top level.
    root->undoManager->Clear();
    Frames(2, Body());
    const Handle<Archive> nested = Bytes();
    Drag(RowOf(a), BelowTheRows(), Body());
    Frames(2, Body());
    EXPECT_FALSE(a->GetParent().IsValid());
    EXPECT_EQ(Labels().size(), 1u);
    ExpectRoundTrips(nested, Bytes());
}

// A text box whose tag names an object variable of the Hero: the stage
// shows the variable's value from the frame after the drop that puts the
// box under the Hero (directly, or by dropping its parent there), 0 again
// after the undo takes it out of the Hero's reach, and the value after the
// redo.
TEST_F(ToolsEndToEnd, AVariableTagReadsTheVariablesOfTheBoxsAncestorsAfterADropUndoAndRedo) {
    const struct {
        const char* what;
        bool underLoose; // the box is Loose's child and Loose is dropped
    } cases[] = {{"the box dropped on the Hero", false}, {"the box's parent dropped on the Hero", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Handle<FontAsset> font = PLTest::LoadFont(*root->assetDatabase, "DejaVuSans.ttf", PLTest::DejaVuSansPath());
        ASSERT_TRUE(font->IsLoaded());
        hero->GetVariables()->SetValue("OV", 1.0);
        Handle<GameObject> sign = Add("Sign", Vec2{0, 0}, 5, c.underLoose ? loose : Handle<GameObject>());
        Handle<TextComponent> box = sign->AddComponent<TextComponent>();
        box->SetFont(font);
        box->SetSize(20);
        box->SetBoxSize(400, 100);
        box->SetText("O=<var=OV>");
        root->undoManager->Clear();
        auto stage = [&] {
            Scene()->Update();
            return PLTest::StreamText(box->codes);
        };
        EXPECT_EQ(stage(), "O=0");
        Frames(3, Body());
        Drag(RowOf(c.underLoose ? loose : sign), RowOf(hero), Body());
        Frames(2, Body());
        ASSERT_TRUE(sign->IsDescendantOf(hero));
        EXPECT_EQ(Labels().size(), 1u);
        EXPECT_EQ(stage(), "O=1") << "dropped";
        Edit_Undo();
        EXPECT_EQ(stage(), "O=0") << "undone";
        Edit_Redo();
        EXPECT_EQ(stage(), "O=1") << "redone";
        hero->GetVariables()->SetValue("OV", 3.0);
        EXPECT_EQ(stage(), "O=3") << "a later value";
        root->undoManager->Clear();
        Scene()->RemoveObject(sign);
    }
}

} // namespace
