/*
 * Tests how application roots are made, found by pool, given their services and torn down. The
 * roots live in a process-wide registry keyed by pool number: 0 for the editor, GetPlayerPool()
 * for play mode and the player. The registry holds a handle of its own, so a root goes away once
 * the test's handle is reset and its pool is unregistered. Tests that watch teardown put probe
 * objects into the root's numbered slots, and the probes report through a file-level pointer that
 * the test sets and clears.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/EventManager.h"
#include "engine/core/JobManager.h"
#include "engine/core/Log.h"
#include "engine/core/PackageStorage.h"
#include "engine/core/TimeManager.h"

using namespace PL;

namespace {

// Points at a vector on the running test's stack. While it is null, probes shut down without
// recording anything, which the slot range test relies on.
std::vector<int>* g_order = nullptr;

class SlotProbe : public Object {
public:
    explicit SlotProbe(int slot) : m_slot(slot) {}
    void Shutdown() override {
        if (g_order) g_order->push_back(m_slot);
    }

private:
    int m_slot;
};

} // namespace

TEST(AppRootTest, CurrentRootIsEditorThenPlayModeThenEditorAgain) {
    Handle<AppRoot> current = GetCurrentAppRoot();
    ASSERT_TRUE(current.IsValid());
    EXPECT_EQ(current->GetPool(), 0);
    EXPECT_EQ(current->mode, AppRoot::kModeEditor);
    EXPECT_TRUE(current == GetEditorAppRoot(false));
    EXPECT_TRUE(HasAppRoot(0));

    // Asked twice because the number has to stay the same: a second call must not open another
    // pool.
    EXPECT_EQ(GetPlayerPool(), 1);
    EXPECT_EQ(GetPlayerPool(), 1);

    Handle<AppRoot> play = GetPlayModeAppRoot(true);
    ASSERT_TRUE(play.IsValid());
    EXPECT_EQ(play->GetPool(), 1);
    EXPECT_EQ(play->mode, AppRoot::kModePlayer);
    EXPECT_TRUE(GetPlayModeAppRoot(true) == play); // no second root
    EXPECT_TRUE(GetCurrentAppRoot() == play);
    // Shared services come from the editor root.
    EXPECT_TRUE(play->saveGameManager == current->saveGameManager);
    EXPECT_FALSE(play->textDatabaseManager == current->textDatabaseManager);
    // Play mode has its own time, so pausing the editor's stage stops nothing there.
    ASSERT_TRUE(play->timeManager.IsValid());
    ASSERT_TRUE(current->timeManager.IsValid());
    EXPECT_FALSE(play->timeManager == current->timeManager);
    EXPECT_EQ(play->timeManager->GetPool(), play->GetPool());
    ASSERT_TRUE(current->contentStorage.IsValid());
    // In the editor one storage object serves both content and user data, and play mode borrows
    // that same object for both.
    EXPECT_TRUE(current->userStorage == current->contentStorage);
    EXPECT_TRUE(play->contentStorage == current->contentStorage);
    EXPECT_TRUE(play->userStorage == current->contentStorage);
    for (int slot : {11, 20}) { // job and event managers: each root its own
        ASSERT_TRUE(play->Slot(slot).IsValid()) << slot;
        ASSERT_TRUE(current->Slot(slot).IsValid()) << slot;
        EXPECT_EQ(IdPool(play->Slot(slot).GetId()), play->GetPool()) << slot;
        EXPECT_EQ(IdPool(current->Slot(slot).GetId()), 0) << slot;
    }

    // The id is taken first because it does not keep the root alive: after the reset and the
    // unregistering it can show that the object is really gone.
    int64_t playId = play.GetId();
    play.Reset();
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(playId)); // last holder gone
    EXPECT_FALSE(HasAppRoot(GetPlayerPool()));
    EXPECT_FALSE(GetAppRoot(GetPlayerPool()).IsValid());
    EXPECT_TRUE(GetCurrentAppRoot() == current);

    EXPECT_EQ(GetObjectTypeRegistrationRuns(), 1);
}

TEST(AppRootTest, UnknownPoolsGiveEmptyHandles) {
    EXPECT_FALSE(GetAppRoot(77).IsValid());
    EXPECT_FALSE(HasAppRoot(77));
    UnregisterAppRoot(77); // nothing to do
    EXPECT_FALSE(HasAppRoot(77));
}

TEST(AppRootTest, TextDatabaseManagerStartsOnDefault) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    ASSERT_TRUE(root->textDatabaseManager.IsValid());
    // The first call creates "Default" (its name is checked with the text databases).
    EXPECT_TRUE(root->GetTextDatabase().IsValid());
}

TEST(AppRootTest, ShutdownEmptiesSlotsInOrderThenDestructorFromTheTop) {
    int32_t pool = ObjectTable::Instance().CreatePool();
    std::vector<int> order;
    g_order = &order;
    {
        Handle<AppRoot> root = NewObject<AppRoot>(pool);
        EXPECT_TRUE(HasAppRoot(pool));
        // Storing a probe replaces whatever the root had put into that slot, so each slot reports
        // its own number when it is shut down.
        for (int n = 1; n <= AppRoot::kSlotCount; ++n) root->Slot(n) = NewObject<SlotProbe>(pool, n);
        root.Reset();
        UnregisterAppRoot(pool); // last holder: Shutdown, then the destructor
    }
    g_order = nullptr;
    // Shutdown empties these six slots first. The destructor then runs from 32 down and skips
    // them, so the list ends 12, 10, 9, 8, 6, 5, 2.
    std::vector<int> expected = {11, 1, 3, 4, 20, 7};
    for (int n = 32; n >= 1; --n)
        if (n != 11 && n != 1 && n != 3 && n != 4 && n != 20 && n != 7) expected.push_back(n);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(GetObjectTypeRegistrationRuns(), 1);
}

TEST(AppRootTest, PlayerRootReadsAPackageAndKeepsUserDataInFiles) {
    Handle<AppRoot> player = GetPlayerAppRoot(true);
    ASSERT_TRUE(player.IsValid());
    EXPECT_EQ(player->mode, AppRoot::kModePlayer);
    ASSERT_TRUE(player->contentStorage.IsValid());
    ASSERT_TRUE(player->userStorage.IsValid());
    EXPECT_NE(dynamic_cast<PackageStorage*>(player->contentStorage.Get()), nullptr);
    EXPECT_EQ(dynamic_cast<PackageStorage*>(player->userStorage.Get()), nullptr);
    EXPECT_NE(dynamic_cast<GenericStorage*>(player->userStorage.Get()), nullptr);
    EXPECT_EQ(player->contentStorage->GetPool(), GetPlayerPool());
    EXPECT_TRUE(player->timeManager.IsValid());
    // The local handle still holds the root here; this call takes it out of the registry, so that
    // later tests find the player pool without a root.
    UnregisterAppRoot(GetPlayerPool());
}

namespace {
std::vector<std::string>* g_logLines = nullptr;
// Uses the pointer without a null check, so g_logLines must be set before the callback is
// installed and cleared only after it is removed.
void CaptureLine(const char* text) { g_logLines->push_back(text); }
} // namespace

TEST(AppRootTest, SlotsOutsideOneToThirtyTwoAreRefusedEmpty) {
    int32_t pool = ObjectTable::Instance().CreatePool();
    Handle<AppRoot> root = NewObject<AppRoot>(pool);
    root->Slot(AppRoot::kSlotCount) = NewObject<SlotProbe>(pool, AppRoot::kSlotCount);
    std::vector<std::string> lines;
    g_logLines = &lines;
    SetLogCallbacks(&CaptureLine, &CaptureLine);
    for (int n : {0, -1, AppRoot::kSlotCount + 1, 1000}) {
        SCOPED_TRACE(n);
        lines.clear();
        HandleBase& slot = root->Slot(n);
        EXPECT_FALSE(slot.IsValid());
        EXPECT_NE(&slot, &root->Slot(AppRoot::kSlotCount));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("no slot"), std::string::npos);
    }
    // What a caller stores into a refused slot is not kept.
    root->Slot(0) = NewObject<SlotProbe>(pool, 0);
    // This is a second request for slot 0, so it has to come back empty although a probe was just
    // stored through the first.
    EXPECT_FALSE(root->Slot(0).IsValid());
    SetLogCallbacks(nullptr, nullptr);
    g_logLines = nullptr;
    EXPECT_TRUE(root->focusManager.IsValid());
    root.Reset();
    UnregisterAppRoot(pool);
}

namespace {

// Asks the registry about every root while it is being released.
class RegistryReader : public Object {
public:
    void Shutdown() override {
        for (int32_t pool : {0, GetPlayerPool(), 7}) (void)HasAppRoot(pool);
    }
};

} // namespace

// EXPECT_EXIT runs the block in a child process, so std::exit there does not end the test run.
TEST(AppRootTest, RootsLeftRegisteredAtExitShutDownCleanly) {
    // Roots still registered when the process exits are released from the
    // registry's own teardown; their shutdown must not read a torn map.
    EXPECT_EXIT(
        {
            for (int32_t pool : {0, GetPlayerPool()}) {
                Handle<AppRoot> root = pool == 0 ? GetEditorAppRoot(true) : GetPlayModeAppRoot(true);
                root->Slot(23) = NewObject<RegistryReader>(pool);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
