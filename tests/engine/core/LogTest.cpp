#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"

using namespace PL;

namespace {
std::vector<std::string> g_log, g_err;
int g_breaks = 0;
void CaptureLog(const char* t) { g_log.push_back(t); }
void CaptureErr(const char* t) { g_err.push_back(t); }
void CountBreak() { ++g_breaks; }

class LogTest : public ::testing::Test {
protected:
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
    LogMessage("hello %d", "/a/b/file.cpp", 12, 5);
    AssertWarning(false, "warn %s", "dir\\w.cpp", 3, "x");
    AssertWarning(true, "never", "w.cpp", 3);
    LogError("bad %s", "e.cpp", 7, "thing");
    AssertFailed(false, "cond %d", "x/y\\z/a.cpp", 9, 1);
    AssertFailed(true, "never", "a.cpp", 9);
    EXPECT_EQ(g_log, (std::vector<std::string>{"file.cpp:12: hello 5", "WARNING ASSERT: warn x (w.cpp:3)"}));
    EXPECT_EQ(g_err, (std::vector<std::string>{"e.cpp:7: bad thing", "ASSERT FAILED: cond 1 (a.cpp:9)"}));
    EXPECT_EQ(g_breaks, 2);
}

TEST_F(LogTest, MacrosCarryFileAndLine) {
    PL_LOG("plain");
    PL_LOG("n=%d", 3);
    PL_WARN_ASSERT(1 == 2, "w");
    ASSERT_EQ(g_log.size(), 3u);
    EXPECT_EQ(g_log[0].rfind("LogTest.cpp:", 0), 0u);
    EXPECT_NE(g_log[1].find(": n=3"), std::string::npos);
    EXPECT_EQ(g_log[2].rfind("WARNING ASSERT: w (LogTest.cpp:", 0), 0u);
}

TEST_F(LogTest, LongMessagesAreCutToTheirBuffers) {
    std::string big(5000, 'm');
    LogMessage("%s", "f.cpp", 1, big.c_str());
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].size(), 2047u);
    EXPECT_EQ(g_log[0].rfind("f.cpp:1: mmm", 0), 0u);
    LogError("%s", "f.cpp", 1, big.c_str());
    AssertFailed(false, "%s", "f.cpp", 1, big.c_str());
    ASSERT_EQ(g_err.size(), 2u);
    EXPECT_EQ(g_err[0].size(), 1023u);
    EXPECT_EQ(g_err[1].size(), 1023u);
}

TEST(LogNoSink, GoesToStandardError) {
    SetLogCallbacks(nullptr, nullptr);
    testing::internal::CaptureStderr();
    LogMessage("to stderr %d", "s.cpp", 4, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "s.cpp:4: to stderr 1\n");
}

TEST(LogPaths, FileNameOf) {
    EXPECT_STREQ(FileNameOf("a/b\\c/d.cpp"), "d.cpp");
    EXPECT_STREQ(FileNameOf("a\\b/c\\d.cpp"), "d.cpp");
    EXPECT_STREQ(FileNameOf("plain.cpp"), "plain.cpp");
    EXPECT_STREQ(FileNameOf("dir/"), "");
}
