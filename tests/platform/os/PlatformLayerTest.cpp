#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/AllocationTrigger.h"
#include "support/Patience.h"
#include "support/TempDir.h"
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

// Another program rewrites the settings file as it is read: the defaults are
// used for this run and the file is left as that program wrote it, where
// the read handed back a cut copy, parsed and later written back.
TEST(Settings, AFileRewrittenAsItIsReadIsRefusedAndNeverWrittenOver) {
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
    EXPECT_TRUE(settings.IsRefused());
    EXPECT_TRUE(settings.Values().empty()) << "the defaults are used";
    bool told = false;
    for (const std::string& line : logged)
        told = told || (line.find("settings file " + path + " is changing while it is read") != std::string::npos);
    EXPECT_TRUE(told);
    settings.Set("project bookmark", "/a");
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(ReadText(path), rewritten);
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
