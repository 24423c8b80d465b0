#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/AllocationTrigger.h"
#include "support/Immutable.h"
#include "support/Patience.h"
#include "support/TempDir.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/Log.h"
#include "platform/os/PlatformLayer.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/os/PlatformLayer_SDL.h"

namespace PL {
namespace {

// Sets an environment variable for one scope; null unsets it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) ::setenv(m_name, m_old.c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

std::vector<std::string> g_log;
void Capture(const char* text) { g_log.emplace_back(text); }

TEST(OpenWebPage, OnlyHttpAddressesReachTheOpenerAsOneArgument) {
    g_log.clear();
    SetLogCallbacks(&Capture, &Capture);
    const struct {
        const char* address;
        bool opens;
    } rows[] = {
        {"https://example.test/page?a=1&b=2", true},
        {"HTTP://example.test/", true},
        {"https://x.test/;touch${IFS}pwned", true},
        {"file:///etc/passwd", false},
        {"javascript:1", false},
        {"-h", false},
        {"", false},
        {"https://x.test/\nrm -rf ~", false},
        {"https://x.test/ a", false},
        {"https://x.test/\x7f", false},
        {"https://", false},
    };
    for (const auto& row : rows) {
        PlatformLayer_Fake fake;
        EXPECT_EQ(fake.OpenWebPage(row.address), row.opens) << row.address;
        if (row.opens) {
            ASSERT_EQ(fake.spawned.size(), 1u) << row.address;
            EXPECT_EQ(fake.spawned[0], (std::vector<std::string>{"xdg-open", row.address}));
        } else {
            EXPECT_TRUE(fake.spawned.empty()) << row.address;
        }
    }
    PlatformLayer_Fake fake;
    EXPECT_FALSE(fake.OpenWebPage(nullptr));
    EXPECT_EQ(g_log.size(), 9u) << "each refused address logs one line";
    SetLogCallbacks(nullptr, nullptr);
}

TEST(OpenWebPage, TheRealSpawnRunsOnlyTheOpener) {
    TempDir dir;
    const std::string record = dir / "argv.txt";
    const std::string opener = dir / "xdg-open";
    {
        std::ofstream script(opener);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record << "'; done\n";
    }
    ::chmod(opener.c_str(), 0700);
    ScopedEnv path("PATH", (dir.Path() + ":/usr/bin:/bin").c_str());
    ::chdir(dir.Path().c_str());
    PlatformLayer_SDL sdl;
    ASSERT_TRUE(sdl.OpenWebPage("https://x.test/;touch${IFS}pwned"));
    const auto end = std::chrono::steady_clock::now() + test::kPatience;
    while (ReadBytes(record).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<uint8_t> bytes = ReadBytes(record);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "https://x.test/;touch${IFS}pwned\n");
    EXPECT_NE(::access((dir / "pwned").c_str(), F_OK), 0) << "no shell ran the address";
    ::chdir("/");
}

TEST(Folders, XdgFoldersAreMadeWithTheirParents) {
    TempDir dir;
    {
        ScopedEnv data("XDG_DATA_HOME", (dir / "deep/data").c_str());
        ScopedEnv config("XDG_CONFIG_HOME", (dir / "deep/config").c_str());
        PlatformLayer_SDL sdl;
        EXPECT_EQ(sdl.UserDataFolder(), dir / "deep/data/plotloom/");
        struct stat st;
        ASSERT_EQ(::stat((dir / "deep/data/plotloom").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::string error;
        EXPECT_EQ(sdl.ApplicationSupportFolder(&error), dir / "deep/config/plotloom/");
        EXPECT_EQ(error, "");
    }
    {
        // A file where the folder should be: no folder, and a reason.
        WriteBytes(dir / "file", "x", 1);
        ScopedEnv data("XDG_DATA_HOME", (dir / "file").c_str());
        ScopedEnv config("XDG_CONFIG_HOME", (dir / "file").c_str());
        PlatformLayer_SDL sdl;
        EXPECT_EQ(sdl.UserDataFolder(), "");
        std::string error;
        EXPECT_EQ(sdl.ApplicationSupportFolder(&error), dir / "file/plotloom/");
        EXPECT_NE(error, "");
    }
    {
        ScopedEnv home("HOME", nullptr);
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_NE(HomeFolder(), "") << "the password database names the home folder";
        EXPECT_EQ(DataFolder(), HomeFolder() + "/.local/share/plotloom/");
    }
    const std::string exe = ExecutableFolder();
    EXPECT_EQ(exe.back(), '/');
    EXPECT_EQ(::access((exe + "test_platform").c_str(), X_OK), 0);
}

namespace {
std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}
// The wall clock the seconds given from now.
WallClock ClockOn(int64_t seconds) {
    return [seconds] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        now.tv_sec += seconds;
        return now;
    };
}
} // namespace

TEST(Settings, KeyValueFileRoundTrips) {
    TempDir dir;
    const std::string path = dir / "settings.conf";
    SettingsFile settings;
    settings.Load(path);
    EXPECT_TRUE(settings.Values().empty());
    settings.Set("project bookmark", "/home/me/My Game=1\\x\nline");
    settings.Set("other", "kept");
    settings.Set("bad=key", "refused");
    ASSERT_TRUE(settings.Save());
    EXPECT_NE(::access((path + ".tmp").c_str(), F_OK), 0) << "the temporary file was renamed";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the settings hold service keys";
    SettingsFile again;
    again.Load(path);
    EXPECT_EQ(again.Get("project bookmark"), "/home/me/My Game=1\\x\nline");
    EXPECT_EQ(again.Get("other"), "kept");
    EXPECT_EQ(again.Values().size(), 2u);

    // The form scripts/run writes.
    EXPECT_TRUE(again.Parse("# comment\n\nproject bookmark = /a/b\r\nx=y\n"));
    EXPECT_EQ(again.Get("project bookmark"), "/a/b");
    EXPECT_EQ(again.Get("x"), "y");
}

TEST(Settings, ADamagedLineIsSkippedWithAWarningAndTheRestSurvivesTheNextSave) {
    TempDir dir;
    const std::string path = dir / "settings.conf";
    std::vector<std::string> logged;
    static std::vector<std::string>* sink = nullptr;
    sink = &logged;
    SetLogCallbacks([](const char* text) { sink->push_back(text); }, [](const char* text) { sink->push_back(text); });
    struct Case {
        std::string bad;
        const char* why;
    };
    const Case cases[] = {{"project bookmark = C:\\Games\\x", "an unknown escape"},
                          {"no separator here", "no \"=\""},
                          {"=value", "a blank key"},
                          {"trailing = back\\", "an escape cut short"},
                          {std::string("zero = a\0b", 10), "a zero byte"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        logged.clear();
        const std::string text = "# editor settings\nfirst = 1\n" + c.bad + "\nlast = 3\n";
        ASSERT_TRUE(WriteBytes(path, text.data(), text.size()));
        SettingsFile settings;
        settings.clock = ClockOn(60); // nothing has written it since
        settings.Load(path);
        EXPECT_EQ(settings.Values(), (std::map<std::string, std::string>{{"first", "1"}, {"last", "3"}}));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("line 3 "), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(path), std::string::npos) << logged[0];

        settings.Set("new", "2");
        settings.Set("last", "4");
        ASSERT_TRUE(settings.Save());
        SettingsFile again;
        again.Load(path);
        EXPECT_EQ(again.Values(),
                  (std::map<std::string, std::string>{{"first", "1"}, {"last", "4"}, {"new", "2"}}));
        // The comment and the damaged line stay where they were, for the
        // author to mend; only the changed value's line is rewritten.
        EXPECT_EQ(ReadText(path), "# editor settings\nfirst = 1\n" + c.bad + "\nlast = 4\nnew = 2\n");
    }
    std::vector<int> lines;
    SettingsFile parsed;
    EXPECT_FALSE(parsed.Parse("a = 1\nbad\n\nb = \\q\nc = 3", &lines));
    EXPECT_EQ(lines, (std::vector<int>{2, 4}));
    EXPECT_EQ(parsed.Values().size(), 2u);
    SetLogCallbacks(nullptr, nullptr);
}

TEST(Settings, EdgeBlanksAndOddKeysSurviveAWriteAndARead) {
    TempDir dir;
    const std::string path = dir / "settings.conf";
    // A folder may begin or end with a blank; the reader trims around values.
    const char* values[] = {"/home/me/Game ", " leading", "\tboth\t", " ", "", "a\\sb", "mid dle"};
    for (const char* value : values) {
        SCOPED_TRACE(std::string("[") + value + "]");
        SettingsFile settings;
        settings.clock = ClockOn(60);
        settings.Load(path);
        settings.Set("project bookmark", value);
        ASSERT_TRUE(settings.Save());
        SettingsFile again;
        again.Load(path);
        EXPECT_EQ(again.Get("project bookmark"), value);
    }
    // Keys that would read back blank or as a comment, and zero bytes, would
    // make a damaged line that the next read skips: they are refused.
    SettingsFile settings;
    settings.clock = ClockOn(60);
    settings.Load(path);
    settings.Set("   ", "x");
    settings.Set("#note", "x");
    settings.Set("zero", std::string("a\0b", 3));
    settings.Set(std::string("ze\0ro", 5), "x");
    settings.Set(" kept ", "y");
    ASSERT_TRUE(settings.Save());
    SettingsFile again;
    again.Load(path);
    EXPECT_EQ(again.Values().size(), 2u);
    EXPECT_EQ(again.Get("kept"), "y");
    EXPECT_EQ(again.Get("project bookmark"), "mid dle");
}

TEST(Settings, AFileOverTheLimitIsRefusedAndNeverWrittenOver) {
    TempDir dir;
    const std::string path = dir / "settings.conf";
    std::vector<std::string> logged;
    static std::vector<std::string>* sink = nullptr;
    sink = &logged;
    SetLogCallbacks([](const char* text) { sink->push_back(text); }, [](const char* text) { sink->push_back(text); });
    std::string big;
    while (big.size() <= SettingsFile::kMaxFileSize) big += "key" + std::to_string(big.size()) + " = value\n";
    ASSERT_TRUE(WriteBytes(path, big.data(), big.size()));
    SettingsFile settings;
    settings.Load(path);
    EXPECT_TRUE(settings.IsRefused());
    EXPECT_TRUE(settings.Values().empty()) << "the defaults are used";
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(path), std::string::npos) << logged[0];
    settings.Set("project bookmark", "/a");
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadText(path), big);

    // A folder in its place is refused too; a file just under the limit reads.
    SettingsFile folder;
    folder.Load(dir.Path());
    EXPECT_TRUE(folder.IsRefused());
    big.resize(SettingsFile::kMaxFileSize);
    big.resize(big.rfind('\n') + 1);
    ASSERT_TRUE(WriteBytes(path, big.data(), big.size()));
    settings.Load(path);
    EXPECT_FALSE(settings.IsRefused());
    EXPECT_EQ(settings.Get("key0"), "value");
    SetLogCallbacks(nullptr, nullptr);
}

// Another program rewrites the settings file as it is read: the cut copy
// that read handed back is never taken. The file is read again, this run
// uses what it holds then, and the file, written that moment, is left as
// that program wrote it.
TEST(Settings, AFileRewrittenAsItIsReadIsReadAgainAndNeverWrittenOver) {
    if (!test::AllocationTrigger::Available())
        GTEST_SKIP() << "the moment of the read is caught through the sanitizer's allocator";
    TempDir dir;
    static std::string path;
    path = dir / "settings.conf";
    std::string before;
    while (before.size() < 5000) before += "key" + std::to_string(before.size()) + " = value\n";
    ASSERT_TRUE(WriteBytes(path, before.data(), before.size()));
    static const std::string rewritten = "theme = dark\n";
    static int fd = -1;
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::string> logged;
    static std::vector<std::string>* sink = nullptr;
    sink = &logged;
    SetLogCallbacks([](const char* text) { sink->push_back(text); }, [](const char* text) { sink->push_back(text); });
    // The read's room: what the file says it holds and a byte more.
    test::AllocationTrigger::Arm(before.size() + 1, [] {
        (void)!(::ftruncate(fd, 0) == 0 && ::pwrite(fd, rewritten.data(), rewritten.size(), 0) > 0);
    });
    SettingsFile settings;
    settings.Load(path);
    const bool fired = test::AllocationTrigger::Fired();
    ::close(fd);
    SetLogCallbacks(nullptr, nullptr);
    ASSERT_TRUE(fired);
    EXPECT_FALSE(settings.IsRefused());
    EXPECT_EQ(settings.Values(), (std::map<std::string, std::string>{{"theme", "dark"}}));
    bool told = false;
    for (const std::string& line : logged)
        told = told || (line.find("settings file " + path + " changed while it was read") != std::string::npos);
    EXPECT_TRUE(told);
    settings.Set("project bookmark", "/a");
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadText(path), rewritten);
}

// Another program writing the settings file in place (opened with O_TRUNC,
// a first part written, a pause, the rest) as the editor starts: cut mid-
// line, cut after a line (it reads whole), or nothing written yet. The start
// reads it and runs on what it read; the project opened once that program is
// done saves its bookmark, which is refused with why, and every line that
// program wrote is in the file after.
TEST(Settings, AFileAnotherProgramPausesWritingLosesNoLineToTheBookmarkSave) {
    const std::string theirs = "# written by hand\nopenai.base = https://api.example.test\n"
                               "tts.key = sk-theirs-0123456789\ntts.voice = Ada\nstatistics.collector = off\n";
    const std::string before = "project bookmark = /projects/Old\n";
    struct Row {
        const char* cut;
        size_t first;    // bytes written before the pause
        int pause;       // ms
        int startsAfter; // ms after the first part is there
    };
    const size_t midLine = theirs.find("sk-theirs") + 4;
    const size_t afterLine = theirs.find('\n', midLine) + 1;
    std::vector<Row> rows;
    for (const int pause : {5, 20, 100, 300}) {
        rows.push_back({"cut mid-line", midLine, pause, 0});
        rows.push_back({"cut after a line", afterLine, pause, 0});
        rows.push_back({"truncated", 0, pause, 0});
    }
    // The start well into a pause longer than its reads: all read alike.
    rows.push_back({"cut after a line", afterLine, 1000, 400});
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.cut << ", a " << row.pause << " ms pause, the start " << row.startsAfter
                                        << " ms in");
        TempDir dir;
        ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
        const std::string path = ConfigFolder() + "settings.conf";
        std::string error;
        ASSERT_TRUE(MakeFolders(ConfigFolder(), &error)) << error;
        ASSERT_TRUE(WriteBytes(path, before.data(), before.size()));
        ASSERT_TRUE(SetModified(path, -3600));
        std::promise<void> firstThere;
        std::thread writer([&] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            const bool first = fd >= 0 && ::write(fd, theirs.data(), row.first) == static_cast<ssize_t>(row.first);
            firstThere.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(row.pause));
            if (first) (void)!::write(fd, theirs.data() + row.first, theirs.size() - row.first);
            if (fd >= 0) ::close(fd);
        });
        firstThere.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(row.startsAfter));
        PlatformLayer_SDL desktop;
        const std::string address = desktop.GetSetting("openai.base"); // the start's read
        writer.join();
        std::string why;
        EXPECT_FALSE(desktop.SetSetting("project bookmark", "/projects/Mine", &why));
        EXPECT_NE(why.find(path), std::string::npos) << why;
        EXPECT_EQ(desktop.GetSetting("project bookmark"), "/projects/Mine") << "held for this run";
        EXPECT_EQ(ReadText(path), theirs);
        SettingsFile after;
        after.Load(path);
        EXPECT_EQ(after.Values(), (std::map<std::string, std::string>{{"openai.base", "https://api.example.test"},
                                                                      {"tts.key", "sk-theirs-0123456789"},
                                                                      {"tts.voice", "Ada"},
                                                                      {"statistics.collector", "off"}}));
        RecordProperty(std::string("the start took their address: ") + row.cut + ", " + std::to_string(row.pause) +
                           " ms",
                       address == "https://api.example.test");
    }
}

// A save writes over the file only as this run last read or wrote it, and
// only once that read was the file's own: a file written just before the
// start once it is found as read and quiet; one another program changed
// since never in this run, whatever the time: its lines would be lost.
TEST(Settings, ASaveWritesOnlyOverTheFileAsThisRunReadOrWroteIt) {
    TempDir dir;
    const std::string path = dir / "settings.conf";
    const std::string theirs = "# by hand\ntts.voice = Ada\n";
    const std::string added = "tts.key = sk-added\n";
    const struct {
        const char* name;
        bool quietAtStart;
        bool changedSince; // a line added by another program
        int64_t firstAt, laterAt; // s on, at each save
        bool firstWritten, laterWritten;
    } rows[] = {
        {"quiet at the start", true, false, 0, 0, true, true},
        {"written just before the start", false, false, 0, 11, false, true},
        {"written just before the start, finished since", false, true, 11, 60, false, false},
        {"quiet at the start, edited by hand since", true, true, 0, 60, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(WriteBytes(path, theirs.data(), theirs.size()) && (!row.quietAtStart || SetModified(path, -3600)));
        SettingsFile settings;
        settings.Load(path);
        std::string now = theirs;
        if (row.changedSince) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_EQ(::write(fd, added.data(), added.size()), static_cast<ssize_t>(added.size()));
            ::close(fd);
            now += added;
        }
        std::string why;
        settings.clock = ClockOn(row.firstAt);
        settings.Set("project bookmark", "/a");
        EXPECT_EQ(settings.Save(&why), row.firstWritten) << why;
        EXPECT_EQ(ReadText(path), row.firstWritten ? now + "project bookmark = /a\n" : now);
        if (!row.firstWritten) {
            EXPECT_EQ(why.rfind("The settings file " + path + " ", 0), 0u) << why;
        }
        settings.clock = ClockOn(row.laterAt);
        settings.Set("project bookmark", "/b");
        EXPECT_EQ(settings.Save(&why), row.laterWritten) << why;
        EXPECT_EQ(ReadText(path), row.laterWritten ? now + "project bookmark = /b\n" : now);
    }
}

// A file nothing has written for long is read once, and so is one written
// just now that reads whole (every line key = value, the last one ended: the
// start script's): the start does not wait on it, and tells of no other
// program. One written just now that reads cut (its last line not ended, a
// damaged line), or that changes as it is read, is read again up to five
// times, the pause doubling from 10 ms: one that changes at every read
// leaves the run on the defaults, never written; one that reads whole in
// between, on its values. Only a file quiet for 10 seconds is saved over.
TEST(Settings, AFileWrittenLatelyOrChangingIsReadAgainUpToFiveTimes) {
    TempDir dir;
    const std::string path = dir / "settings.conf";
    const std::string whole = "tts.voice = Ada\n";
    const struct {
        const char* name;
        std::string theirs;
        bool quiet;
        int changing; // reads that find it changing first
        size_t reads;
        bool taken, saved, toldOfAWriter;
    } rows[] = {
        {"written long ago", whole, true, 0, 1, true, true, false},
        {"written just now, whole", whole, false, 0, 1, true, false, false},
        {"written just now, its last line not ended", "tts.voice = Ada", false, 0, 5, true, false, true},
        {"written just now, a damaged line", whole + "tts.key\n", false, 0, 5, true, false, true},
        {"changing at two reads, written long ago", whole, true, 2, 3, true, true, false},
        {"changing at two reads, written just now, whole", whole, false, 2, 3, true, false, false},
        {"changing at every read", whole, true, 5, 5, false, false, false},
    };
    using Clock = std::chrono::steady_clock;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string& theirs = row.theirs;
        ASSERT_TRUE(WriteBytes(path, theirs.data(), theirs.size()) && (!row.quiet || SetModified(path, -3600)));
        std::vector<Clock::time_point> times;
        SettingsFile settings;
        settings.reader = [&](const char* file, std::vector<uint8_t>* out, uint64_t maxSize) {
            times.push_back(Clock::now());
            if (times.size() <= size_t(row.changing)) {
                out->clear();
                return WholeFile::kChanged;
            }
            return ReadWholeRegularFile(file, out, maxSize);
        };
        g_log.clear();
        SetLogCallbacks(&Capture, &Capture);
        settings.Load(path);
        SetLogCallbacks(nullptr, nullptr);
        EXPECT_EQ(times.size(), row.reads);
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(10 << (i - 1))) << "pause " << i;
        EXPECT_EQ(settings.Get("tts.voice"), row.taken ? "Ada" : "");
        const auto told = [](const char* words) {
            return std::any_of(g_log.begin(), g_log.end(),
                               [words](const std::string& line) { return line.find(words) != std::string::npos; });
        };
        EXPECT_EQ(told("changed each time it was read"), !row.taken);
        EXPECT_EQ(told("another program may still be writing it"), row.toldOfAWriter);
        settings.Set("project bookmark", "/a");
        EXPECT_EQ(settings.Save(), row.saved);
        EXPECT_EQ(ReadText(path), row.saved ? theirs + "project bookmark = /a\n" : theirs);
    }
}

// A setting saved into a file near the size limit: written when the file
// stays within it, refused (the file as it was, the reason told) when the
// next start would refuse the whole file for one byte over.
TEST(Settings, ASaveThatWouldPassTheSizeLimitIsRefused) {
    TempDir dir;
    const std::string path = dir / "settings.conf";
    const std::string added = "export folder = /a/\xF0\x9F\x98\x80\n";
    for (const size_t over : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(over ? "one byte over" : "exactly at the limit");
        const size_t size = SettingsFile::kMaxFileSize - added.size() + over;
        std::string text;
        for (int n = 0; text.size() + 40 < size; ++n) text += "key" + std::to_string(n) + " = value\n";
        text += "last = " + std::string(size - text.size() - 8, 'v') + "\n";
        ASSERT_EQ(text.size(), size);
        ASSERT_TRUE(WriteBytes(path, text.data(), text.size()) && SetModified(path, -3600));
        SettingsFile settings;
        settings.Load(path);
        ASSERT_FALSE(settings.IsRefused());
        std::string why;
        EXPECT_EQ(settings.SetAndSave("export folder", "/a/\xF0\x9F\x98\x80", &why), over == 0) << why;
        if (over == 0) {
            EXPECT_EQ(ReadText(path), text + added);
            SettingsFile again;
            again.Load(path);
            EXPECT_EQ(again.Get("export folder"), "/a/\xF0\x9F\x98\x80");
        } else {
            EXPECT_NE(why.find(path), std::string::npos) << why;
            EXPECT_NE(why.find("1 MiB"), std::string::npos) << why;
            EXPECT_EQ(ReadText(path), text);
            EXPECT_EQ(settings.Get("export folder"), "/a/\xF0\x9F\x98\x80") << "held for this run";
        }
    }
}

// A hand-made settings file others can read is made owner-only before it is
// read: its mode changed after the read (as the start does) would tell that
// another program changed the file since, and no bookmark would be saved.
TEST(Settings, AFileOthersCanReadIsMadeOwnerOnlyBeforeItIsRead) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
    const std::string path = ConfigFolder() + "settings.conf";
    std::string error;
    ASSERT_TRUE(MakeFolders(ConfigFolder(), &error)) << error;
    ASSERT_TRUE(WriteBytes(path, "tts.voice = Ada\n", 16));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(SetModified(path, -3600));
    PlatformLayer_SDL desktop;
    EXPECT_EQ(desktop.GetSetting("tts.voice"), "Ada");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(RestrictToOwner(path.c_str()));
    std::string why;
    EXPECT_TRUE(desktop.SetSetting("project bookmark", "/projects/Mine", &why)) << why;
    EXPECT_EQ(ReadText(path), "tts.voice = Ada\nproject bookmark = /projects/Mine\n");
}

using test::SetImmutable;

// The settings file as its owner left it, what a start (the file made
// owner-only, then read) and a bookmark save leave of its mode and bytes,
// and what the log says. Only the group's and others' bits go, at the start
// and at the save alike: a write-only or executable file keeps its owner's
// bits, a read-only file stays read-only, and its save is refused and told,
// as is the save of a file whose mode cannot change; the log says what was
// done only once it was, and says so when it could not be, once.
struct ModeRow {
    const char* name;
    mode_t mode;
    bool link;      // settings.conf links to the file
    bool immutable; // chattr +i
    mode_t after;
    bool saved;
    const char* why;  // a part of the refusal
    int restricted;   // lines saying it is now owner-only
    int unrestricted; // lines saying it could not be
    bool byRootOnly = false; // its owner cannot read it: only root does
};
const ModeRow kModeRows[] = {
    {"0444, read-only for all", 0444, false, false, 0400, false, "the file is read-only", 1, 0},
    {"0400, read-only for its owner", 0400, false, false, 0400, false, "the file is read-only", 0, 0},
    {"0640", 0640, false, false, 0600, true, nullptr, 1, 0},
    {"0644", 0644, false, false, 0600, true, nullptr, 1, 0},
    {"0600", 0600, false, false, 0600, true, nullptr, 0, 0},
    {"0200, write-only for its owner", 0200, false, false, 0200, true, nullptr, 0, 0, true},
    {"0700", 0700, false, false, 0700, true, nullptr, 0, 0},
    {"0750", 0750, false, false, 0700, true, nullptr, 1, 0},
    {"a link to a 0444 file", 0444, true, false, 0400, false, "the file is read-only", 1, 0},
    {"0644, its mode cannot change", 0644, false, true, 0644, false, "not permitted", 0, 1},
};
const std::string kTheirs = "tts.voice = Ada\n";

// The file of the row in the folder; `owner`, when given, owns it.
bool MakeModeRowFile(const ModeRow& row, const std::string& folder, const uid_t* owner) {
    const std::string file = folder + (row.link ? "/real.conf" : "/settings.conf");
    if (!WriteBytes(file, kTheirs.data(), kTheirs.size()) || !SetModified(file, -3600)) return false;
    if (row.link && ::symlink("real.conf", (folder + "/settings.conf").c_str()) != 0) return false;
    if ((owner && ::chown(file.c_str(), *owner, *owner) != 0) || ::chmod(file.c_str(), row.mode) != 0) return false;
    return !row.immutable || SetImmutable(file, true);
}

size_t EntriesOf(const std::string& folder) {
    return size_t(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// Runs the row's start and save in the folder; what went otherwise than the
// row says, one line each (none: all as it says).
std::string RunModeRow(const ModeRow& row, const std::string& folder) {
    std::string failures;
    const auto fail = [&failures](const std::string& what) { failures += what + "\n"; };
    const std::string file = folder + (row.link ? "/real.conf" : "/settings.conf");
    ScopedEnv config("XDG_CONFIG_HOME", folder.substr(0, folder.rfind('/')).c_str());
    g_log.clear();
    SetLogCallbacks(&Capture, &Capture);
    std::string why;
    bool saved = false;
    {
        PlatformLayer_SDL desktop;
        if (desktop.GetSetting("tts.voice") != "Ada") fail("the start did not read the file");
        saved = desktop.SetSetting("project bookmark", "/projects/Mine", &why);
    }
    SetLogCallbacks(nullptr, nullptr);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "the file is gone\n";
    const auto octal = [](unsigned mode) {
        char text[8];
        std::snprintf(text, sizeof text, "%04o", mode);
        return std::string(text);
    };
    if ((st.st_mode & 07777) != row.after) fail(std::string("mode ") + octal(st.st_mode & 07777) + ", not " + octal(row.after));
    if (saved != row.saved) fail(std::string("saved: ") + (saved ? "yes" : "no") + " (" + why + ")");
    const std::string bytes = ReadText(file);
    if (bytes != (row.saved ? kTheirs + "project bookmark = /projects/Mine\n" : kTheirs)) fail("bytes: " + bytes);
    if (row.why && why.find(row.why) == std::string::npos) fail("why: " + why);
    struct stat link {};
    if (row.link && (::lstat((folder + "/settings.conf").c_str(), &link) != 0 || !S_ISLNK(link.st_mode)))
        fail("the link was replaced");
    int restricted = 0, unrestricted = 0;
    for (const std::string& line : g_log) {
        restricted += line.find("it is now readable by its owner only") != std::string::npos;
        unrestricted += line.find("could not be made readable by its owner only") != std::string::npos;
    }
    if (restricted != row.restricted) fail(std::to_string(restricted) + " lines say it is now owner-only");
    if (unrestricted != row.unrestricted) fail(std::to_string(unrestricted) + " lines say it could not be");
    if (EntriesOf(folder) != (row.link ? 2u : 1u)) fail("something was left beside the file");
    return failures;
}

TEST(Settings, AStartAndABookmarkSaveKeepTheOwnersOwnBitsAndTellWhatWasDone) {
    // As whoever runs the tests; and, where that is root, as another user
    // (nobody) in a process of its own, in a folder of that user's.
    const bool root = ::geteuid() == 0;
    for (const bool other : {false, true}) {
        if (other && !root) continue;
        for (const ModeRow& row : kModeRows) {
            if (row.byRootOnly && (other || !root)) continue;
            SCOPED_TRACE(std::string(row.name) + (other ? ", as another user" : ""));
            TempDir dir;
            const std::string folder = dir / "plotloom";
            const uid_t owner = other ? 65534 : ::geteuid();
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            if (other) {
                ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
                ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
            }
            if (!MakeModeRowFile(row, folder, other ? &owner : nullptr)) {
                ASSERT_TRUE(row.immutable) << "the file could not be made";
                RecordProperty(row.name, "skipped: this process cannot set the immutable flag");
                continue;
            }
            // The folder goes with the test only once the flag is off again.
            struct Mutable {
                std::string file;
                ~Mutable() {
                    if (!file.empty()) SetImmutable(file, false);
                }
            } unflag{row.immutable ? folder + (row.link ? "/real.conf" : "/settings.conf") : std::string()};
            std::string failures;
            if (!other) {
                failures = RunModeRow(row, folder);
            } else {
                int out[2];
                ASSERT_EQ(::pipe(out), 0);
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    ::close(out[0]);
                    std::string report = "the other user could not be taken on\n";
                    if (::setgroups(0, nullptr) == 0 && ::setgid(owner) == 0 && ::setuid(owner) == 0 &&
                        ::geteuid() == owner)
                        report = RunModeRow(row, folder);
                    (void)!::write(out[1], report.data(), report.size());
                    ::_exit(0);
                }
                ::close(out[1]);
                char buffer[4096];
                for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, size_t(n));
                ::close(out[0]);
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            EXPECT_EQ(failures, "");
        }
    }
}

// Another program adds a line to the settings file at each step of the
// bookmark save: before it begins, before its temporary is made, as its
// bytes are written, as they are flushed, just before its rename. The save
// finds the change (as it begins, or looking again just before the rename),
// is refused and told, and the file keeps that program's line; nothing of
// the save is left beside it, and no later save in that run writes over it.
std::string g_meanwhilePath;
ReplaceStep g_meanwhileStep;
bool g_meanwhileWritten = false;
void WriteMeanwhile() {
    const std::string line = "tts.key = sk-written-meanwhile\n";
    const int fd = ::open(g_meanwhilePath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    g_meanwhileWritten = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0) ::close(fd);
}

TEST(Settings, ALineAnotherProgramWritesDuringTheSaveIsNeverLost) {
    const struct {
        const char* name;
        bool writes;
        bool atStart; // before the save begins
        ReplaceStep step;
    } rows[] = {
        {"no other program", false, false, ReplaceStep::kTemporary},
        {"before the save", true, true, ReplaceStep::kTemporary},
        {"before its temporary", true, false, ReplaceStep::kTemporary},
        {"during its write", true, false, ReplaceStep::kWrite},
        {"during its sync", true, false, ReplaceStep::kSync},
        {"just before its rename", true, false, ReplaceStep::kRename},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        ScopedEnv config("XDG_CONFIG_HOME", dir.Path().c_str());
        const std::string path = ConfigFolder() + "settings.conf";
        std::string error;
        ASSERT_TRUE(MakeFolders(ConfigFolder(), &error)) << error;
        ASSERT_TRUE(WriteBytes(path, kTheirs.data(), kTheirs.size()) && SetModified(path, -3600));
        PlatformLayer_SDL desktop;
        ASSERT_EQ(desktop.GetSetting("tts.voice"), "Ada");
        g_meanwhilePath = path;
        g_meanwhileStep = row.step;
        g_meanwhileWritten = false;
        if (row.writes && row.atStart) WriteMeanwhile();
        if (row.writes && !row.atStart)
            SetReplaceStepHookForTests([](ReplaceStep step, const char*) {
                if (step == g_meanwhileStep && !g_meanwhileWritten) WriteMeanwhile();
            });
        std::string why;
        const bool saved = desktop.SetSetting("project bookmark", "/projects/Mine", &why);
        SetReplaceStepHookForTests(nullptr);
        ASSERT_EQ(g_meanwhileWritten, row.writes);
        const std::string theirs = kTheirs + (row.writes ? "tts.key = sk-written-meanwhile\n" : "");
        if (!row.writes) {
            EXPECT_TRUE(saved) << why;
            EXPECT_EQ(ReadText(path), theirs + "project bookmark = /projects/Mine\n");
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_NE(why.find("The settings file " + path + " was changed by another program"), std::string::npos) << why;
        EXPECT_EQ(ReadText(path), theirs);
        EXPECT_EQ(EntriesOf(ConfigFolder()), 1u) << "the save's temporary is gone";
        EXPECT_FALSE(desktop.SetSetting("project bookmark", "/projects/Other", &why)) << "never in that run";
        EXPECT_EQ(ReadText(path), theirs);
        EXPECT_EQ(desktop.GetSetting("project bookmark"), "/projects/Other") << "held for the run";
    }
}

TEST(PlatformFake, PumpTakesEveryEventAndRunsMainQueueWork) {
    PlatformLayer_Fake fake;
    fake.windowWidth = 1280;
    fake.windowHeight = 720;
    fake.backingScale = 2.0f;
    EXPECT_FLOAT_EQ(fake.GetBackingScale(), 2.0f);
    int ran = 0;
    std::thread worker([&] { fake.PostToMainQueue([&] { ++ran; }); });
    worker.join();
    fake.Push({PlatformEvent::kFocusLost, 0, 0});
    fake.Push({PlatformEvent::kResize, 800, 600});
    const std::vector<PlatformEvent> events = fake.PumpEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PlatformEvent::kFocusLost);
    EXPECT_EQ(events[1].width, 800);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(fake.PumpEvents().empty());
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace PL
