/*
 * Drives the undo manager through short scripts of pushes, undos, redos, clears and merges, then
 * compares the whole resulting list with a table. Checkpoints that log their calls show which
 * steps were really undone or redone, and two global hooks count the notifications. Further tests
 * cover how long the list keeps objects alive and what a scene switch does to it. Expected serials
 * count from 1, so each script needs a newly built root.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "TestCheckpoint.h"
#include "engine/core/HostHooks.h"
#include "engine/scene/UndoManager.h"

namespace PL {
namespace {

// The hooks are lambdas without captures, so what they record has to live outside the fixture.
std::vector<std::string> g_undoChanged;
int g_documentChanged = 0;

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // Steps are separated by whitespace, so a label in a script cannot contain a blank.
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

struct UndoRow {
    const char* name;
    // "P:A" push A, "P:-" push an invalid handle, "U", "R", "C" clear, "B" and
    // "E" begin and end a merge
    const char* steps;
    bool sceneAsset;   // the root has a current scene asset
    // The complete list after the script, including steps that are undone but can still be redone.
    std::vector<std::string> labels;
    // Position of the last applied step, or -1 when there is none.
    int32_t index;
    std::vector<int32_t> serials;
    // Serial of the step at the index, or 0 when the index is -1.
    int32_t currentSerial;
    // Null, not an empty string, when there is nothing to undo; the redo name follows the same
    // rule.
    const char* undoName;
    const char* redoName;
    std::vector<std::string> undoChanged;
    int documentChanged;
    std::vector<std::string> calls; // the checkpoints' own Undo and Redo
};

class UndoManagerTest : public SceneTest {
protected:
    void SetUp() override {
        // Dropping root 0 first makes the base class set up a new one, whose undo manager has an
        // empty list and starts its serials again at 1.
        UnregisterAppRoot(0);
        SceneTest::SetUp();
        undo = root->undoManager;
        g_undoChanged.clear();
        g_documentChanged = 0;
        SetUndoChangedCallback([](const char* label) { g_undoChanged.push_back(label ? label : "(null)"); });
        SetDocumentChangedHook([] { ++g_documentChanged; });
    }
    void TearDown() override {
        // The hooks are global and would otherwise go on recording after this fixture is gone.
        SetUndoChangedCallback(nullptr);
        SetDocumentChangedHook(nullptr);
    }

    Handle<UndoManager> undo;
};

TEST_F(UndoManagerTest, PushUndoRedoAndClearSequences) {
    // In the first row A, B and C get serials 1, 2 and 3. Two undos call C, then B, and move the
    // index to 0. Pushing D drops B and C, and D takes serial 4, which leaves {1, 4}. In a merge
    // each push still uses up a serial and the joined step carries the last one, so A A B B ends
    // as {2, 4}. Undoing a joined step calls every checkpoint in it but counts as one document
    // change.
    const std::vector<UndoRow> rows = {
        {"push after two undos drops the tail", "P:A P:B P:C U U P:D", true, {"A", "D"}, 1, {1, 4}, 4, "D", nullptr,
         {"A", "B", "C", "D"}, 2, {"U:C", "U:B"}},
        {"push after undoing everything drops it all", "P:A U P:B", true, {"B"}, 0, {2}, 2, "B", nullptr, {"A", "B"},
         1, {"U:A"}},
        {"serials follow the position", "P:A P:B U U R R", true, {"A", "B"}, 1, {1, 2}, 2, "B", nullptr, {"A", "B"}, 4,
         {"U:B", "U:A", "R:A", "R:B"}},
        {"one undo reads the older serial", "P:A P:B U", true, {"A", "B"}, 0, {1, 2}, 1, "A", "B", {"A", "B"}, 1,
         {"U:B"}},
        {"all undone: no undo name, first label to redo", "P:A P:B U U", true, {"A", "B"}, -1, {1, 2}, 0, nullptr,
         "A", {"A", "B"}, 2, {"U:B", "U:A"}},
        {"undo on an empty list does nothing", "U", true, {}, -1, {}, 0, nullptr, nullptr, {}, 0, {}},
        {"undo below the first does nothing", "P:A U U", true, {"A"}, -1, {1}, 0, nullptr, "A", {"A"}, 1, {"U:A"}},
        {"redo right after a push does nothing", "P:A R", true, {"A"}, 0, {1}, 1, "A", nullptr, {"A"}, 0, {}},
        {"same label twice stays two steps", "P:A P:A U", true, {"A", "A"}, 0, {1, 2}, 1, "A", "A", {"A", "A"}, 1,
         {"U:A"}},
        {"an invalid handle is not pushed", "P:A P:-", true, {"A"}, 0, {1}, 1, "A", nullptr, {"A"}, 0, {}},
        {"clear keeps the serial counter", "P:A P:B C P:C", true, {"C"}, 0, {3}, 3, "C", nullptr, {"A", "B", "C"}, 0,
         {}},
        {"clear reads serial 0", "P:A C", true, {}, -1, {}, 0, nullptr, nullptr, {"A"}, 0, {}},
        {"a merge joins the pushes of one label into one step", "B P:A P:A P:A E U R", true, {"A"}, 0, {3}, 3, "A",
         nullptr, {"A", "A", "A"}, 2, {"U:A", "U:A", "U:A", "R:A", "R:A", "R:A"}},
        {"another label in a merge starts a step of its own", "B P:A P:A P:B P:B E", true, {"A", "B"}, 1, {2, 4}, 4,
         "B", nullptr, {"A", "A", "B", "B"}, 0, {}},
        {"pushes after the merge are steps of their own", "B P:A E P:A", true, {"A", "A"}, 1, {1, 2}, 2, "A", nullptr,
         {"A", "A"}, 0, {}},
        {"an undo in a merge is never joined", "B P:A U P:A P:A E", true, {"A"}, 0, {3}, 3, "A", nullptr,
         {"A", "A", "A"}, 1, {"U:A"}},
        {"clear in a merge joins nothing to what is gone", "B P:A C P:A E", true, {"A"}, 0, {2}, 2, "A", nullptr,
         {"A", "A"}, 0, {}},
        {"no current scene asset: undo and redo do nothing", "P:A P:B U R", false, {"A", "B"}, 1, {1, 2}, 2, "B",
         nullptr, {"A", "B"}, 0, {}},
    };
    for (const UndoRow& row : rows) {
        SCOPED_TRACE(row.name);
        UnregisterAppRoot(0);
        // Called by hand so that every row starts from a new root; one fixture serves the whole
        // table.
        SetUp();
        // Without a scene asset pushes are still recorded, but undo and redo must neither move the
        // index nor call a checkpoint.
        if (!row.sceneAsset) root->sceneManager->SetScene(Handle<SceneAsset>());
        // Cleared once more after the scene change, so that only the script's own notifications
        // are counted.
        g_undoChanged.clear();
        g_documentChanged = 0;
        std::vector<std::string> calls;
        for (const std::string& step : Split(row.steps)) {
            if (step == "U") undo->Undo();
            else if (step == "R") undo->Redo();
            else if (step == "C") undo->Clear();
            else if (step == "B") undo->BeginMerge();
            else if (step == "E") undo->EndMerge();
            else if (step == "P:-") undo->Push(Handle<UndoManager::Checkpoint>());
            else undo->Push(MakeTestCheckpoint(0, step.substr(2).c_str(), &calls));
        }
        std::vector<std::string> labels;
        std::vector<int32_t> serials;
        for (int32_t i = 0; i < undo->GetCheckpointCount(); ++i) {
            labels.push_back(undo->GetCheckpoint(i)->GetLabel());
            serials.push_back(undo->GetCheckpoint(i)->GetSerial());
        }
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(undo->GetCurrentIndex(), row.index);
        EXPECT_EQ(serials, row.serials);
        EXPECT_EQ(undo->GetCurrentSerial(), row.currentSerial);
        // EXPECT_STREQ treats two nulls as equal and null as different from "", so it checks the
        // null rule as well.
        EXPECT_STREQ(undo->GetUndoName(), row.undoName);
        EXPECT_STREQ(undo->GetRedoName(), row.redoName);
        EXPECT_EQ(g_undoChanged, row.undoChanged) << "only Push raises the undo-changed hook";
        EXPECT_EQ(g_documentChanged, row.documentChanged) << "once per acting undo or redo";
        EXPECT_EQ(calls, row.calls);
    }
}

// Keeps an object alive the way a deletion checkpoint does.
class HoldingCheckpoint : public UndoManager::Checkpoint {
public:
    // Undo and Redo do nothing here, so only the handle decides how long the object lives.
    void Undo() override {}
    void Redo() override {}
    Handle<GameObject> object;
};

TEST_F(UndoManagerTest, AnObjectHeldByACheckpointLivesUntilTheCheckpointLeavesTheList) {
    Handle<HoldingCheckpoint> checkpoint = CreateCheckpoint<HoldingCheckpoint>(0, "Delete Object");
    int64_t id = 0;
    {
        Handle<GameObject> object = NewObject<GameObject>(0);
        scene->AddObject(object);
        // Only the number is kept, because another handle would itself keep the object alive.
        id = object.GetId();
        checkpoint->object = object;
        scene->RemoveObject(object);
    }
    undo->Push(checkpoint);
    // With the local handle gone the list is the checkpoint's only owner, and the checkpoint is
    // the object's.
    checkpoint.Reset();
    EXPECT_TRUE(ObjectTable::Instance().IsValidId(id)) << "held by the list";
    undo->Undo();
    EXPECT_TRUE(ObjectTable::Instance().IsValidId(id)) << "still in the redo tail";
    undo->Push(MakeTestCheckpoint(0, "Other"));
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(id)) << "dropping the redo tail released it";
}

TEST_F(UndoManagerTest, ASceneSwitchEmptiesTheListAndReadsSerialZero) {
    undo->Push(MakeTestCheckpoint(0, "A"));
    undo->Push(MakeTestCheckpoint(0, "B"));
    Handle<SceneAsset> other = NewObject<SceneAsset>(0);
    other->Decode(nullptr, 0);
    // The switch empties the list but not the counter: A and B used 1 and 2, so C gets 3.
    root->sceneManager->SetScene(other);
    EXPECT_EQ(undo->GetCheckpointCount(), 0);
    EXPECT_EQ(undo->GetCurrentSerial(), 0);
    undo->Push(MakeTestCheckpoint(0, "C"));
    EXPECT_EQ(undo->GetCurrentSerial(), 3) << "serials never repeat within one manager";
}

} // namespace
} // namespace PL
