/*
 * Tests the editor's command layer: usage reports, id lookup, client ids, host hooks, undo with
 * unsaved-change tracking, and project saving. Commands are called as a host would call them, and
 * the results are read back from the managers on the editor root in pool 0. Starting play
 * registers a second root, which becomes the one the commands act on until it is unregistered, so
 * several tests compare answers before, during and after play. Hooks, the random function and the
 * analytics start belong to the process rather than to a root, so the fixture resets them itself.
 * Scripted draws and recorded hook calls sit in globals that a test must rewind or clear before it
 * relies on them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Random.h"
#include "engine/scene/SceneAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"
#include "engine/variables/VariableDatabase.h"
#include "services/AnalyticsManager.h"

using namespace PL;

namespace {

// Undo and redo do nothing here, because the tests look at the list's position, labels and serials
// and not at a restored state.
class NoteCheckpoint : public UndoManager::Checkpoint {
public:
    void Undo() override {}
    void Redo() override {}
};

// A fresh editor root with a current empty scene, no play root, and the
// statistics not started.
class CommandFrameTest : public ::testing::Test {
protected:
    // The service factories go in before Fresh makes the root, whose slot 15 the tests read as the
    // AnalyticsManager.
    void SetUp() override {
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        InstallEditorServiceFactories();
        AnalyticsManager::ResetProcessState();
        Fresh();
    }
    // Hooks and the random function outlive the root, so they are removed here; one left installed
    // would go on being called in the next test.
    void TearDown() override {
        StopPlay();
        SetRandomFunction(nullptr);
        Progress_set_callbacks(nullptr, nullptr, nullptr);
        Variable_set_changed_callback(nullptr);
        Scene_set_loaded_callback(nullptr);
        Edit_set_undo_changed_callback(nullptr);
        Edit_set_document_changed_callback(nullptr);
        Edit_set_objects_changed_callback(nullptr);
        Edit_set_object_created_callback(nullptr);
        AnalyticsManager::ResetProcessState();
    }

    // Play ends first, then the editor root is replaced, so project, undo list and saved state
    // start anew. Process-wide analytics state is not touched; a caller that needs it cleared
    // calls ResetProcessState too.
    void Fresh() {
        StopPlay();
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        SwitchScene();
    }
    // Decoding no bytes gives an empty scene. Setting it also empties the undo list, which the "P
    // W" row below relies on: one push, then a switch, leaves serial 0.
    void SwitchScene() {
        Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
    }
    Handle<AppRoot> StartPlay() { return GetPlayModeAppRoot(true); }
    void StopPlay() { UnregisterAppRoot(GetPlayerPool()); }
    // Goes straight to the editor root's undo manager, whichever root is current, unlike
    // PushCheckpoint, which is told the root.
    void Push(const char* label = "Edit") { root->undoManager->Push(CreateCheckpoint<NoteCheckpoint>(0, label)); }
    AnalyticsManager* Analytics() { return static_cast<AnalyticsManager*>(root->Slot(15).Get()); }

    Handle<AppRoot> root;
};

// One word per event, each followed by a space: "!" marks an event that was not queued and "=5" a
// value of 5. No events give an empty string, so a whole sequence is checked in one comparison.
std::string Describe(const std::vector<AnalyticsManager::SentEvent>& events) {
    std::string out;
    for (const auto& e : events) {
        out += e.name + (e.queued ? "" : "!");
        if (e.hasValue) out += "=" + std::to_string(e.value);
        out += " ";
    }
    return out;
}

// Runs all eight combinations of the three conditions; reports are expected in just the one where
// all hold.
TEST_F(CommandFrameTest, UsageReportsGoOutOnlyWithAManagerTheFlagAndAStart) {
    for (int present = 0; present < 2; ++present) {
        for (int statistics = 0; statistics < 2; ++statistics) {
            for (int started = 0; started < 2; ++started) {
                SCOPED_TRACE(testing::Message() << "manager " << present << " statistics " << statistics << " started "
                                                << started);
                // The start is process state and would carry over from the round before, turning a
                // "not started" case into a started one.
                AnalyticsManager::ResetProcessState();
                Fresh();
                // This handle keeps the manager alive after the slot is emptied below, so its
                // event list can still be read when the root has no manager.
                Handle<AnalyticsManager> analytics(Analytics());
                ASSERT_TRUE(analytics.IsValid());
                if (!present) root->Slot(15).Reset();
                root->project->usageStatistics = static_cast<uint8_t>(statistics);
                // Started through the local handle, so the case of a started manager that the root
                // does not hold is covered as well.
                if (started) analytics->Start("0000000001.0000000002");

                ReportEditorCommand("Queued");
                ReportEditorEventNow("Blocking");
                ReportEditorCommandValue("Valued", 5);
                ReportEditorEvent("Shell");
                Edit_Undo(); // nothing to undo, reported all the same

                const bool sends = present && statistics && started;
                EXPECT_EQ(Describe(analytics->GetSentEvents()),
                          sends ? "Queued Blocking! Valued=5 Shell Edit_Undo " : "");
            }
        }
    }
}

TEST_F(CommandFrameTest, NothingIsReportedDuringPlayAndTheFlagTakesEffectAtOnce) {
    Handle<AnalyticsManager> analytics(Analytics());
    analytics->Start("0000000001.0000000002");
    root->project->usageStatistics = 0;
    ReportEditorCommand("Off");
    root->project->usageStatistics = 1;
    ReportEditorCommand("On");
    StartPlay();
    ReportEditorCommand("Playing");
    ReportEditorEventNow("PlayingNow");
    StopPlay();
    ReportEditorCommand("Stopped");
    // Reports made while the flag was off or during play are dropped, not held back: none of them
    // turns up once reporting resumes.
    EXPECT_EQ(Describe(analytics->GetSentEvents()), "On Stopped ");
}

// An id carries the pool in its upper 32 bits and the slot in the lower 32. Each failing row
// breaks one part of the lookup, and the last row shows that a good id does resolve.
TEST_F(CommandFrameTest, IdsResolveOnlyToLiveObjectsOfTheAskedClass) {
    Handle<GameObject> object = NewObject<GameObject>(0);
    Handle<StringObject> text = StringObject::Create(0, "not an object of the scene");
    int64_t released = 0;
    {
        // The only handle ends with this block, so the id kept in released names an object that is
        // gone. Nothing is created between here and the lookups, which could otherwise take over
        // the slot.
        Handle<GameObject> gone = NewObject<GameObject>(0);
        released = gone.GetId();
    }
    const int32_t pools = ObjectTable::Instance().GetPoolCount();
    const int32_t slots = ObjectTable::Instance().GetPoolSize(0);
    struct Row {
        const char* name;
        uint64_t id;
        bool resolves;
    };
    // With two pools, for example, the out-of-range row is 0x200000001: pool 2, one past the last
    // index. The slot row leaves the upper half zero, so it stays in pool 0 and fails on the slot
    // alone.
    const Row rows[] = {
        {"none", ~uint64_t{0}, false},
        {"released object", static_cast<uint64_t>(released), false},
        {"pool out of range", (static_cast<uint64_t>(pools) << 32) | 1u, false},
        {"slot past the end", static_cast<uint64_t>(slots + 5), false},
        {"live object of another class", static_cast<uint64_t>(text.GetId()), false},
        {"live game object", static_cast<uint64_t>(object.GetId()), true},
    };
    for (const Row& row : rows) {
        Handle<GameObject> resolved = ResolveId<GameObject>(row.id);
        EXPECT_EQ(resolved.IsValid(), row.resolves) << row.name;
        if (row.resolves) {
            EXPECT_EQ(resolved.Get(), object.Get()) << row.name;
        }
    }
    // The same id resolves when asked for as a StringObject, so its row above failed because of
    // the class and not because the id was bad.
    EXPECT_TRUE(ResolveId<StringObject>(static_cast<uint64_t>(text.GetId())).IsValid());
}

int32_t g_draws[8];
int g_drawAt = 0;
// Wraps after eight draws, and g_drawAt counts them all, so a test can check how many were taken.
// Set it back to 0 to replay the script.
int32_t ScriptedDraw() { return g_draws[g_drawAt++ % 8]; }

TEST_F(CommandFrameTest, AnalyticsClientIdsHaveTwoTenDigitParts) {
    // Ten digits, a dot, ten digits and the terminator make 22; the returned length of 21 leaves
    // out the terminator.
    char id[22];
    EXPECT_EQ(MakeAnalyticsClientId(id, sizeof(id)), 21);
    EXPECT_TRUE(std::regex_match(id, std::regex("^[0-9]{10}\\.[0-9]{10}$"))) << id;

    // The largest draw is drawn again.
    const int32_t script[8] = {2147483647, 1, 2147483647, 2147483647, 2, 3, 0, 0};
    std::memcpy(g_draws, script, sizeof(script));
    g_drawAt = 0;
    SetRandomFunction(&ScriptedDraw);
    EXPECT_EQ(MakeAnalyticsClientId(id, sizeof(id)), 21);
    char expected[16];
    // With the largest value skipped, the draws that count are 1, 2 and 3. Shifted by 0, 16 and 24
    // bits they combine to 1 + 131072 + 50331648 = 50462721, padded to "0050462721".
    std::snprintf(expected, sizeof(expected), "%010lu", static_cast<unsigned long>(1u ^ (2u << 16) ^ (3u << 24)));
    EXPECT_EQ(std::string(id, 10), expected);
    // Three draws kept and three rejected. That is the count for the whole id, so its second part
    // takes nothing from the random function.
    EXPECT_EQ(g_drawAt, 6);

    // Cut to the buffer, NUL-terminated; the result is the full length.
    char small[8];
    // Filled with a non-zero byte so that the length check below passes only if the call writes
    // the terminator itself.
    std::memset(small, 'x', sizeof(small));
    g_drawAt = 0;
    EXPECT_EQ(MakeAnalyticsClientId(small, sizeof(small)), 21);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(std::string(small), std::string(expected, 7));

    char digits[11];
    g_drawAt = 0;
    // Rewound to the same script, the digit maker must give the same ten digits as the first part
    // of the id.
    EXPECT_EQ(Analytics_make_random_digits(digits, sizeof(digits)), 10);
    EXPECT_STREQ(digits, expected);
}

TEST_F(CommandFrameTest, StartingKeepsTheClientIdCutToItsBuffer) {
    EXPECT_STREQ(Analytics_get_client_id(), "");
    Analytics_start("1234567890.0987654321");
    EXPECT_STREQ(Analytics_get_client_id(), "1234567890.0987654321");
    EXPECT_TRUE(AnalyticsManager::IsStarted());
    // A second start replaces the stored id; of these 30 characters the first 21 are kept.
    Analytics_start("123456789012345678901234567890");
    EXPECT_EQ(std::strlen(Analytics_get_client_id()), 21u) << "a longer stored id does not overrun";
    EXPECT_EQ(std::strlen(Analytics()->GetStartTag()), 10u);
}

// The hook lambdas capture nothing, so they record their calls in this global list, in call order.
std::vector<std::string> g_hookCalls;

TEST_F(CommandFrameTest, ForwardersStoreTheHooksAndRaisersPassTheirArguments) {
    g_hookCalls.clear();
    // Nothing installed: every raiser is skipped.
    Progress_begin("x");
    Progress_update("x", 0.5f);
    Progress_end();
    NotifySceneLoaded();
    NotifyDocumentChanged();
    NotifyObjectsChanged();
    NotifyObjectCreated();
    EXPECT_TRUE(g_hookCalls.empty());

    // Each installed twice: only the second pointer is called.
    Progress_set_callbacks([](const char*) { g_hookCalls.push_back("first begin"); }, nullptr, nullptr);
    Progress_set_callbacks([](const char* t) { g_hookCalls.push_back(std::string("begin ") + t); },
                           [](const char* t, float f) {
                               // to_string gives six decimals, "0.250000" for 0.25; four
                               // characters keep the "0.25" expected below.
                               g_hookCalls.push_back(std::string("update ") + t + " " + std::to_string(f).substr(0, 4));
                           },
                           [] { g_hookCalls.push_back("end"); });
    Scene_set_loaded_callback([] { g_hookCalls.push_back("first loaded"); });
    Scene_set_loaded_callback([] { g_hookCalls.push_back("loaded"); });
    Edit_set_document_changed_callback([] { g_hookCalls.push_back("first document"); });
    Edit_set_document_changed_callback([] { g_hookCalls.push_back("document"); });
    Edit_set_objects_changed_callback([] { g_hookCalls.push_back("first objects"); });
    Edit_set_objects_changed_callback([] { g_hookCalls.push_back("objects"); });
    Edit_set_object_created_callback([] { g_hookCalls.push_back("first created"); });
    Edit_set_object_created_callback([] { g_hookCalls.push_back("created"); });
    Edit_set_undo_changed_callback([](const char*) { g_hookCalls.push_back("first undo"); });
    Edit_set_undo_changed_callback([](const char* label) { g_hookCalls.push_back(std::string("undo ") + label); });
    Variable_set_changed_callback([](uint64_t) { g_hookCalls.push_back("first variable"); });
    Variable_set_changed_callback([](uint64_t) { g_hookCalls.push_back("variable"); });

    Progress_begin("Exporting");
    Progress_update("Images", 0.25f);
    Progress_end();
    NotifySceneLoaded();
    NotifyDocumentChanged();
    NotifyObjectsChanged();
    NotifyObjectCreated();
    Push("Move");
    root->project->variables->SetValue("score", 3.0); // made: no call
    // Changing the existing variable from 3 to 4 does raise the hook, which accounts for the
    // single "variable" at the end of the expected list.
    root->project->variables->SetValue("score", 4.0);
    EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"begin Exporting", "update Images 0.25", "end", "loaded",
                                                     "document", "objects", "created", "undo Move", "variable"}));

    // Null removes a hook.
    g_hookCalls.clear();
    Edit_set_document_changed_callback(nullptr);
    Edit_set_undo_changed_callback(nullptr);
    NotifyDocumentChanged();
    Push("Again");
    EXPECT_TRUE(g_hookCalls.empty());
}

// Each root has its own input manager and flag, and the command answers for the current root, so
// focus given to the editor does not carry into play.
TEST_F(CommandFrameTest, GameViewFocusFollowsTheInputManager) {
    EXPECT_FALSE(Input_is_game_view_focused());
    root->inputManager->SetViewFocused(true);
    EXPECT_TRUE(Input_is_game_view_focused());
    Handle<AppRoot> play = StartPlay();
    EXPECT_FALSE(Input_is_game_view_focused()) << "the play root's own flag";
    play->inputManager->SetViewFocused(true);
    EXPECT_TRUE(Input_is_game_view_focused());
}

std::vector<std::string> Words(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST_F(CommandFrameTest, UnsavedChangesSurviveSceneSwitchesAndSettingsEdits) {
    struct Row {
        const char* steps; // P push, U undo, S mark saved, W switch scenes, M mark dirty, Play, Stop
        bool dirty;
        int32_t serial; // Edit_get_undo_serial after the steps
    };
    // Each push takes a new serial, and numbers are not reused after an undo or a scene switch. "P
    // S P U P" saves at 1, undoes 2 and pushes 3, so it is dirty although the list is as long as
    // before the undo. "P W" stays dirty with serial 0, because the switch empties the list but
    // not the unsaved state. During play the serial reads 0, while the dirty answer is still the
    // editor project's.
    const Row rows[] = {
        {"P P S W P P", true, 4},
        {"S W", false, 0},
        {"S W P U", false, 0},
        {"P W", true, 0},
        {"P S P U", false, 1},
        {"P S P U P", true, 3},
        {"M", true, 0},
        {"M S", false, 0},
        {"Play M Stop", false, 0},
        {"P S Play M", false, 0},
        {"P Play", true, 0},
        {"P Play U", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps);
        // Also ends play left running by the row before, such as "P S Play M".
        Fresh();
        for (const std::string& step : Words(row.steps)) {
            if (step == "P") Push();
            else if (step == "U") Edit_Undo();
            else if (step == "S") Project_mark_saved();
            else if (step == "W") SwitchScene();
            else if (step == "M") MarkProjectDirty();
            else if (step == "Play") StartPlay();
            else if (step == "Stop") StopPlay();
        }
        EXPECT_EQ(Project_is_dirty(), row.dirty);
        EXPECT_EQ(Edit_get_undo_serial(), row.serial);
    }
}

TEST_F(CommandFrameTest, DuringPlayTheUndoCommandsLeaveTheEditorsListAlone) {
    Push("A");
    Push("B");
    StartPlay();
    EXPECT_EQ(Edit_get_undo_serial(), 0);
    EXPECT_EQ(Edit_get_undo_name(), nullptr);
    Edit_Undo();
    Edit_Redo();
    // The index counts from 0, so 1 is still "B": neither the undo nor the redo reached the
    // editor's list.
    EXPECT_EQ(root->undoManager->GetCurrentIndex(), 1);
    PushCheckpoint(GetCurrentAppRoot(), CreateCheckpoint<NoteCheckpoint>(GetPlayerPool(), "In play"));
    EXPECT_EQ(root->undoManager->GetCheckpointCount(), 2) << "nothing is recorded in play";
    StopPlay();
    // With play over, the same calls see the editor's list again, at the position where it was
    // left.
    EXPECT_EQ(Edit_get_undo_serial(), 2);
    EXPECT_STREQ(Edit_get_undo_name(), "B");
    Edit_Undo();
    EXPECT_STREQ(Edit_get_undo_name(), "A");
    EXPECT_STREQ(Edit_get_redo_name(), "B");
}

TEST_F(CommandFrameTest, ProjectSaveWritesThroughTheContentStorageAndReports) {
    Handle<AnalyticsManager> analytics(Analytics());
    analytics->Start("0000000001.0000000002");
    TempDir dir;
    root->project->SetTitle("Saved");
    EXPECT_TRUE(Project_save((dir / "game.plp").c_str()));
    EXPECT_FALSE(ReadBytes(dir / "game.plp").empty());
    // The folder does not exist, so the save fails, yet it is reported just like the successful
    // one: the event records the command, not its outcome.
    EXPECT_FALSE(Project_save((dir / "missing/game.plp").c_str()));
    EXPECT_EQ(Describe(analytics->GetSentEvents()), "Project_save Project_save ");
}

TEST_F(CommandFrameTest, ProjectIsDirtyDoesNotMakeAnEditorRoot) {
    // The fixture's handle still refers to the old root, but none is registered for pool 0 any
    // more. Both calls below must cope with that and not register a new one.
    UnregisterAppRoot(0);
    EXPECT_FALSE(Project_is_dirty());
    Project_mark_saved();
    EXPECT_FALSE(HasAppRoot(0));
}

} // namespace
