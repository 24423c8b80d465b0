// The Snapshots pane over the real editor core: a typed name is one undo
// step, and undo and redo give back the scene file's own bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/SnapshotCommands.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/SnapshotsPane.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Object.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/UndoManager.h"
#include "CoreUiTest.h"

using namespace PL;

namespace {

// Drives the pane through simulated mouse and keyboard input, then checks the result through the
// snapshot calls, the undo labels and the scene file's content. Each test starts from a new scene
// with two recorded snapshots and an empty undo history. Input reaches the pane only while frames
// are run with Body(), so every click or typed text is paired with at least one frame before its
// effect is read. Undo and redo are called directly, and the pane has to catch up on the frames
// that follow.
class SnapshotsPaneEndToEnd : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        Scene_new();
        for (int i = 0; i < 2; ++i) {
            uint8_t* pixels = AllocBytes(uint64_t(150) * 84 * 4);
            // The fill is 60 for the first snapshot and 120 for the second, so their pictures
            // differ.
            std::memset(pixels, 60 * (i + 1), size_t(150) * 84 * 4);
            Snapshot_record(pixels, 150, 84, false, 4);
        }
        // Drops any steps left by the setup, so that Labels() lists only what a test itself does.
        root->undoManager->Clear();
        ui = std::make_unique<EditorUI>();
        ui->CreatePanes();
        pane = static_cast<SnapshotsPane*>(ui->GetPane(EditorUI::kSnapshotsPane));
        pane->RequestFocus();
        MoveMouse(5, 5);
        Frames(30, Body());
    }
    std::function<void()> Body() {
        return [this] {
            // ImGui applies these two calls to the next window begun, so they must come before
            // BeginPane on every frame.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 700));
            pane->BeginPane(view);
            pane->UpdatePane(view);
            pane->EndPane(view);
        };
    }
    void ClickAlone(const std::string& label) {
        Frames(30, Body());
        // A failed ASSERT leaves only this helper; the calling test runs on without the click.
        ASSERT_NE(Probe(label), nullptr) << label;
        Click(CentreOf(label), Body());
        Frames(2, Body());
    }

    SnapshotsPane* pane = nullptr; // the host's own: the "-" button goes through the host
};

TEST_F(SnapshotsPaneEndToEnd, ThreeTypedCharactersAreOneRenameStep) {
    const std::string oldName = Snapshot_get_name(0);
    const std::string before = SceneFile();
    ClickAlone("##snapshottxt_0");
    // One character per frame spreads the edit over three frames: a step recorded per changed
    // frame would give three labels instead of one.
    for (const char* c : {"a", "b", "c"}) {
        TypeText(c);
        Frame(Body());
    }
    ClickAlone("##snapshot_1"); // leaving the field
    EXPECT_NE(std::string(Snapshot_get_name(0)).find("abc"), std::string::npos) << Snapshot_get_name(0);
    EXPECT_EQ(Labels(), std::vector<std::string>{"Rename Snapshot"});
    const std::string after = SceneFile();
    EXPECT_NE(after, before);

    Edit_Undo();
    EXPECT_EQ(std::string(Snapshot_get_name(0)), oldName);
    EXPECT_EQ(SceneFile(), before) << "undo";
    Edit_Redo();
    EXPECT_EQ(SceneFile(), after) << "redo";
    Frames(3, Body());
    EXPECT_EQ(Labels().size(), 1u) << "drawing the pane again records nothing";
}

TEST_F(SnapshotsPaneEndToEnd, MinusDeletesTheSelectedOneAndUndoRestoresTheFile) {
    const std::string before = SceneFile();
    ClickAlone("##snapshot_0");
    ClickAlone("-");
    EXPECT_EQ(Snapshot_get_count(), 1);
    EXPECT_EQ(Labels(), std::vector<std::string>{"Delete Snapshot"});
    const std::string after = SceneFile();
    Edit_Undo();
    EXPECT_EQ(Snapshot_get_count(), 2);
    EXPECT_EQ(SceneFile(), before) << "undo";
    Edit_Redo();
    EXPECT_EQ(SceneFile(), after) << "redo";
}

TEST_F(SnapshotsPaneEndToEnd, RowsFollowUndoAndRedoSoATypedNameReachesTheSnapshotItsRowShows) {
    Snapshot_set_name(0, "A");
    Snapshot_set_name(1, "B");
    root->undoManager->Clear();
    pane->RequestFocus();
    Frames(2, Body());
    // Reads the names the pane holds, not those of the snapshots, so rows left stale by an undo
    // show up as a mismatch.
    const auto shown = [this] {
        std::vector<std::string> names;
        for (const SnapshotsPane::Row& row : pane->Rows())
            names.push_back(row.name);
        return names;
    };
    using Names = std::vector<std::string>;
    ASSERT_EQ(shown(), (Names{"A", "B"}));
    ClickAlone("##snapshot_0");
    ClickAlone("-");
    ASSERT_EQ(shown(), (Names{"B"}));
    const struct {
        void (*step)();
        Names rows;
    } steps[] = {{Edit_Undo, {"A", "B"}}, {Edit_Redo, {"B"}}, {Edit_Undo, {"A", "B"}}};
    for (const auto& step : steps) {
        step.step();
        // The pane is updated only inside Body(), so its rows are compared after frames have run.
        Frames(2, Body());
        EXPECT_EQ(shown(), step.rows);
    }

    // Row 0 shows A again: what is typed there renames A, not B.
    ClickAlone("##snapshottxt_0");
    TypeText("x");
    Frame(Body());
    ClickAlone("##snapshot_1");
    EXPECT_NE(std::string(Snapshot_get_name(0)).find('x'), std::string::npos) << Snapshot_get_name(0);
    // The name must still begin with A, as in "Ax"; finding the x alone would not show which
    // snapshot was renamed.
    EXPECT_EQ(std::string(Snapshot_get_name(0)).substr(0, 1), "A");
    EXPECT_EQ(std::string(Snapshot_get_name(1)), "B");
    EXPECT_EQ(shown()[0], Snapshot_get_name(0));
}

} // namespace
