// The menu bar: its tag rules, Play and Stop, the Undo and Redo titles, the
// text-database submenu, the confirmation before save data goes, and the
// Ctrl shortcuts, on the editor client over the fake desktop.
#include <gtest/gtest.h>
#include <SDL2/SDL_keyboard.h>
#include <sys/stat.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/ModalDialog.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/AppRoot.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/TagComponent.h"
#include "engine/text/SaveGameManager.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/AppDelegate.h"
#include "platform/shell/EditorClient_Linux.h"
#include "platform/shell/MainMenu_Linux.h"
#include "platform/shell/Window.h"
#include "support/TempDir.h"
#include "FakeDesktop.h"
#include "TestPaths.h"

namespace PL {
namespace {

// Binary mode keeps bytes exactly as stored, which matters for the lone zero byte the save data
// test expects. A file that can't be opened gives an empty string, and that matches neither of
// that test's expected contents.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The client, menu, delegate and editor UI are process-wide objects, while the temporary folder
// and the fake desktop belong to one test. SetUp therefore points the client at the new fake each
// time, and TearDown has to take down what would otherwise carry over into the next test.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::PrepareFakeDesktop(fake, dir / "config/plotloom/", dir / "data/plotloom/");
        ::mkdir((dir / "Game").c_str(), 0700);
        // The platform is set before Init so that the client starts on the fake desktop, whose
        // folders were prepared just above.
        client.SetPlatform(&fake);
        ASSERT_TRUE(client.Init(nullptr, nullptr));
        // This single frame draws the menu bar and the panes. The last test in the file reads
        // their positions without running a frame of its own.
        client.Frame();
    }
    void TearDown() override {
        // Only the save data test turns the probe on. Turning it off here also covers the case
        // where a failed ASSERT leaves that test early.
        UiProbe::Enable(false);
        // The shell shuts down while both app roots are still registered; only then are the
        // player's root and root 0 removed, and the delegate is reset last.
        AppDelegate::Shared().WillTerminate();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        AppDelegate::Shared().Reset();
    }
    // The result is a reference, so a title that isn't found still has to yield an entry. The
    // failure is recorded with EXPECT, since ASSERT can't be used in a function that returns a
    // value, and the empty entry is static so that it outlives the call.
    const MenuEntry& Item(const char* menu, const char* title) {
        const MenuEntry* entry = MainMenu_Linux::Shared().Find(menu, title);
        EXPECT_NE(entry, nullptr) << menu << "/" << title;
        static const MenuEntry none = {"", "", nullptr, 0, nullptr};
        return entry ? *entry : none;
    }
    bool Enabled(const char* menu, const char* title) { return menu_.IsEnabled(Item(menu, title)); }
    // A project folder with a scene that play can save.
    void OpenProject() {
        const std::string folder = dir / "Game";
        // The project file is written first, so that the folder already holds Game.plp when the
        // client opens it.
        ASSERT_TRUE(Project_save((folder + "/Game.plp").c_str()));
        client.OpenProjectFolder(folder);
        client.Frame();
    }

    // Declared before the fake, so it is destroyed after it: the folder exists for as long as the
    // fake that was given paths inside it.
    TempDir dir;
    PlatformLayer_Fake fake;
    EditorClient_Linux& client = EditorClient_Linux::Get();
    MainMenu_Linux& menu_ = MainMenu_Linux::Shared();
};

// Each row gives the two play flags, then the expected answer for tags 1 to 4 and for other tags.
// Tag 1 needs a stopped game, tag 3 a running one, and tag 4 one that is running and paused. Tag 2
// is off in all four states, and other tags are on in all four.
TEST(MainMenuTags, EnablingByTagAndPlayState) {
    const struct {
        bool playing, paused;
        bool tag1, tag2, tag3, tag4, other;
    } rows[] = {
        {false, false, true, false, false, false, true},
        {false, true, true, false, false, false, true}, // a pause left over from no game
        {true, false, false, false, true, false, true},
        {true, true, false, false, true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.playing ? "playing" : "stopped") + (row.paused ? ", paused" : ""));
        EXPECT_EQ(MainMenu_Linux::ValidateTag(1, row.playing, row.paused), row.tag1);
        EXPECT_EQ(MainMenu_Linux::ValidateTag(2, row.playing, row.paused), row.tag2);
        EXPECT_EQ(MainMenu_Linux::ValidateTag(3, row.playing, row.paused), row.tag3);
        EXPECT_EQ(MainMenu_Linux::ValidateTag(4, row.playing, row.paused), row.tag4);
        // Tag 0 is what the layout test below expects of items with no rule of their own; 7 is a
        // number without a rule. Both must stay enabled whatever the play state, so they share a
        // column.
        EXPECT_EQ(MainMenu_Linux::ValidateTag(0, row.playing, row.paused), row.other);
        EXPECT_EQ(MainMenu_Linux::ValidateTag(7, row.playing, row.paused), row.other);
    }
}

TEST(MainMenuTags, TheLayoutsTags) {
    // Play is tag 1, Pause and Stop tag 3, Advance tag 4, and the document
    // commands wait for Stop (tag 1); every item has a selector.
    const std::map<std::string, int32_t> tags = {
        {"Run/Play", 1},           {"Run/Pause", 3},       {"Run/Stop", 3},           {"Run/Advance", 4},
        {"File/New Project...", 1}, {"File/Open Project...", 1}, {"File/New Scene", 1}, {"File/Open Scene...", 1},
        {"File/Save Scene", 1},    {"File/Save Scene As...", 1}, {"File/Export...", 1}, {"File/Export for Web...", 1},
    };
    for (const MenuEntry& entry : MainMenu_Linux::Entries()) {
        // Entries may have no title. They are skipped before the name is built, because a null
        // pointer can't be appended to a string.
        if (!entry.title) continue;
        const std::string name = std::string(entry.menu) + "/" + entry.title;
        SCOPED_TRACE(name);
        EXPECT_NE(entry.selector, nullptr);
        const auto it = tags.find(name);
        // An item absent from the map must carry tag 0. Giving a tag to another item, or adding a
        // tagged one, fails here until the map lists it too.
        EXPECT_EQ(entry.tag, it == tags.end() ? 0 : it->second);
    }
}

// Goes through stopped, playing, paused and stopped again, checking the items in each state. Pause
// and Stop share tag 3 and so come on together when play starts, while Advance waits for the pause
// as well.
TEST_F(MainMenuTest, PlayAndStopSwapTheirItemsAndStopWaitsForTheNextFrame) {
    OpenProject();
    EXPECT_TRUE(Enabled("Run", "Play"));
    EXPECT_FALSE(Enabled("Run", "Stop"));
    EXPECT_FALSE(Enabled("Run", "Pause"));
    EXPECT_TRUE(Enabled("File", "Save Scene"));
    ASSERT_TRUE(menu_.Choose(Item("Run", "Play")));
    ASSERT_TRUE(Player_is_running());
    EXPECT_TRUE(EditorUI::Get().playing);
    EXPECT_FALSE(Enabled("Run", "Play"));
    EXPECT_TRUE(Enabled("Run", "Stop"));
    EXPECT_TRUE(Enabled("Run", "Pause")) << "the tag rule, not the Play item's switch, decides";
    EXPECT_FALSE(Enabled("Run", "Advance"));
    EXPECT_FALSE(Enabled("File", "Save Scene")) << "it would save the play scene";
    // Choose checks the enabled state itself, so a disabled item is refused even when it is chosen
    // directly.
    EXPECT_FALSE(menu_.Choose(Item("Run", "Play")));
    ASSERT_TRUE(menu_.Choose(Item("Run", "Pause")));
    // Playing and paused are now both true, which is the last row of the tag table, so tag 4 comes
    // on.
    EXPECT_TRUE(Enabled("Run", "Advance"));
    ASSERT_TRUE(menu_.Choose(Item("Run", "Stop")));
    // The checks on either side of the frame pin the delay: a stop made at once would fail this
    // one, and a request that got lost would fail the one after the frame.
    EXPECT_TRUE(Player_is_running()) << "Stop runs on the next key frame";
    client.Frame();
    EXPECT_FALSE(Player_is_running());
    EXPECT_FALSE(EditorUI::Get().playing);
    EXPECT_TRUE(Enabled("Run", "Play"));
    EXPECT_FALSE(Enabled("Run", "Stop"));
}

TEST_F(MainMenuTest, StopPlayModeOnlyWhilePlaying) {
    OpenProject();
    // Nothing is playing yet, so this call must leave no request behind. If it did, the frame
    // after Play would carry it out and end the new game. The second call, made during play, shows
    // that a stop does take effect one frame later.
    Window::Shared().StopPlayMode();
    ASSERT_TRUE(menu_.Choose(Item("Run", "Play")));
    client.Frame();
    ASSERT_TRUE(Player_is_running()) << "no stop was left pending";
    Window::Shared().StopPlayMode();
    client.Frame();
    EXPECT_FALSE(Player_is_running());
}

TEST_F(MainMenuTest, UndoAndRedoTitlesFollowTheSteps) {
    // Through the host's undo-titles callback, as a new step arrives.
    EditorUI::Get().OnCheckpointAdded("Add Image");
    // A new step names Undo and leaves nothing to redo, so Redo keeps its bare title and is off.
    EXPECT_EQ(menu_.TitleOf(Item("Edit", "Undo")), "Undo Add Image");
    EXPECT_TRUE(Enabled("Edit", "Undo"));
    EXPECT_EQ(menu_.TitleOf(Item("Edit", "Redo")), "Redo");
    EXPECT_FALSE(Enabled("Edit", "Redo"));
    EXPECT_FALSE(menu_.Choose(Item("Edit", "Redo"))) << "no action";
    // The first argument names the undo step and the second the redo step. A null name means there
    // is no such step: the title loses its suffix and the item is disabled.
    menu_.UpdateUndoRedo(nullptr, "Add Image");
    EXPECT_EQ(menu_.TitleOf(Item("Edit", "Undo")), "Undo");
    EXPECT_FALSE(Enabled("Edit", "Undo"));
    EXPECT_EQ(menu_.TitleOf(Item("Edit", "Redo")), "Redo Add Image");
    EXPECT_TRUE(Enabled("Edit", "Redo"));
}

TEST_F(MainMenuTest, UndoTitlesShowTheEditorsListAfterStopAndASceneSwitchAndPlayChangesNone) {
    OpenProject();
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<GameObject> object = NewObject<GameObject>(0);
    root->sceneManager->GetCurrentScene()->AddObject(object);
    // The Object menu items act on the selection, so the new object has to be selected before they
    // are chosen.
    root->selectionManager->Select(object);
    // Two steps and one undo leave a step on each side: Add Tag can be undone and Add Clickable
    // redone. A stray undo or redo during play would therefore change at least one title.
    ASSERT_TRUE(menu_.Choose(Item("Object", "Add Tag")));
    ASSERT_TRUE(menu_.Choose(Item("Object", "Add Clickable")));
    ASSERT_TRUE(menu_.Choose(Item("Edit", "Undo")));
    // Joins both titles and their enabled states into one string, with "(off)" after a disabled
    // item, so that one comparison covers all four facts.
    const auto titles = [&] {
        return menu_.TitleOf(Item("Edit", "Undo")) + (Enabled("Edit", "Undo") ? "" : " (off)") + " / " +
               menu_.TitleOf(Item("Edit", "Redo")) + (Enabled("Edit", "Redo") ? "" : " (off)");
    };
    EXPECT_EQ(titles(), "Undo Add Tag / Redo Add Clickable");

    ASSERT_TRUE(menu_.Choose(Item("Run", "Play")));
    client.Frame();
    ASSERT_TRUE(Player_is_running());
    // Ctrl+Z, the item chosen anyway, and a step of the game's own root.
    EXPECT_FALSE(menu_.HandleShortcut(SDL_SCANCODE_Z, false));
    EXPECT_FALSE(menu_.HandleShortcut(SDL_SCANCODE_Z, true));
    // This calls the editor directly and so passes by the menu's enabled check that stopped the
    // shortcuts. Undo must do nothing during play on this route as well.
    EditorUI::Get().MenuUndo();
    EditorUI::Get().OnCheckpointAdded("Game Step");
    // During play the items are switched off but keep the editor's step names, and "Game Step"
    // must not appear among them.
    EXPECT_EQ(titles(), "Undo Add Tag (off) / Redo Add Clickable (off)");

    ASSERT_TRUE(menu_.Choose(Item("Run", "Stop")));
    client.Frame();
    ASSERT_FALSE(Player_is_running());
    EXPECT_EQ(titles(), "Undo Add Tag / Redo Add Clickable");
    // Adding the tag is the step next in line to be undone, so the component would be gone if any
    // of the attempts during play had worked.
    EXPECT_TRUE(object->GetComponent<TagComponent>().IsValid()) << "play undid nothing";

    // A new scene empties the list without a step.
    Scene_new();
    // No new step arrives to bring new titles with it, so they are read only after a frame has
    // run.
    client.Frame();
    EXPECT_EQ(titles(), "Undo (off) / Redo (off)");
}

TEST_F(MainMenuTest, TextDatabaseSubmenuListsTheDatabasesAndChecksTheActiveOne) {
    // The menu title comes from the file name: the part in parentheses, as in "French", or
    // "Default" when there is none.
    TextDB_register_file("Text Database.txt");
    TextDB_register_file("Text Database (French).txt");
    EditorUI::Get().activeTextDatabase = "French";
    // The active database was set by writing the field directly, so the menu has to be told to
    // rebuild its list and check marks.
    menu_.TextDBMenuChanged();
    const auto& items = menu_.GetTextDBItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Default");
    EXPECT_EQ(items[0].tag, 0);
    EXPECT_FALSE(items[0].checked);
    EXPECT_EQ(items[1].title, "French");
    EXPECT_EQ(items[1].tag, 1);
    EXPECT_TRUE(items[1].checked);
    // Choosing the first makes it active and the menu follows.
    menu_.TextDBItem(0);
    EXPECT_EQ(EditorUI::Get().activeTextDatabase, "Default");
    EXPECT_TRUE(menu_.GetTextDBItems()[0].checked);
    EXPECT_FALSE(menu_.GetTextDBItems()[1].checked);
    // The valid tags are 0 and 1 here, so 7 has no item and the active database must stay as it
    // was.
    menu_.TextDBItem(7); // an older menu's item: ignored
    EXPECT_EQ(EditorUI::Get().activeTextDatabase, "Default");
}

TEST_F(MainMenuTest, DeleteSaveDataAsksFirstAndDeletesOnlyOnDelete) {
    OpenProject();
    Handle<SaveGameManager> saves = GetEditorAppRoot(false)->saveGameManager;
    ASSERT_TRUE(saves.IsValid());
    const std::string slot = saves->SlotFileName(0)->CStr();
    { std::ofstream(slot, std::ios::binary) << "a saved game"; }
    // The probe records where widgets are drawn, which is how the test finds the rectangle of a
    // button to click.
    UiProbe::Enable(true);
    // Cancel goes first because its check needs the saved text intact, and the Delete round
    // overwrites it.
    for (const char* button : {"Cancel", "Delete"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(menu_.Choose(Item("File", "Delete Save Data...")));
        const ModalDialog* alert = EditorUI::Get().GetModalDialog();
        ASSERT_TRUE(alert->open);
        EXPECT_EQ(alert->GetMessage(), "Really delete save game data for this project?");
        EXPECT_EQ(alert->GetButtons(), (std::vector<std::string>{"Delete", "Cancel"}));
        // Clearing drops the rectangles of earlier frames, so the one found below belongs to the
        // alert as it is now drawn. The frames after it give the dialog time to be laid out before
        // its button is looked up.
        UiProbe::Clear();
        client.Frame();
        client.Frame();
        const UiProbeItem* item = UiProbe::Find(std::string("Alert/") + button);
        ASSERT_NE(item, nullptr);
        ImGuiIO& io = ImGui::GetIO();
        // ImGui reads the mouse once a frame, and a button acts on release after a press over it.
        // Moving, pressing and releasing therefore each need their own frame.
        io.MousePos = item->rect.GetCenter();
        client.Frame();
        io.MouseDown[0] = true;
        client.Frame();
        io.MouseDown[0] = false;
        client.Frame();
        EXPECT_FALSE(alert->open);
        // Delete leaves the file in place with a single zero byte. The expected string is built
        // with a length, because a literal would end at that byte and compare as empty.
        EXPECT_EQ(ReadAll(slot), std::string(button) == "Cancel" ? "a saved game" : std::string(1, '\0'));
    }
}

// Recorders replace the document callbacks, so a shortcut is judged by what it would have started.
// No game is running, so the tag 1 items are enabled.
TEST_F(MainMenuTest, CtrlShortcutsRunTheirEnabledItems) {
    std::vector<std::string> log;
    EditorUI& ui = EditorUI::Get();
    ui.callbacks.newProject = [&] { log.push_back("new project"); };
    ui.callbacks.openProject = [&] { log.push_back("open project"); };
    ui.callbacks.newScene = [&] { log.push_back("new scene"); return true; };
    ui.callbacks.openScene = [&](const char*) { log.push_back("open scene"); return true; };
    ui.callbacks.saveScene = [&] { log.push_back("save"); };
    ui.callbacks.saveSceneAs = [&] { log.push_back("save as"); };
    ui.callbacks.exportPackage = [&](int32_t target) { log.push_back("export " + std::to_string(target)); };
    const struct {
        int32_t key;
        bool shift;
        const char* ran;
    } rows[] = {
        {SDL_SCANCODE_N, true, "new project"}, {SDL_SCANCODE_O, true, "open project"}, {SDL_SCANCODE_N, false, "new scene"},
        {SDL_SCANCODE_O, false, "open scene"},  {SDL_SCANCODE_S, false, "save"},         {SDL_SCANCODE_S, true, "save as"},
        {SDL_SCANCODE_E, false, "export 0"},    {SDL_SCANCODE_J, false, nullptr},        {SDL_SCANCODE_E, true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(SDL_GetScancodeName(SDL_Scancode(row.key))) + (row.shift ? " with Shift" : ""));
        log.clear();
        // A row without a name expects no match: J and Shift+E must be refused and leave the log
        // empty. The whole log is compared, so a shortcut that ran two commands would fail too.
        EXPECT_EQ(menu_.HandleShortcut(row.key, row.shift), row.ran != nullptr);
        EXPECT_EQ(log, row.ran ? std::vector<std::string>{row.ran} : std::vector<std::string>{});
    }
    // The grid and ruler items carry their check marks.
    EXPECT_TRUE(menu_.HandleShortcut(SDL_SCANCODE_APOSTROPHE, false));
    EXPECT_TRUE(menu_.IsChecked(Item("View", "Show Grid")));
    EXPECT_TRUE(menu_.HandleShortcut(SDL_SCANCODE_R, false));
    EXPECT_TRUE(menu_.IsChecked(Item("View", "Show Rulers")));
    // The same key again clears the mark, so the item is a toggle: the first press turned the grid
    // on and this one turns it off.
    EXPECT_TRUE(menu_.HandleShortcut(SDL_SCANCODE_APOSTROPHE, false));
    EXPECT_FALSE(menu_.IsChecked(Item("View", "Show Grid")));
    // Ctrl+Q asks to quit.
    EXPECT_TRUE(menu_.HandleShortcut(SDL_SCANCODE_Q, false));
    EXPECT_TRUE(AppDelegate::Shared().HasTerminated());
}

TEST_F(MainMenuTest, SelectionItemsRunOnEverySelectedObject) {
    OpenProject();
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());
    std::vector<Handle<GameObject>> objects;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(NewObject<GameObject>(0));
        scene->AddObject(objects.back());
    }
    // Select starts the selection and Add extends it. The middle object stays out, to show that
    // the commands reach the selected objects and not the whole scene.
    root->selectionManager->Select(objects[0]);
    root->selectionManager->Add(objects[2]);
    ASSERT_TRUE(menu_.Choose(Item("Edit", "Flip Horizontal")));
    // Flipping negates the horizontal scale, so the default 1 becomes -1 on the two selected
    // objects.
    EXPECT_EQ(objects[0]->GetLocalScale().x, -1.0f);
    EXPECT_EQ(objects[1]->GetLocalScale().x, 1.0f) << "not selected";
    EXPECT_EQ(objects[2]->GetLocalScale().x, -1.0f);
    ASSERT_TRUE(menu_.Choose(Item("Object", "Add Tag")));
    EXPECT_EQ(EditorUI::Get().undoTitle, std::string("Add Tag"));
    EXPECT_EQ(menu_.TitleOf(Item("Edit", "Undo")), "Undo Add Tag");
    ASSERT_TRUE(menu_.Choose(Item("Object", "Add Animation")));
    EXPECT_TRUE(objects[0]->GetComponent<AnimationComponent>().IsValid());
    EXPECT_FALSE(objects[1]->GetComponent<AnimationComponent>().IsValid());
    EXPECT_TRUE(objects[2]->GetComponent<AnimationComponent>().IsValid());
    EXPECT_EQ(menu_.TitleOf(Item("Edit", "Undo")), "Undo Add Animation");
}

TEST_F(MainMenuTest, EditShortcutsCopyCutPasteAndDuplicateTheSelection) {
    OpenProject();
    Handle<AppRoot> root = GetEditorAppRoot(false);
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    ASSERT_TRUE(scene.IsValid());
    // Counts the scene's objects whose saved flag is set. The checks below compare with the count
    // taken once A and B are in, so whatever else the scene holds doesn't matter.
    const auto saved = [&] {
        int n = 0;
        for (const auto& object : scene->GetObjects()) n += object->saved != 0;
        return n;
    };
    Handle<GameObject> a = NewObject<GameObject>(0), b = NewObject<GameObject>(0);
    a->SetName("A");
    b->SetName("B");
    scene->AddObject(a);
    scene->AddObject(b);
    const int before = saved();
    root->selectionManager->Select(a);
    root->selectionManager->Add(b);
    ASSERT_TRUE(menu_.HandleShortcut(SDL_SCANCODE_D, false));
    EXPECT_EQ(saved(), before + 2);
    EXPECT_EQ(menu_.TitleOf(Item("Edit", "Undo")), "Undo Duplicate");
    ASSERT_TRUE(menu_.HandleShortcut(SDL_SCANCODE_X, false)); // the two copies
    EXPECT_EQ(saved(), before);
    // The cut took the count back to its start, and pasting brings both objects back, giving two
    // more than before again.
    ASSERT_TRUE(menu_.HandleShortcut(SDL_SCANCODE_V, false));
    EXPECT_EQ(saved(), before + 2);
    EXPECT_EQ(menu_.TitleOf(Item("Edit", "Undo")), "Undo Paste");
    // Narrowing the selection to one object tells the copies apart: the paste must add one, for
    // before + 3. Had the earlier cut stayed on the clipboard, it would add two.
    root->selectionManager->Select(a);
    ASSERT_TRUE(menu_.HandleShortcut(SDL_SCANCODE_C, false));
    ASSERT_TRUE(menu_.Choose(Item("Edit", "Paste")));
    EXPECT_EQ(saved(), before + 3);
}

TEST_F(MainMenuTest, TheBarSitsAboveThePanesFromTheFirstFrame) {
    // This is the name ImGui itself gives the window of its main menu bar. No frame is run here,
    // so the bar must come from the one in SetUp.
    const ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->Active);
    EXPECT_GT(bar->Size.y, 0.0f);
    // Screen y grows downwards, so the pane's top must be at or below the bar's bottom edge.
    EXPECT_GE(EditorUI::Get().GetStagePane()->y, bar->Pos.y + bar->Size.y);
}

} // namespace
} // namespace PL
