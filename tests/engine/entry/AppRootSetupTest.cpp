/*
 * Checks which service slots the editor, player and play-mode roots fill, in what order, and what
 * a play-mode root takes over from the editor's. Creation order is read from the services'
 * object-table indices, which are expected to rise along each list. The fixture chooses a sound
 * manager without a device and installs the editor's factories before a test makes its roots.
 * Tests that make a player or play-mode root unregister it at their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor/core/Editor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/sound/SoundManager.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/Project.h"
#include "services/NetworkManager.h"

using namespace PL;

namespace {

class RootSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        InstallEditorServiceFactories();
    }
};

// Object-table index of each slot's service, in the order given.
std::vector<int32_t> Indices(AppRoot& root, const std::vector<int>& slots) {
    std::vector<int32_t> out;
    for (int s : slots) {
        // An empty slot fails the test but still yields an entry, -1, so the rest of the list is
        // compared without reading an id from an empty handle.
        EXPECT_TRUE(root.Slot(s).IsValid()) << "slot " << s;
        out.push_back(root.Slot(s).IsValid() ? IdIndex(root.Slot(s).GetId()) : -1);
    }
    return out;
}

// The comparison is strict, so two slots that hold the same service cannot both stand in one list.
// That is why slot 13 is checked against slot 12 separately.
void ExpectRising(const std::vector<int32_t>& indices) {
    for (size_t i = 1; i < indices.size(); ++i) EXPECT_LT(indices[i - 1], indices[i]) << "position " << i;
}

} // namespace

TEST_F(RootSetupTest, EditorRootCreatesItsServicesInOrder) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    EXPECT_EQ(editor->mode, AppRoot::kModeEditor);
    // Common part, then the editor's own list (slot 12 comes first).
    ExpectRising(Indices(*editor, {12, 2, 6, 19, 1, 4, 5, 8, 10, 11, 16, 18, 20, 22, 28, 30, 3, 7, 21, 24, 14, 25, 26, 27,
                                   29, 31, 15}));
    EXPECT_EQ(editor->Slot(12).GetId(), editor->Slot(13).GetId());
    // Slots 9, 17 and 32 belong to the player's list below, and 23 is filled in play mode.
    for (int s : {9, 17, 23, 32}) EXPECT_FALSE(editor->Slot(s).IsValid()) << s;
    EXPECT_NE(dynamic_cast<NetworkManager*>(editor->Slot(22).Get()), nullptr);
}

TEST_F(RootSetupTest, PlayerRootCreatesItsServicesInOrder) {
    Handle<AppRoot> player = GetPlayerAppRoot(true);
    EXPECT_EQ(player->mode, AppRoot::kModePlayer);
    ExpectRising(Indices(*player, {2, 6, 19, 1, 4, 5, 8, 10, 11, 16, 18, 20, 22, 28, 30, 17, 9, 29, 32}));
    for (int s : {3, 7, 14, 15, 21, 23, 24, 25, 26, 27, 31}) EXPECT_FALSE(player->Slot(s).IsValid()) << s;
    // Takes the root out of the registry so it does not stay behind for the next test.
    UnregisterAppRoot(player->GetPool());
}

TEST_F(RootSetupTest, PlayModeRootSharesAndCopiesTheEditors) {
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    // Unusual values: if the play root shows them later, it got them from the editor.
    editor->device->SetWindowSize({1111.0f, 666.0f});
    editor->assetDatabase->SetBaseFolder("/tmp/project/");
    // AddTimeScale's result leads to a clock id, by which the play root's own time manager is
    // asked for the same clock further down.
    const uint64_t slow = editor->project->GetTimeScale(editor->project->AddTimeScale("Slow", 0.25f)).clockId;
    const uint64_t fast = editor->project->GetTimeScale(editor->project->AddTimeScale("Fast", 3.0f)).clockId;
    editor->cameraManager->SetPosition({77.0f, 88.0f});
    editor->cameraManager->SetZoom(4.0f);

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    EXPECT_EQ(play->mode, AppRoot::kModePlayer);
    // A second request must return the existing root. The unchanged pool size shows that no
    // further objects stay behind in its pool.
    EXPECT_EQ(GetPlayModeAppRoot(true).GetId(), play.GetId());
    const int32_t poolSize = ObjectTable::Instance().GetPoolSize(play->GetPool());
    GetPlayModeAppRoot(true);
    EXPECT_EQ(ObjectTable::Instance().GetPoolSize(play->GetPool()), poolSize);

    // Shared with the editor root.
    for (int s : {5, 18, 22, 30}) EXPECT_EQ(play->Slot(s).GetId(), editor->Slot(s).GetId()) << s;
    EXPECT_EQ(play->Slot(12).GetId(), editor->Slot(12).GetId());
    // The editor's one service for slots 12 and 13 fills both slots here as well.
    EXPECT_EQ(play->Slot(13).GetId(), editor->Slot(12).GetId());
    // Its own, created in order.
    ExpectRising(Indices(*play, {2, 17, 6, 19, 4, 10, 1, 9, 8, 11, 16, 20, 29, 28, 3, 32, 23}));
    for (int s : {1, 4, 6, 11, 16, 20}) EXPECT_NE(play->Slot(s).GetId(), editor->Slot(s).GetId()) << s;
    for (int s : {7, 14, 15, 21, 24, 25, 26, 27, 31}) EXPECT_FALSE(play->Slot(s).IsValid()) << s;

    EXPECT_EQ(play->device->GetWindowSize().x, 1111.0f);
    EXPECT_EQ(play->device->GetWindowSize().y, 666.0f);
    // The asset database is the play root's own object but has the editor's as its parent, and
    // reports the same base folder.
    EXPECT_EQ(play->assetDatabase->GetParent().GetId(), editor->assetDatabase.GetId());
    EXPECT_EQ(play->assetDatabase->GetBaseFolder(), "/tmp/project/");
    ASSERT_NE(play->timeManager->FindClock(slow), nullptr);
    EXPECT_EQ(play->timeManager->FindClock(slow)->scale, 0.25f);
    ASSERT_NE(play->timeManager->FindClock(fast), nullptr);
    EXPECT_EQ(play->timeManager->FindClock(fast)->scale, 3.0f);
    // Making the play root has put the editor's camera back from zoom 4 and {77, 88} to zoom 1 and
    // the screen centre.
    EXPECT_EQ(editor->cameraManager->GetZoom(), 1.0f);
    EXPECT_EQ(editor->cameraManager->GetPosition().x, editor->device->GetScreenCenter().x);
    ASSERT_TRUE(play->Slot(23).IsValid());
    // The static cast relies on slot 23 holding a DebugManager; the assertion above only rules out
    // an empty slot.
    EXPECT_EQ(static_cast<DebugManager*>(play->Slot(23).Get())->editor.GetId(), editor->Slot(7).GetId());

    // Releasing the play root leaves the shared services in the editor root.
    const int64_t camera = editor->cameraManager.GetId();
    const int64_t render = editor->renderContext.GetId();
    UnregisterAppRoot(play->GetPool());
    play.Reset();
    EXPECT_FALSE(HasAppRoot(GetPlayerPool()));
    EXPECT_EQ(editor->cameraManager.GetId(), camera);
    EXPECT_TRUE(editor->cameraManager.IsValid());
    EXPECT_EQ(editor->renderContext.GetId(), render);
    EXPECT_TRUE(editor->renderContext.IsValid());
}
