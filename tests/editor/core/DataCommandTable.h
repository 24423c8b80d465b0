#pragma once
// One table over the data commands (variables, lists, text databases,
// action sequences): each family's test file brings its own rows and its
// own fixture data, and runs them through the same checks.
// - Round trips: do, save; undo, save; redo, save; undo, save. Each undo
//   gives the bytes before the command, the redo those after; the command
//   pushes exactly one checkpoint with its label.
// - The same rows in a play root: the data changes, the editor's undo list
//   and serial stay as they were and the project stays clean.
// - Usage events and unsaved marks.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "StageWorld.h"
#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "engine/core/Archive.h"
#include "engine/core/StorageInterface.h"

namespace PL::test {

struct DataCommandRow {
    std::string name;
    std::function<void()> command;
    std::string label;                 // of the one checkpoint pushed
    std::function<std::string()> save; // the bytes holding the row's data
};

struct DataEventRow {
    std::string name;
    std::function<void()> command;
    std::vector<std::string> events; // sent by the command, in order
};

struct DataDirtyRow {
    std::string name;
    std::function<void()> command;
    bool dirty;
};

class DataCommandWorld : public StageWorld {
protected:
    // The data the rows act on, made in the current root (the editor's, or
    // the play root's for the play table) under fixed ids.
    virtual void Prepare() {}

    // The current root's scene file and project file.
    static std::string SceneBytes() { return Bytes(CurrentRoot()->sceneManager->GetCurrentScene()->Write(false)); }
    static std::string Bytes(const Handle<Archive>& archive) {
        uint64_t length = 0;
        uint8_t* bytes = archive->Write(&length);
        std::string out(reinterpret_cast<const char*>(bytes), size_t(length));
        FreeStorageBuffer(bytes);
        return out;
    }
    static std::string ProjectBytes() {
        // One file per process: ctest runs the table's tests side by side.
        const std::string path =
            ::testing::TempDir() + "data_commands_project_" + std::to_string(getpid()) + ".plp";
        std::remove(path.c_str());
        const bool saved =
            CurrentRoot()->project->Save(path.c_str(), GetEditorAppRoot(false)->assetDatabase->GetStorage());
        EXPECT_TRUE(saved);
        std::ifstream in(path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::remove(path.c_str());
        return bytes;
    }

    void Fresh() {
        TearDown();
        SetUp();
        Prepare();
        root->undoManager->Clear();
        Project_mark_saved();
    }

    void ExpectRoundTrips(const std::vector<DataCommandRow>& rows) {
        for (const DataCommandRow& row : rows) {
            SCOPED_TRACE(row.name);
            Fresh();
            const std::string before = row.save();
            row.command();
            ASSERT_EQ(root->undoManager->GetCheckpointCount(), 1);
            EXPECT_STREQ(UndoName(), row.label.c_str());
            const std::string after = row.save();
            EXPECT_TRUE(after != before) << "the command changed nothing saved";
            const char* steps[] = {"undo", "redo", "undo again"};
            for (int step = 0; step < 3; ++step) {
                step == 1 ? Edit_Redo() : Edit_Undo();
                EXPECT_TRUE(row.save() == (step == 1 ? after : before)) << steps[step];
            }
        }
    }

    void ExpectRoundTripsInPlay(const std::vector<DataCommandRow>& rows) {
        for (const DataCommandRow& row : rows) {
            SCOPED_TRACE(row.name + " in play");
            Fresh();
            const int32_t steps = root->undoManager->GetCheckpointCount();
            const int32_t serial = root->undoManager->GetCurrentSerial();
            Handle<AppRoot> play = GetPlayModeAppRoot(true);
            NewScene(play);
            Prepare();
            const std::string before = row.save();
            row.command();
            EXPECT_TRUE(row.save() != before) << "the running game's data changes";
            UnregisterAppRoot(GetPlayerPool());
            scene = root->sceneManager->GetCurrentScene();
            EXPECT_EQ(root->undoManager->GetCheckpointCount(), steps);
            EXPECT_EQ(root->undoManager->GetCurrentSerial(), serial);
            EXPECT_FALSE(Project_is_dirty());
        }
    }

    void ExpectUsageEvents(const std::vector<DataEventRow>& rows) {
        for (const DataEventRow& row : rows) {
            SCOPED_TRACE(row.name);
            Fresh();
            const size_t sent = Events().size();
            row.command();
            const std::vector<std::string> all = Events();
            EXPECT_EQ(std::vector<std::string>(all.begin() + std::ptrdiff_t(sent), all.end()), row.events);
        }
    }

    void ExpectDirtyMarks(const std::vector<DataDirtyRow>& rows) {
        for (const DataDirtyRow& row : rows) {
            SCOPED_TRACE(row.name);
            Fresh();
            ASSERT_FALSE(Project_is_dirty());
            row.command();
            EXPECT_EQ(Project_is_dirty(), row.dirty);
        }
    }
};

} // namespace PL::test
