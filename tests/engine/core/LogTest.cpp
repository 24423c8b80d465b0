/*
 * Runs the log and assert calls with capturing callbacks installed and checks the exact text that
 * arrives. The fixture points both sinks at global lists and the break function at a counter, then
 * sets them back to null. Messages too long for a line are checked by stripping the mark from each
 * line and joining the pieces, for four kinds of call, for broken UTF-8 and for threads logging
 * together. The thread and standard-error tests do without the fixture and set the callbacks
 * themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "support/LogPieces.h"

using namespace PL;

namespace {
// The callbacks are plain functions with no context argument, so what they catch has to live at
// file scope. Storing std::string copies the text, so the sink's pointer need not outlast the
// call.
std::vector<std::string> g_log, g_err;
int g_breaks = 0;
void CaptureLog(const char* t) { g_log.push_back(t); }
void CaptureErr(const char* t) { g_err.push_back(t); }
void CountBreak() { ++g_breaks; }

class LogTest : public ::testing::Test {
protected:
    // The lists are emptied before the callbacks go in, so a test sees nothing from the one before
    // it. With CountBreak installed, a break raises a counter and the test runs on.
    void SetUp() override {
        g_log.clear();
        g_err.clear();
        g_breaks = 0;
        SetLogCallbacks(&CaptureLog, &CaptureErr);
        SetBreakFunction(&CountBreak);
    }
    void TearDown() override {
        SetLogCallbacks(nullptr, nullptr);
        SetBreakFunction(nullptr);
    }
};
} // namespace

TEST_F(LogTest, EachFormatReachesItsSink) {
    // After the format come the file, the line and then the format's values: 12 is the line and 5
    // fills %d, giving "file.cpp:12: hello 5". The asserts put the place after the text instead.
    LogMessage("hello %d", "/a/b/file.cpp", 12, 5);
    AssertWarning(false, "warn %s", "dir\\w.cpp", 3, "x");
    AssertWarning(true, "never", "w.cpp", 3);
    LogError("bad %s", "e.cpp", 7, "thing");
    AssertFailed(false, "cond %d", "x/y\\z/a.cpp", 9, 1);
    AssertFailed(true, "never", "a.cpp", 9);
    EXPECT_EQ(g_log, (std::vector<std::string>{"file.cpp:12: hello 5", "WARNING ASSERT: warn x (w.cpp:3)"}));
    EXPECT_EQ(g_err, (std::vector<std::string>{"e.cpp:7: bad thing", "ASSERT FAILED: cond 1 (a.cpp:9)"}));
    // This is the total for all six calls above; the two with a true condition leave no line in
    // either list.
    EXPECT_EQ(g_breaks, 2);
}

TEST_F(LogTest, MacrosCarryFileAndLine) {
    PL_LOG("plain");
    PL_LOG("n=%d", 3);
    PL_WARN_ASSERT(1 == 2, "w");
    ASSERT_EQ(g_log.size(), 3u);
    // rfind with start 0 can match only at the front, so this is a "starts with" test. The line
    // number is left out of it, so edits higher up do not break it.
    EXPECT_EQ(g_log[0].rfind("LogTest.cpp:", 0), 0u);
    EXPECT_NE(g_log[1].find(": n=3"), std::string::npos);
    EXPECT_EQ(g_log[2].rfind("WARNING ASSERT: w (LogTest.cpp:", 0), 0u);
}

// A message longer than a sink's line reaches it whole: in lines of fewer
// than the line's bytes, each marked with its place and cut between
// characters, whose pieces put together give the message byte for byte.
TEST_F(LogTest, AMessageLongerThanALineReachesTheSinkWholeInMarkedPieces) {
    const std::string wide = "\xF0\x9F\xA6\x93"; // U+1F993, four bytes
    std::string mixed;
    // A round adds 15 bytes holding characters of two, four and three bytes, so 1334 rounds give
    // 20,010 bytes and cuts can fall inside characters of different widths.
    while (mixed.size() < 20000)
        mixed += "caf\xC3\xA9 " + wide + " \xE2\x80\xA6 ";
    // "f.cpp:1: " takes 9 bytes, so the first two messages make lines of 2047 and 2048 bytes,
    // either side of the message sink's limit. In the last, "f.cpp:1: [1/2] " takes 15 bytes and
    // leaves room for 2032, while the wide character covers bytes 2030 to 2033 and has to move
    // whole to the second line.
    const struct {
        const char* name;
        std::string message;
    } messages[] = {
        {"one byte short of the line", std::string(2047 - std::strlen("f.cpp:1: "), 'm')},
        {"just the line", std::string(2048 - std::strlen("f.cpp:1: "), 'm')},
        {"5000 bytes", std::string(5000, 'm')},
        {"a typed text of 20,000 bytes, characters past U+FFFF among them", mixed},
        {"a character past U+FFFF across the first line's end", std::string(2030, 'm') + wide + std::string(100, 'e')},
    };
    // The line size belongs to the call and not to the sink: a warning assert lands in g_log like
    // a message, but is cut at 1024.
    const struct {
        const char* kind;
        std::vector<std::string>* sink;
        size_t lineSize;
        std::string before, after;
        std::function<void(const std::string&)> log;
    } kinds[] = {
        {"message", &g_log, 2048, "f.cpp:1: ", "", [](const std::string& m) { LogMessage("%s", "a/f.cpp", 1, m.c_str()); }},
        {"error", &g_err, 1024, "f.cpp:1: ", "", [](const std::string& m) { LogError("%s", "f.cpp", 1, m.c_str()); }},
        {"failed assert", &g_err, 1024, "ASSERT FAILED: ", " (f.cpp:1)",
         [](const std::string& m) { AssertFailed(false, "%s", "f.cpp", 1, m.c_str()); }},
        {"warning assert", &g_log, 1024, "WARNING ASSERT: ", " (f.cpp:1)",
         [](const std::string& m) { AssertWarning(false, "%s", "f.cpp", 1, m.c_str()); }},
    };
    for (const auto& kind : kinds) {
        for (const auto& m : messages) {
            SCOPED_TRACE(std::string(kind.kind) + ", " + m.name);
            g_log.clear();
            g_err.clear();
            kind.log(m.message);
            const std::vector<std::string>& lines = *kind.sink;
            ASSERT_FALSE(lines.empty());
            // A line must stay below lineSize, so 2047 bytes go out whole and unmarked while 2048
            // are already split.
            if (kind.before.size() + m.message.size() + kind.after.size() < kind.lineSize) {
                EXPECT_EQ(lines, std::vector<std::string>{kind.before + m.message + kind.after});
                continue;
            }
            ASSERT_GT(lines.size(), 1u);
            std::string whole;
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                EXPECT_LT(line.size(), kind.lineSize) << i;
                // Numbers start at 1 and every line carries the total, so the number of pieces has
                // to be settled before the first line goes out.
                const std::string mark =
                    kind.before + "[" + std::to_string(i + 1) + "/" + std::to_string(lines.size()) + "] ";
                ASSERT_EQ(line.rfind(mark, 0), 0u) << line.substr(0, 40);
                // These checks are fatal because the subtractions below are unsigned: a line
                // shorter than its mark and ending would wrap round to a huge length.
                ASSERT_GE(line.size(), mark.size() + kind.after.size());
                ASSERT_EQ(line.compare(line.size() - kind.after.size(), kind.after.size(), kind.after), 0);
                const std::string piece = line.substr(mark.size(), line.size() - mark.size() - kind.after.size());
                // The check after this one looks at the piece's first byte. A UTF-8 continuation
                // byte has 10 as its top two bits (0xA9 & 0xC0 is 0x80), so such a start would
                // mean a split character.
                EXPECT_FALSE(piece.empty());
                // No character is split between two lines.
                EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80u) << i;
                whole += piece;
            }
            EXPECT_EQ(whole, m.message);
        }
    }
}

// Bytes that start no character (a run of continuation bytes, a lone lead
// byte, a byte never valid) and printf's '%' in the text itself are cut and
// carried as they are: the pieces still give the message byte for byte.
TEST_F(LogTest, InvalidUtf8AndPercentSignsAcrossTheCutReachTheSinkByteForByte) {
    // With "f.cpp:1: [1/2] " in front, an error line has room for 1008 bytes of text. The runs of
    // 40 start at byte 1000 and cross that point; the lone lead byte at 1006 announces four bytes,
    // which would reach past it.
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"continuation bytes across the cut", std::string(1000, 'm') + std::string(40, '\x80') + std::string(50, 'e')},
        {"a lone lead byte at the cut", std::string(1006, 'm') + "\xF0" + std::string(50, 'e')},
        {"bytes never valid", std::string(1000, 'm') + std::string(40, '\xFF') + std::string(50, 'e')},
        {"percent signs at the cut", std::string(1000, 'm') + std::string(40, '%') + "%s%n%d" + std::string(50, 'e')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_err.clear();
        LogError("%s", "f.cpp", 1, c.message.c_str());
        ASSERT_GT(g_err.size(), 1u);
        std::string whole;
        for (size_t i = 0; i < g_err.size(); ++i) {
            EXPECT_LT(g_err[i].size(), kErrorLineSize);
            const std::string mark = "f.cpp:1: [" + std::to_string(i + 1) + "/" + std::to_string(g_err.size()) + "] ";
            ASSERT_EQ(g_err[i].rfind(mark, 0), 0u);
            whole += g_err[i].substr(mark.size());
        }
        // Comparing inside EXPECT_TRUE keeps a failure to the two sizes instead of printing the
        // invalid bytes.
        EXPECT_TRUE(whole == c.message) << whole.size() << " bytes of " << c.message.size();
    }
}

// Threads logging long messages at once: each message's pieces reach the
// sink one after another, whichever sink and whatever the others log, and
// put together give it. The sink locks each line, as the shell's does.
TEST(LogThreads, EachMessagesPiecesReachTheSinkTogether) {
    // A lambda passed as a plain function pointer cannot capture, so the lock and the list are
    // static. They outlive the test body, hence the clear for a repeated run.
    static std::mutex lineLock;
    static std::vector<std::string> lines;
    lines.clear();
    auto keep = [](const char* text) {
        // The lock covers one line, not a message, so keeping a message's pieces together is left
        // to the logger.
        std::lock_guard<std::mutex> lock(lineLock);
        lines.emplace_back(text);
    };
    SetLogCallbacks(keep, keep);
    SetBreakFunction([] {});
    constexpr int kThreads = 8, kCount = 40;
    test::LogAtOnce(kThreads, kCount, [](int t, int n) {
        const std::string message = test::LongMessage(t, n, 5000);
        // An error's lines are shorter: more pieces to come between.
        if (t % 2) LogError("%s", "f.cpp", 1, message.c_str());
        else LogMessage("%s", "f.cpp", 1, message.c_str());
    });
    // From here on the callbacks are gone and the list is read without its lock, so LogAtOnce must
    // not return before its threads are done.
    SetLogCallbacks(nullptr, nullptr);
    SetBreakFunction(nullptr);

    const test::ReadBack back = test::ReadMessages(lines);
    EXPECT_EQ(back.broken, 0u);
    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int n = 0; n < kCount; ++n) expected.push_back(std::string("f.cpp:1: ").append(test::LongMessage(t, n, 5000)));
    std::vector<std::string> got = back.messages;
    // The order between threads is free, so both lists are sorted; a lost, doubled or mixed
    // message still makes them differ.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(got == expected) << got.size() << " messages read back whole of " << expected.size();
}

TEST(LogNoSink, GoesToStandardError) {
    SetLogCallbacks(nullptr, nullptr);
    testing::internal::CaptureStderr();
    LogMessage("to stderr %d", "s.cpp", 4, 1);
    std::string err = testing::internal::GetCapturedStderr();
    // The newline is added on this route only: the lines given to a sink in the tests above end
    // without one.
    EXPECT_EQ(err, "s.cpp:4: to stderr 1\n");
}

TEST(LogPaths, FileNameOf) {
    // The last separator of either kind counts, and a path that ends in one has an empty file
    // name.
    EXPECT_STREQ(FileNameOf("a/b\\c/d.cpp"), "d.cpp");
    EXPECT_STREQ(FileNameOf("a\\b/c\\d.cpp"), "d.cpp");
    EXPECT_STREQ(FileNameOf("plain.cpp"), "plain.cpp");
    EXPECT_STREQ(FileNameOf("dir/"), "");
}
