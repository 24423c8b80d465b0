// Undo touches only what its command touched: each row runs a command,
// maybe followed by a change that records no step, then undo, redo and
// undo again, against the saved bytes of every file involved (the text
// database files, the scene and the project). Undo gives the files as the
// unrecorded change alone would have left them; a command that finds
// nothing to act on records nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DataCommandTable.h"
#include "TextDBFiles.h"
#include "editor/core/ListCommands.h"
#include "editor/core/ObjectClipboardCommands.h"
#include "editor/core/TextDBCommands.h"
#include "editor/core/VariableCommands.h"
#include "engine/core/Random.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/variables/ListDatabase.h"
#include "support/TempDir.h"

namespace PL::test {
namespace {

// "French" holds "begin" of its own and no "start".
constexpr const char* kFrenchWithBegin = "### Menu\nbegin=Commencer\n### Story\nintro=Il \xC3\xA9tait une fois\n";

// New list keys come from the clock and the generator: the clock stands
// still and the generator counts from 1 in each fresh world, so a run and
// its reference make the same keys.
int32_t g_draws = 0;
int32_t CountingDraw() { return ++g_draws; }

class UndoScopeTest : public DataCommandWorld {
protected:
    void SetUp() override {
        g_draws = 0;
        SetRandomFunction(&CountingDraw);
        DataCommandWorld::SetUp();
    }
    void TearDown() override {
        loose.Reset();
        SetRandomFunction(nullptr);
        DataCommandWorld::TearDown();
    }
    // Two text databases, a scene with one object and one left out of it,
    // two project lists and a file to import.
    void Prepare() override {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
        std::ofstream(dir / "Text Database.txt") << kDefaultFile;
        std::ofstream(dir / "Text Database (French).txt") << kFrenchWithBegin;
        std::ofstream(dir / "prices.csv") << "1,2\n3\n";
        RegisterTextDatabaseFiles(dir.Path());
        Square("Hero", Vec2{0, 0});
        loose = Square("Loose", Vec2{5, 0});
        scene->RemoveObject(loose);
        ListDatabase& lists = *root->project->lists;
        for (uint64_t key : {601u, 602u}) {
            lists.AddList(key);
            lists.SetListName(key, key == 601 ? "First" : "Second");
        }
        const uint64_t keys[] = {601, 0, 602};
        const char* names[] = {nullptr, "Group", nullptr};
        lists.SetOrder(keys, names, 3);
    }

    // Every file the rows touch, written and read back.
    std::string Files() {
        std::string out;
        for (const Handle<TextDatabase>& database : root->textDatabaseManager->GetDatabases()) {
            EXPECT_TRUE(database->SaveToFile()) << database->GetName();
            std::ifstream in(dir / database->GetFileName(), std::ios::binary);
            out += std::string(database->GetName()) + ":\n" +
                   std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "\n";
        }
        return out + "scene:" + SceneBytes() + "\nproject:" + ProjectBytes();
    }

    TempDir dir;
    Handle<GameObject> loose;
};

struct UndoScopeRow {
    const char* name;
    std::function<void()> command;
    int32_t steps;                                 // the command records this many (0 or 1)
    std::function<void()> unrecorded; // after the command; may be empty
};

TEST_F(UndoScopeTest, UndoRoundTripsKeepWhatTheCommandDidNotTouch) {
    const std::vector<UndoScopeRow> rows = {
        {"a key renamed where another database holds the new name",
         [] { TextDB_rename_key("Default", "start", "begin"); }, 1, nullptr},
        {"a text database order, then a new folder",
         [] {
             const int32_t order[] = {6, 0, 1, 2, 3, 4, 5};
             const char* folders[] = {"Menu", "", "Menu", "Menu", "Menu", "Story", "Story"};
             const int32_t undo[] = {1, 2, 3, 4, 5, 6, 0};
             const char* undoFolders[] = {"", "Menu", "Menu", "Menu", "Story", "Story", "Story"};
             TextDB_update_textdatabase(undo, undoFolders, order, folders, 7);
         },
         1, [] { TextDB_add_folder("Default", "Extra"); }},
        {"a list order, then an imported list",
         [] {
             const uint64_t before[] = {601, 0, 602}, after[] = {602, 0, 601};
             const char* beforeNames[] = {"First", "Group", "Second"};
             const char* afterNames[] = {"Second", "Group", "First"};
             List_reorder(1, 0, before, beforeNames, 3, after, afterNames, 3);
         },
         1, [] { List_import("prices.csv", "Prices", 1, 0, false); }},
        {"a list that does not exist removed", [] { List_remove(999, 1, 0); }, 0, nullptr},
        {"the folder marker's key removed", [] { List_remove(0, 1, 0); }, 0, nullptr},
        {"a row of a list that does not exist removed", [] { List_remove_row(0, 999, 1, 0); }, 0,
         nullptr},
        {"a variable that does not exist removed", [] { Variable_remove(999, 1); }, 0, nullptr},
        {"an object outside the scene cut",
         [this] { Object_cut(uint64_t(loose.GetId())); }, 0, nullptr},
    };
    for (const UndoScopeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // What the unrecorded change alone leaves.
        Fresh();
        g_draws = 0;
        if (row.unrecorded) row.unrecorded();
        const std::string undone = Files();

        Fresh();
        const std::string before = Files();
        row.command();
        ASSERT_EQ(root->undoManager->GetCheckpointCount(), row.steps);
        if (row.steps == 0) {
            EXPECT_TRUE(Files() == before) << "nothing to act on changes nothing";
            Edit_Undo();
            EXPECT_TRUE(Files() == before);
            continue;
        }
        g_draws = 0; // the step drew numbers too: the new list's key must not depend on it
        if (row.unrecorded) row.unrecorded();
        const std::string done = Files();
        EXPECT_TRUE(done != undone);
        const char* steps[] = {"undo", "redo", "undo again"};
        for (int step = 0; step < 3; ++step) {
            step == 1 ? Edit_Redo() : Edit_Undo();
            const std::string now = Files();
            const std::string& want = step == 1 ? done : undone;
            // The text files first, readable; then every byte.
            EXPECT_EQ(now.substr(0, now.find("scene:")), want.substr(0, want.find("scene:"))) << steps[step];
            EXPECT_TRUE(now == want) << steps[step];
        }
    }
}

} // namespace
} // namespace PL::test
