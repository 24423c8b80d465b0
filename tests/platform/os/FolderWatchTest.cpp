// The inotify folder watch on real temporary folders, with a stepped clock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Patience.h"
#include "support/TempDir.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "platform/os/FolderWatch.h"

namespace PL {
namespace {

void Touch(const std::string& path, const std::string& text = "x") {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetBreakFunction([] {});
        Logged().clear();
        SetLogCallbacks([](const char* text) { Logged().push_back(text); },
                        [](const char* text) { Logged().push_back(text); });
        std::filesystem::create_directories(dir / "Demo/Art");
        ASSERT_TRUE(watch.Watch(dir / "Demo"));
    }
    void TearDown() override {
        SetLogCallbacks(nullptr, nullptr);
        SetBreakFunction(nullptr);
    }
    // Polls at the time; the batch when one is delivered.
    bool PollAt(double time) {
        now = time;
        batch = FolderWatch::Batch();
        return watch.Poll(&batch);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const std::string& path : batch.files) names.push_back(path.substr(root().size() + 1));
        return names;
    }
    std::string root() const { return dir / "Demo"; }

    TempDir dir;
    double now = 100.0;
    FolderWatch watch{[this] { return now; }};
    FolderWatch::Batch batch;
};

TEST_F(FolderWatchTest, FilesOfOneBatchComeOnceAfterTheLatency) {
    EXPECT_FALSE(PollAt(100.0)) << "nothing happened yet";
    Touch(root() + "/a.png");
    Touch(root() + "/a.png", "again"); // two writes: one reload
    Touch(root() + "/Art/b.txt");
    Touch(root() + "/c.tmp");
    std::filesystem::rename(root() + "/c.tmp", root() + "/c.png");
    EXPECT_FALSE(PollAt(100.0)); // the batch starts at its first event, read now
    EXPECT_FALSE(PollAt(102.99));
    ASSERT_TRUE(PollAt(103.0));
    EXPECT_TRUE(batch.rescan);
    EXPECT_FALSE(batch.overflowed);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "Art/b.txt", "c.tmp", "c.png"}));
    EXPECT_FALSE(PollAt(200.0)) << "delivered once";

    // Events after a delivery start a new batch, timed from its own first event.
    Touch(root() + "/Art/b.txt", "edited");
    EXPECT_FALSE(PollAt(300.0));
    EXPECT_FALSE(PollAt(302.5));
    ASSERT_TRUE(PollAt(303.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"Art/b.txt"});

    // A removal counts as well; a file made and removed within one batch is
    // still one path.
    std::filesystem::remove(root() + "/a.png");
    Touch(root() + "/~temp");
    std::filesystem::remove(root() + "/~temp");
    ASSERT_TRUE(PollAt(400.0) || PollAt(403.0));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "~temp"}));
}

// The watch wakes the resting main loop at the first change, once: while a
// batch gathers, further changes join it unwoken and SecondsUntilDue says
// when it falls due; once it is handed out, the next change wakes it again.
TEST_F(FolderWatchTest, TheFirstChangeWakesTheLoopAndAGatheringBatchFallsDueByTime) {
    static std::atomic<int> wakes{0};
    wakes = 0;
    SetWakeHook([] { ++wakes; });
    auto woken = [](int expected) {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (wakes.load() < expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return wakes.load() >= expected;
    };
    EXPECT_TRUE(watch.WakesTheLoop());
    EXPECT_LT(watch.SecondsUntilDue(), 0.0) << "nothing gathers";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wakes.load(), 0) << "no change, no wake";

    Touch(root() + "/a.png");
    ASSERT_TRUE(woken(1)) << "the change woke the loop";
    EXPECT_FALSE(PollAt(100.0));
    EXPECT_DOUBLE_EQ(watch.SecondsUntilDue(), FolderWatch::kLatency);
    Touch(root() + "/b.png");
    Touch(root() + "/Art/c.png");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(wakes.load(), 1) << "changes joining the batch wake nothing";
    EXPECT_FALSE(PollAt(101.0));
    EXPECT_DOUBLE_EQ(watch.SecondsUntilDue(), FolderWatch::kLatency - 1.0);
    ASSERT_TRUE(PollAt(103.0));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png", "Art/c.png"}));
    EXPECT_LT(watch.SecondsUntilDue(), 0.0);

    Touch(root() + "/d.png");
    EXPECT_TRUE(woken(2)) << "a change after the delivery wakes it again";
    // Watching another folder: a change in the old one wakes nothing.
    std::filesystem::create_directories(dir / "Other");
    ASSERT_TRUE(watch.Watch(dir / "Other"));
    Touch(root() + "/e.png");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(wakes.load(), 2);
    SetWakeHook(nullptr);
}

TEST_F(FolderWatchTest, ABurstOfFilesComesOnceEachInOrderOverManyReads) {
    // More events than one read of the queue takes, every file written
    // twice, and polls between the writes: each file is listed once, where
    // it was first seen; the next batch lists a file of the last one again.
    constexpr int kFiles = 1500;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kFiles; ++i) {
            Touch(root() + "/f" + std::to_string(i), pass ? "again" : "x");
            if (i % 500 == 499) {
                EXPECT_FALSE(PollAt(100.0));
            }
        }
    }
    ASSERT_TRUE(PollAt(103.0));
    ASSERT_EQ(batch.files.size(), size_t(kFiles));
    const std::vector<std::string> names = Names();
    for (int i = 0; i < kFiles; ++i) ASSERT_EQ(names[size_t(i)], "f" + std::to_string(i));

    Touch(root() + "/f7", "later");
    ASSERT_TRUE(PollAt(110.0) || PollAt(113.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"f7"});
}

TEST_F(FolderWatchTest, FoldersThatComeAndGoAreWatchedAndDropped) {
    // A file written inside a new folder at once, before its watch could exist,
    // and one written after the folder was seen.
    std::filesystem::create_directories(root() + "/New/Deeper");
    Touch(root() + "/New/Deeper/first.png");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    EXPECT_TRUE(batch.rescan);
    EXPECT_NE(std::find(batch.files.begin(), batch.files.end(), root() + "/New/Deeper/first.png"), batch.files.end());
    Touch(root() + "/New/Deeper/second.png");
    ASSERT_TRUE(PollAt(200.0) || PollAt(203.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"New/Deeper/second.png"});

    // A folder event alone makes a rescan due, with no file to reload.
    std::filesystem::create_directories(root() + "/Empty");
    ASSERT_TRUE(PollAt(300.0) || PollAt(303.0));
    EXPECT_TRUE(batch.rescan);
    EXPECT_TRUE(batch.files.empty());

    EXPECT_TRUE(batch.foldersGone.empty());

    // Moved out of the project: its files are no longer seen, and the batch
    // names the folder gone, as none of its files is named.
    const size_t watched = watch.GetWatchCount();
    std::filesystem::rename(root() + "/New", dir / "Outside");
    ASSERT_TRUE(PollAt(400.0) || PollAt(403.0));
    EXPECT_TRUE(batch.rescan);
    EXPECT_TRUE(batch.files.empty());
    EXPECT_EQ(batch.foldersGone, std::vector<std::string>{root() + "/New"});
    EXPECT_EQ(watch.GetWatchCount(), watched - 2);
    Touch(dir / "Outside/Deeper/third.png");
    EXPECT_FALSE(PollAt(500.0) || PollAt(503.0));

    // Moved back in: seen again.
    std::filesystem::rename(dir / "Outside", root() + "/Back");
    ASSERT_TRUE(PollAt(600.0) || PollAt(603.0));
    EXPECT_TRUE(batch.foldersGone.empty());
    Touch(root() + "/Back/Deeper/fourth.png");
    ASSERT_TRUE(PollAt(700.0) || PollAt(703.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"Back/Deeper/fourth.png"});

    // Removed: its files each, and the folders gone, deepest first.
    std::filesystem::remove_all(root() + "/Back");
    ASSERT_TRUE(PollAt(800.0) || PollAt(803.0));
    EXPECT_EQ(batch.foldersGone, (std::vector<std::string>{root() + "/Back/Deeper", root() + "/Back"}));
}

TEST_F(FolderWatchTest, WatchingAnotherFolderStopsEventsFromTheOldOne) {
    Touch(root() + "/pending.png"); // pending when the project changes
    std::filesystem::create_directories(dir / "Other");
    ASSERT_TRUE(watch.Watch(dir / "Other"));
    EXPECT_EQ(watch.GetWatchCount(), 1u);
    Touch(root() + "/old.png");
    Touch(root() + "/Art/old.png");
    EXPECT_FALSE(PollAt(100.0) || PollAt(110.0));
    Touch(dir / "Other/new.png");
    ASSERT_TRUE(PollAt(200.0) || PollAt(203.0));
    EXPECT_EQ(batch.files, std::vector<std::string>{dir / "Other/new.png"});
}

TEST_F(FolderWatchTest, ADeletedProjectFolderMakesARescanDue) {
    std::filesystem::remove_all(root());
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    EXPECT_TRUE(batch.rescan);
    EXPECT_FALSE(PollAt(200.0) || PollAt(203.0));
    EXPECT_FALSE(watch.Watch(dir / "Missing")) << "a folder that is not there cannot be watched";
}

TEST_F(FolderWatchTest, MoreFoldersThanTheLimitWarnsOnceAndWatchesWhatItCan) {
    for (const char* name : {"A", "B", "C", "D"}) std::filesystem::create_directories(root() + "/" + name);
    watch.SetWatchLimit(3);
    Logged().clear();
    ASSERT_TRUE(watch.Watch(root()));
    EXPECT_EQ(watch.GetWatchCount(), 3u);
    std::filesystem::create_directories(root() + "/E");
    PollAt(100.0);
    PollAt(103.0);
    const auto warnings = std::count_if(Logged().begin(), Logged().end(), [](const std::string& line) {
        return line.find("too many folders to watch") != std::string::npos;
    });
    EXPECT_EQ(warnings, 1);
}

TEST_F(FolderWatchTest, AnOverflowMakesARescanDue) {
    // More events than the kernel queues: each empty file written is two.
    int queued = 16384;
    if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(f, "%d", &queued) != 1) queued = 16384;
        std::fclose(f);
    }
    if (queued > 200000) GTEST_SKIP() << "the event queue is too long to fill quickly";
    std::filesystem::create_directories(dir / "Many");
    ASSERT_TRUE(watch.Watch(dir / "Many"));
    for (int i = 0; i < queued / 2 + 64; ++i) {
        const int fd = ::open((dir / ("Many/f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    EXPECT_TRUE(batch.overflowed);
    EXPECT_TRUE(batch.rescan);
}

// A folder moved in is noted file by file, a link to a file among them (or
// one that leads nowhere) as the file it stands for: the move out counted
// each as removed. A link to a folder is neither followed nor noted, so one
// leading back up makes no loop.
TEST_F(FolderWatchTest, AFolderMovedInNotesItsLinksToFilesAndFollowsNoLinkToAFolder) {
    std::filesystem::create_directories(dir / "elsewhere/Folder");
    Touch(dir / "elsewhere/pic.png");
    Touch(dir / "elsewhere/Folder/inside.png");
    std::filesystem::create_directories(dir / "Pictures/Sub");
    Touch(dir / "Pictures/plain.png");
    std::filesystem::create_symlink(dir / "elsewhere/pic.png", dir / "Pictures/linked.png");
    std::filesystem::create_symlink(dir / "elsewhere/none.png", dir / "Pictures/nowhere.png");
    std::filesystem::create_directory_symlink(dir / "elsewhere/Folder", dir / "Pictures/Folder");
    std::filesystem::create_directory_symlink("..", dir / "Pictures/Sub/up");
    const size_t watched = watch.GetWatchCount();
    std::filesystem::rename(dir / "Pictures", root() + "/Pictures");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pictures/linked.png", "Pictures/nowhere.png", "Pictures/plain.png"}));
    EXPECT_EQ(watch.GetWatchCount(), watched + 2) << "Pictures and Pictures/Sub, nothing through a link";
}

// Events past the queue's limit are lost as the system loses them: the
// batch says so, and every folder there is is watched from then on, those
// made meanwhile too; one renamed meanwhile is watched under its new name,
// one moved out of the project no longer.
TEST_F(FolderWatchTest, AfterLostEventsEveryFolderThereIsIsWatched) {
    std::filesystem::create_directories(root() + "/Old/Deeper");
    std::filesystem::create_directories(root() + "/Leaving");
    ASSERT_TRUE(watch.Watch(root()));
    EXPECT_EQ(watch.GetWatchCount(), 5u);
    watch.SetQueueLimit(16);
    for (int i = 0; i < 40; ++i) Touch(root() + "/f" + std::to_string(i));
    std::filesystem::create_directories(root() + "/Made/Deeper");
    std::filesystem::rename(root() + "/Old", root() + "/Renamed");
    std::filesystem::rename(root() + "/Leaving", dir / "Outside");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    EXPECT_TRUE(batch.overflowed);
    EXPECT_TRUE(batch.rescan);
    EXPECT_LT(batch.files.size(), 40u) << "those past the limit are lost";
    EXPECT_EQ(watch.GetWatchCount(), 6u) << "the project, Art, Renamed, Renamed/Deeper, Made and Made/Deeper";

    for (const std::string& file : {root() + "/Made/Deeper/late.png", root() + "/Renamed/Deeper/late.png",
                                    dir / "Outside/late.png", root() + "/Art/late.png"})
        Touch(file);
    ASSERT_TRUE(PollAt(200.0) || PollAt(203.0));
    EXPECT_FALSE(batch.overflowed);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Made/Deeper/late.png", "Renamed/Deeper/late.png", "Art/late.png"}));
}

// Events lost while another program has the project folder moved away (a
// sync tool swapping it, say), then back: the changes in it are heard
// afterwards, as when no events were lost.
TEST_F(FolderWatchTest, AProjectFolderAwayWhileEventsAreLostIsHeardOnceBack) {
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "events lost meanwhile" : "no events lost");
        watch.SetQueueLimit(lost ? 16 : 0);
        for (int i = 0; i < 40; ++i) Touch(root() + "/f" + std::to_string(i));
        std::filesystem::rename(root(), dir / "Away");
        ASSERT_TRUE(PollAt(now) || PollAt(now + 3.0));
        EXPECT_EQ(batch.overflowed, lost);
        std::filesystem::rename(dir / "Away", root());
        PollAt(now + 10.0) || PollAt(now + 13.0);
        watch.SetQueueLimit(0);

        Touch(root() + "/Art/late.png");
        ASSERT_TRUE(PollAt(now + 20.0) || PollAt(now + 23.0)) << "watches left: " << watch.GetWatchCount();
        EXPECT_NE(std::find(batch.files.begin(), batch.files.end(), root() + "/Art/late.png"), batch.files.end());
        now += 100.0;
    }
}

} // namespace
} // namespace PL
