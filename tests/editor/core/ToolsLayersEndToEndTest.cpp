// The Tools pane's layers tab over the real editor core: each edit is one
// "Move Layer(s)" step, and undo and redo give back the scene file's bytes.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/ToolsPane.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/UndoManager.h"
#include "CoreUiTest.h"

using namespace PL;

// Each case edits the tab through simulated mouse and keys, then compares whole scene files. The
// objects and groups hold layers 6 down to 1 without a gap, so a row that moves, or one that is
// left behind, shows up as a changed number.
class LayersEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        Scene_new();
        // Topmost first: Sun, the group Back (Tree, and the empty group
        // Back/Empty), Lamp, Floor.
        sun = Add("Sun", 6, "");
        Scene()->AddFolder("Back", 5);
        tree = Add("Tree", 4, "Back");
        Scene()->AddFolder("Back/Empty", 3);
        lamp = Add("Lamp", 2, "");
        floor = Add("Floor", 1, "");
        // Building the scene must not count as an edit: with the history emptied here, Labels()
        // holds just the steps that a test's own actions record.
        root->undoManager->Clear();
        pane = std::make_unique<ToolsPane>();
    }
    // The handles refer to objects made in the scene's pool, so they are let go together with the
    // pane. A handle member added to this class needs its reset here too.
    void ReleasePanes() override {
        pane.reset();
        sun.Reset();
        tree.Reset();
        lamp.Reset();
        floor.Reset();
    }
    Handle<PL::Scene> Scene() const { return root->sceneManager->GetCurrentScene(); }
    // Layer and path are set before the object joins the scene, so it enters at its final row. An
    // empty path puts it at the top level.
    Handle<GameObject> Add(const char* name, int32_t layer, const char* path) {
        Handle<GameObject> object = NewObject<GameObject>(Scene()->GetPool());
        object->SetName(name);
        object->layer = layer;
        object->SetLayerPath(path);
        Scene()->AddObject(object);
        return object;
    }
    // Draws the tab alone in a window of its own, without the pane's begin and update calls, so
    // the list of visible ids is emptied here before each draw. Position and size are set every
    // frame, which keeps the row rectangles the probes report in one place.
    std::function<void()> Body() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Layers", nullptr, ImGuiWindowFlags_NoSavedSettings);
            pane->visibleIds.clear();
            pane->DrawLayersTab();
            ImGui::End();
        };
    }
    std::string FileBytes() { return SceneFile(); }
    // Must match the tab's own label byte for byte, icon and three spaces included. ImGui does not
    // show what follows "##" but uses it for the item's identity, so the object id keeps two
    // objects of the same name apart.
    static std::string ObjectLabel(const Handle<GameObject>& object) {
        return std::string("\xef\x81\xa5   ") + object->GetName()->CStr() + "##_i_" + std::to_string(object.GetId());
    }
    // The icon depends on whether the group is open, so a label built before a click may no longer
    // be found after it. For leaf "Empty" in parent "Back" the path looked up is "Back/Empty",
    // while the label shows "Empty" and ends in "##Back"; a top-level group ends in a bare "##".
    std::string GroupLabel(const std::string& leaf, const std::string& parent) {
        const std::string path = parent.empty() ? leaf : parent + "/" + leaf;
        return std::string(pane->openFolders[path] ? "\xef\x81\xbc" : "\xee\x86\x85") + "  " + leaf + "##" + parent;
    }
    // A missing label fails the test but still returns a point, one outside the window, so the
    // click that follows hits no row and the run goes on.
    ImVec2 Centre(const std::string& label) {
        const UiProbeItem* item = Probe(label);
        EXPECT_NE(item, nullptr) << label;
        return item ? item->rect.GetCenter() : ImVec2(-100, -100);
    }
    // Button 1 is the right button in ImGui. The frames before the click give the probe current
    // rectangles, the one after it lets the popup appear so that its item can be found, and the
    // last two let the chosen action finish.
    void Menu(const std::string& row, const char* item) {
        Frames(2, Body());
        Click(Centre(row), Body(), 1);
        Frame(Body());
        Click(Centre(item), Body());
        Frames(2, Body());
    }
    // Tree and Back/Empty have no rows to probe until their group is open. The pane is new in each
    // SetUp, so Back starts closed and one click is enough.
    void OpenBack() {
        Frames(2, Body());
        Click(Centre(GroupLabel("Back", "")), Body());
        Frames(2, Body());
    }
    // The scene's layer folders, sorted.
    std::vector<std::string> Folders() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Scene()->GetFolderCount(); ++i) out.push_back(Scene()->GetFolderPath(i));
        std::sort(out.begin(), out.end());
        return out;
    }

    Handle<GameObject> sun, tree, lamp, floor;
    // Made anew in each SetUp, so open groups and the filter text do not carry over from one case
    // to the next.
    std::unique_ptr<ToolsPane> pane;
};

// Each row gives an edit and a check of the scene it should leave; the loop adds what holds for
// all of them. The lambdas reach the handles through this, so they see the objects of the newest
// SetUp and not those that existed when the table was built.
TEST_F(LayersEndToEnd, EachEditIsOneStepAndUndoRedoGiveBackTheFile) {
    const struct {
        const char* name;
        std::function<void()> edit;
        std::function<void()> check;
    } cases[] = {
        {"drop above a row",
         [this] {
             OpenBack();
             const UiProbeItem* row = Probe(ObjectLabel(tree));
             // A failed assert leaves just this lambda. The case then stops at the check of
             // Labels() in the loop, as no step was recorded.
             ASSERT_NE(row, nullptr);
             // One pixel below the row's top edge means "above this row". Floor leaves the bottom
             // for a place between the Back group and Tree, which makes Lamp the lowest row: its
             // layer goes from 2 to 0.
             Drag(Centre(ObjectLabel(floor)), ImVec2(row->rect.GetCenter().x, row->rect.Min.y + 1), Body());
         },
         [this] {
             EXPECT_STREQ(floor->GetLayerPath()->CStr(), "Back");
             EXPECT_EQ(lamp->layer, 0) << "the bottom row";
             EXPECT_GT(floor->layer, tree->layer) << "above Tree, inside Back";
             EXPECT_GT(tree->layer, lamp->layer);
             EXPECT_GT(sun->layer, tree->layer);
         }},
        {"new group",
         [this] {
             // Lamp is picked first although it lies below Sun, so the check can tell selection
             // order from layer order. The menu is opened on Floor, which is not selected: the
             // group still takes the two selected objects.
             root->selectionManager->Select(lamp);
             root->selectionManager->Add(sun);
             Menu(ObjectLabel(floor), "Add to New Layer Group");
         },
         [this] {
             EXPECT_STREQ(lamp->GetLayerPath()->CStr(), "New Folder");
             EXPECT_STREQ(sun->GetLayerPath()->CStr(), "New Folder");
             EXPECT_GT(lamp->layer, sun->layer) << "in selection order";
             EXPECT_GT(sun->layer, floor->layer);
             EXPECT_EQ(root->selectionManager->GetCount(), 0);
         }},
        {"rename a group",
         [this] {
             Menu(GroupLabel("Back", ""), "Rename Layer Group");
             // Ctrl+A selects the old name in the edit field, so the typed text replaces it
             // instead of being added to it. Return commits the name.
             SetCtrl(true);
             PressKey(SDL_SCANCODE_A, Body());
             SetCtrl(false);
             TypeText("Stage");
             Frame(Body());
             PressKey(SDL_SCANCODE_RETURN, Body());
         },
         [this] {
             EXPECT_STREQ(tree->GetLayerPath()->CStr(), "Stage");
             // The new name must reach the paths below the group as well: Back/Empty becomes
             // Stage/Empty.
             EXPECT_EQ(Folders(), (std::vector<std::string>{"Stage", "Stage/Empty"}));
         }},
        {"delete an empty group",
         [this] {
             OpenBack();
             Menu(GroupLabel("Empty", "Back"), "Delete Empty Group");
         },
         [this] { EXPECT_EQ(Folders(), std::vector<std::string>{"Back"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already run SetUp once, so that world is taken down before a new
        // one is built for the case.
        TearDown();
        SetUp();
        const std::string before = FileBytes();
        c.edit();
        Frames(2, Body());
        ASSERT_EQ(Labels(), std::vector<std::string>{"Move Layer(s)"});
        c.check();
        const std::string after = FileBytes();
        EXPECT_NE(after, before);
        // The second round starts from a redone state, which shows that undo and redo can be
        // repeated without the file drifting.
        for (int round = 0; round < 2; ++round) {
            Edit_Undo();
            EXPECT_EQ(FileBytes(), before) << "undo, round " << round;
            Edit_Redo();
            EXPECT_EQ(FileBytes(), after) << "redo, round " << round;
        }
        Frames(2, Body());
        EXPECT_EQ(Labels().size(), 1u) << "drawing the tab again records nothing";
    }
}

// The write-back covers only the rows shown: an edit made while a filter hides
// rows would leave hidden objects on colliding layers and drop hidden groups.
TEST_F(LayersEndToEnd, AFilteredTabChangesNothingHidden) {
    const std::string before = FileBytes();
    // Opened directly, so that the filter and not a closed group is what keeps Tree out of the
    // list.
    pane->openFolders["Back"] = 1;
    pane->filter = "oo"; // Floor alone
    Frames(2, Body());
    ASSERT_NE(Probe(ObjectLabel(floor)), nullptr);
    ASSERT_EQ(Probe(ObjectLabel(sun)), nullptr);
    root->selectionManager->Select(floor);
    // Two edits are tried on the one visible row, a menu action and a drag 40 pixels up, and
    // neither may record a step.
    Menu(ObjectLabel(floor), "Add to New Layer Group");
    const ImVec2 at = Centre(ObjectLabel(floor));
    Drag(at, ImVec2(at.x, at.y - 40), Body());
    // The tab is drawn again with every row back before the checks, so a change held over from the
    // filtered frames would show as well.
    pane->filter.clear();
    Frames(2, Body());
    EXPECT_TRUE(Labels().empty());
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(Folders(), (std::vector<std::string>{"Back", "Back/Empty"}));
    EXPECT_EQ(sun->layer, 6);
    EXPECT_EQ(floor->layer, 1);
}
