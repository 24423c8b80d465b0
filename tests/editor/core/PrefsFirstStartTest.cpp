// The editor's first start over the real core: with a fixed random draw and
// clock, the preferences file is written before the first frame, byte for
// byte the committed fixture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "editor/core/Editor.h"
#include "editor/ui/EditorUI.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Random.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "CoreUiTest.h"

using namespace PL;

namespace {

// The client id's number is a ^ b << 16 ^ c << 24 of three draws: 42, 0, 0.
int32_t g_draws = 0;
int32_t FixedDraw() { return g_draws++ == 0 ? 42 : 0; }
int64_t FixedClock() { return 1700000000; }

class PrefsFirstStart : public test::CoreUiTest {
protected:
    void SetUp() override {
        CoreUiTest::SetUp();
        ImGui::GetIO().IniFilename = nullptr;
        g_draws = 0;
        SetRandomFunction(&FixedDraw);
        SetWallClockSource(&FixedClock);
    }
    void TearDown() override {
        CoreUiTest::TearDown();
        SetRandomFunction(nullptr);
        SetWallClockSource(nullptr);
    }
};

TEST_F(PrefsFirstStart, WritesTheFixtureBeforeTheFirstFrame) {
    const std::string folder = dir.Path() + "/prefs/";
    ui = std::make_unique<EditorUI>();
    ui->CreatePanes();
    ui->SetPrefsFolder(folder);
    ui->InitPrefs();
    EXPECT_TRUE(ui->WillBuildDefaultLayout());
    const std::string file = ReadFile(folder + "plotloom.prefs");
    ASSERT_EQ(file.size(), 792u);
    EXPECT_EQ(file, ReadFile(PL_SOURCE_DIR "/tests/editor/ui/fixtures/prefs/first-start.prefs"));
    struct stat st {};
    ASSERT_EQ(::stat((folder + "plotloom.prefs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
