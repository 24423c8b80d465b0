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
#include <functional>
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


// A link put in place of another at once, as `ln -sfn` does.
void PointLink(const std::filesystem::path& link, const std::filesystem::path& to) {
    const std::filesystem::path fresh = link.string() + ".new";
    std::filesystem::create_symlink(to, fresh);
    std::filesystem::rename(fresh, link);
}

// Held files reached through links: a link to a file outside the folder,
// a file in a linked folder, a link to another file of the folder, and a
// chain of links leaving it by a relative path. Whatever happens to the
// file each leads to names the held file in a batch, as a change of the
// file itself does; so does a link on its way pointed elsewhere, after
// which the way is followed to the new file and no longer to the old one.
// A held file reached through no link adds no watch, and a linked folder's
// tree is not watched.
TEST_F(FolderWatchTest, HeldFilesReachedThroughLinksAreNamedWhenWhatTheyLeadToChanges) {
    const std::filesystem::path away = dir / "elsewhere";
    std::filesystem::create_directories(away / "folder");
    std::filesystem::create_directories(away / "folder2");
    for (int i = 0; i < 30; ++i) std::filesystem::create_directories(away / "folder" / ("sub" + std::to_string(i)));
    for (const std::filesystem::path& file : {away / "out.png", away / "out2.png", away / "folder/in.png",
                                              away / "folder2/in.png", away / "end.png", away / "end2.png"})
        Touch(file);
    Touch(root() + "/Art/own.png");
    Touch(root() + "/Art/other.png");
    Touch(root() + "/plain.png");
    std::filesystem::create_symlink(away / "out.png", root() + "/out.png");
    std::filesystem::create_directory_symlink(away / "folder", root() + "/Linked");
    std::filesystem::create_symlink("Art/own.png", root() + "/alias.png");
    std::filesystem::create_symlink("end.png", away / "hop.png");
    std::filesystem::create_symlink("../elsewhere/hop.png", root() + "/chain.png");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0)); // the links and files made
    now = 200.0;
    const std::vector<std::string> held = {"out.png", "Linked/in.png", "alias.png", "chain.png"};
    std::vector<std::string> files;
    for (const std::string& name : held) files.push_back(root() + "/" + name);
    files.push_back(root() + "/plain.png");
    watch.FollowHeldFiles(files);
    EXPECT_GT(watch.GetFollowWatchCount(), 0u);
    EXPECT_LT(watch.GetFollowWatchCount(), 20u) << "the things on the ways, not the linked folder's tree";

    // Each held file named, and the folder's own files its own watch hears
    // of; nothing else: not the plain file, nor a linked folder's others.
    const auto named = [&](const char* step, std::vector<std::string> expected) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(PollAt(now) || PollAt(now + FolderWatch::kLatency));
        std::vector<std::string> names = Names();
        expected.insert(expected.end(), held.begin(), held.end());
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        now += 100.0;
    };
    const std::vector<std::filesystem::path> targets = {away / "out.png", away / "folder/in.png",
                                                        root() + "/Art/own.png", away / "end.png"};
    const struct {
        const char* how;
        std::function<void(const std::filesystem::path&)> change;
        std::vector<std::string> heardInTheFolder; // of Art/own.png
    } changes[] = {
        {"written over", [](const std::filesystem::path& target) { Touch(target, "written over"); }, {"Art/own.png"}},
        {"replaced by a rename",
         [](const std::filesystem::path& target) {
             Touch(target.string() + ".tmp", "replaced");
             std::filesystem::rename(target.string() + ".tmp", target);
         },
         {"Art/own.png.tmp", "Art/own.png"}},
        {"removed", [](const std::filesystem::path& target) { std::filesystem::remove(target); }, {"Art/own.png"}},
        {"put back", [](const std::filesystem::path& target) { Touch(target, "back"); }, {"Art/own.png"}},
        {"written over once put back", [](const std::filesystem::path& target) { Touch(target, "again"); },
         {"Art/own.png"}},
    };
    for (const auto& change : changes) {
        for (const std::filesystem::path& target : targets) change.change(target);
        named(change.how, change.heardInTheFolder);
    }

    Touch(dir / "elsewhere/folder/sub3/deep.png");
    Touch(dir / "elsewhere/unheld.png");
    EXPECT_FALSE(PollAt(now) || PollAt(now + FolderWatch::kLatency)) << "nothing held changed";

    PointLink(root() + "/out.png", away / "out2.png");
    PointLink(root() + "/Linked", away / "folder2");
    PointLink(root() + "/alias.png", "Art/other.png");
    PointLink(away / "hop.png", "end2.png");
    named("each pointed elsewhere", {"out.png.new", "Linked.new", "Linked", "alias.png.new"});
    for (const std::filesystem::path& target : targets) Touch(target, "old");
    ASSERT_TRUE(PollAt(now) || PollAt(now + FolderWatch::kLatency));
    EXPECT_EQ(Names(), std::vector<std::string>{"Art/own.png"}) << "the old files lead nowhere held";
    now += 100.0;
    for (const std::filesystem::path& target :
         {away / "out2.png", away / "folder2/in.png", std::filesystem::path(root() + "/Art/other.png"),
          away / "end2.png"})
        Touch(target, "new");
    named("the new files written over", {"Art/other.png"});

    // A loop on the way is followed no further, and the link that ends it
    // is heard.
    PointLink(away / "hop.png", "loop.png");
    std::filesystem::create_symlink("hop.png", away / "loop.png");
    ASSERT_TRUE(PollAt(now) || PollAt(now + FolderWatch::kLatency));
    EXPECT_EQ(Names(), std::vector<std::string>{"chain.png"});
    now += 100.0;
    PointLink(away / "loop.png", "end.png");
    ASSERT_TRUE(PollAt(now) || PollAt(now + FolderWatch::kLatency));
    EXPECT_EQ(Names(), std::vector<std::string>{"chain.png"});
    now += 100.0;
    Touch(away / "end.png", "the loop's end");
    ASSERT_TRUE(PollAt(now) || PollAt(now + FolderWatch::kLatency));
    EXPECT_EQ(Names(), std::vector<std::string>{"chain.png"});
    now += 100.0;

    // No longer held: followed no longer.
    watch.FollowHeldFiles({root() + "/plain.png"});
    EXPECT_EQ(watch.GetFollowWatchCount(), 0u);
    for (const std::filesystem::path& target : {away / "out2.png", away / "folder2/in.png", away / "end.png"})
        Touch(target, "unheld");
    EXPECT_FALSE(PollAt(now) || PollAt(now + FolderWatch::kLatency));
}


// A held file another program turns into a link is followed from then on;
// after events of the ways are lost, every way is traced again, so a link
// pointed elsewhere meanwhile, unheard, leads the watches to its new file;
// and a folder on the ways moved away and back names the files through it
// each time, which are followed again once it is back.
TEST_F(FolderWatchTest, WaysAreTracedAgainWhenAHeldFileBecomesALinkAndAfterLostEvents) {
    const std::filesystem::path away = dir / "elsewhere";
    std::filesystem::create_directories(away);
    for (const char* name : {"x.png", "y.png", "z.png"}) Touch(away / name);
    Touch(root() + "/plain.png");
    std::filesystem::create_symlink("y.png", away / "hop.png");
    std::filesystem::create_symlink(away / "hop.png", root() + "/chain.png");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    watch.FollowHeldFiles({root() + "/chain.png", root() + "/plain.png"});
    const size_t chainOnly = watch.GetFollowWatchCount();

    PointLink(root() + "/plain.png", away / "x.png");
    ASSERT_TRUE(PollAt(200.0) || PollAt(203.0));
    EXPECT_GT(watch.GetFollowWatchCount(), chainOnly) << "the new link's way";
    Touch(away / "x.png", "changed");
    ASSERT_TRUE(PollAt(300.0) || PollAt(303.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"plain.png"});

    watch.SetQueueLimit(4);
    // Alike events in a row are one: a write and a change of mode in turn
    // are ten events.
    for (int i = 0; i < 5; ++i) {
        Touch(away / "x.png", "again " + std::to_string(i));
        std::filesystem::permissions(away / "x.png", i % 2 ? std::filesystem::perms(0644) : std::filesystem::perms(0600));
    }
    PointLink(away / "hop.png", "z.png");
    ASSERT_TRUE(PollAt(400.0) || PollAt(403.0));
    EXPECT_TRUE(batch.overflowed);
    EXPECT_NE(std::find(batch.files.begin(), batch.files.end(), root() + "/chain.png"), batch.files.end())
        << "its way changed, though its event was lost";
    watch.SetQueueLimit(0);
    Touch(away / "z.png", "changed");
    ASSERT_TRUE(PollAt(500.0) || PollAt(503.0));
    EXPECT_FALSE(batch.overflowed);
    EXPECT_EQ(Names(), std::vector<std::string>{"chain.png"});
    Touch(away / "y.png", "changed");
    EXPECT_FALSE(PollAt(600.0) || PollAt(603.0)) << "the old file leads nowhere held";

    // The folder both ways pass through moved away and back.
    std::filesystem::rename(away, dir / "moved");
    ASSERT_TRUE(PollAt(700.0) || PollAt(703.0));
    EXPECT_EQ(Names(), (std::vector<std::string>{"chain.png", "plain.png"}));
    std::filesystem::rename(dir / "moved", away);
    ASSERT_TRUE(PollAt(800.0) || PollAt(803.0));
    EXPECT_EQ(Names(), (std::vector<std::string>{"chain.png", "plain.png"}));
    Touch(away / "z.png", "changed once back");
    ASSERT_TRUE(PollAt(900.0) || PollAt(903.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"chain.png"});
}


// A change on the way to a held file wakes the resting main loop, as one in
// the folder does.
TEST_F(FolderWatchTest, AChangeOnAHeldFilesWayWakesTheRestingLoop) {
    static std::atomic<int> wakes{0};
    Touch(dir / "target.png");
    std::filesystem::create_symlink(dir / "target.png", root() + "/linked.png");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    watch.FollowHeldFiles({root() + "/linked.png"});
    wakes = 0;
    SetWakeHook([] { ++wakes; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wakes.load(), 0) << "no change, no wake";
    Touch(dir / "target.png", "changed");
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (wakes.load() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(wakes.load(), 1);
    SetWakeHook(nullptr);
    ASSERT_TRUE(PollAt(200.0) || PollAt(203.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"linked.png"});
}

// A held picture that is a link to a file not there (yet) is heard as that
// file comes; other programs' files coming and going in that folder (a busy
// /tmp, a downloads folder) concern nothing held, and wake nothing: each wake
// has the resting editor draw frames.
TEST_F(FolderWatchTest, OtherFilesInTheFolderOfALinksMissingTargetWakeNothing) {
    static std::atomic<int> wakes{0};
    const std::filesystem::path away = dir / "busy";
    std::filesystem::create_directories(away);
    std::filesystem::create_symlink(away / "gone.png", root() + "/linked.png");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    watch.FollowHeldFiles({root() + "/linked.png"});
    ASSERT_FALSE(PollAt(200.0));
    wakes = 0;
    SetWakeHook([] { ++wakes; });
    // Each file made, then the loop's look after its wake, as the resting
    // editor makes it.
    for (int i = 0; i < 10; ++i) {
        Touch(away / ("other" + std::to_string(i) + ".txt"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (wakes.load() <= i && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(PollAt(300.0 + i * 10) || PollAt(303.0 + i * 10));
    }
    EXPECT_EQ(wakes.load(), 0) << "woken by files nothing holds";
    // The one it leads to is heard all the same.
    Touch(away / "gone.png");
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (wakes.load() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SetWakeHook(nullptr);
    ASSERT_TRUE(PollAt(500.0) || PollAt(503.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"linked.png"});
}

// However many other files come into the folder of a link's missing target
// (a download of hundreds of parts), none counts against the queue of the
// ways' events (a small limit stands in for the system's): the target
// coming among them is heard with nothing lost, and so are its removal and
// its coming back.
TEST_F(FolderWatchTest, AFloodOfOtherFilesBesideALinksMissingTargetLosesNothingOfIt) {
    const std::filesystem::path away = dir / "busy";
    std::filesystem::create_directories(away);
    std::filesystem::create_symlink(away / "gone.png", root() + "/linked.png");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    watch.FollowHeldFiles({root() + "/linked.png"});
    watch.SetQueueLimit(16);
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
    } steps[] = {
        {"comes", [](const std::filesystem::path& target) { Touch(target); }},
        {"removed", [](const std::filesystem::path& target) { std::filesystem::remove(target); }},
        {"put back", [](const std::filesystem::path& target) { Touch(target, "back"); }},
    };
    now = 200.0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string parts = away / (std::string(step.what) + "-part");
        for (int i = 0; i < 200; ++i) Touch(parts + std::to_string(i));
        step.change(away / "gone.png");
        for (int i = 200; i < 400; ++i) Touch(parts + std::to_string(i));
        ASSERT_TRUE(PollAt(now) || PollAt(now + FolderWatch::kLatency));
        EXPECT_FALSE(batch.overflowed);
        EXPECT_EQ(Names(), std::vector<std::string>{"linked.png"});
        now += 100.0;
    }
}

// While the loop reads nothing (an export running), the events of the ways
// to held files are kept as the system would queue them: past its usual
// queue length the rest are lost, and the batch says so. Heard as before
// afterwards.
TEST_F(FolderWatchTest, EventsOfTheWaysLeftUnreadPastTheSystemsQueueLengthAreLost) {
    const std::filesystem::path target = dir / "target.png";
    Touch(target);
    std::filesystem::create_symlink(target, root() + "/linked.png");
    ASSERT_TRUE(PollAt(100.0) || PollAt(103.0));
    watch.FollowHeldFiles({root() + "/linked.png"});
    // A write and a change of mode in turn, none like the one before it:
    // 18,000 events, more than the 16,384 of the system's usual queue.
    for (int i = 0; i < 9000; ++i) {
        Touch(target, std::to_string(i));
        std::filesystem::permissions(target, i % 2 ? std::filesystem::perms(0644) : std::filesystem::perms(0600));
    }
    ASSERT_TRUE(PollAt(200.0) || PollAt(203.0));
    EXPECT_TRUE(batch.overflowed);
    EXPECT_EQ(Names(), std::vector<std::string>{"linked.png"});

    Touch(target, "once read");
    ASSERT_TRUE(PollAt(300.0) || PollAt(303.0));
    EXPECT_FALSE(batch.overflowed);
    EXPECT_EQ(Names(), std::vector<std::string>{"linked.png"});
}

// The ways' thread while another program writes the linked target without
// a pause: the folder watched again, the held files followed anew and the
// watch stopped, each many times, mid-read; every event the thread kept
// meanwhile goes with its watch, and the last watch hears the target.
TEST_F(FolderWatchTest, WatchingAgainAndStoppingWhileTheWaysThreadReadsLosesAndLeaksNothing) {
    const std::filesystem::path target = dir / "target.png";
    Touch(target);
    std::filesystem::create_symlink(target, root() + "/linked.png");
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; writing.load(); ++i) Touch(target, std::to_string(i));
    });
    for (int round = 0; round < 200; ++round) {
        // Expected, not asserted: the writer is stopped and joined below.
        if (round % 3 == 0 && !watch.Watch(root())) {
            ADD_FAILURE() << "watched again";
            break;
        }
        watch.FollowHeldFiles({root() + "/linked.png"});
        PollAt(100.0 + round * 10);
        PollAt(103.0 + round * 10);
        if (round % 7 == 6) watch.Stop();
    }
    writing = false;
    writer.join();
    ASSERT_TRUE(watch.Watch(root()));
    watch.FollowHeldFiles({root() + "/linked.png"});
    EXPECT_FALSE(PollAt(5000.0) || PollAt(5003.0)) << "nothing kept from an earlier watch";
    Touch(target, "last");
    ASSERT_TRUE(PollAt(6000.0) || PollAt(6003.0));
    EXPECT_EQ(Names(), std::vector<std::string>{"linked.png"});
}

} // namespace
} // namespace PL
