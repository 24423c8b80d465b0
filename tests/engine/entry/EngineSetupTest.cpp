/*
 * Checks the two tables the entry layer installs, object types and scene processors, when they are
 * missing and after they are installed. In both tests the engine is used without the table, must
 * log exactly one line, and must work once the table is in place. Type registration happens once
 * per process, so its test runs in a child process and reports through the exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/FourCC.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineSetup.h"
#include "engine/entry/ObjectTypeTable.h"
#include "engine/scene/Scene.h"

namespace PL {
namespace {

// Points to a vector local to the running test, so it is set back to null before that vector goes
// away. Capture drops lines while it is null.
std::vector<std::string>* g_lines = nullptr;
void Capture(const char* text) {
    if (g_lines) g_lines->push_back(text);
}

bool Registered(uint32_t code) {
    HandleBase object(CreateObject(code, 0));
    return object.IsValid();
}

// Before the entry has handed core the type table, registering must not use
// up the once-only registration: it logs, and a later call registers.
int RegisterBeforeAndAfterTheTable() {
    // Each failing step returns its own number from 1 to 5, which becomes the child's exit code
    // and tells which step went wrong.
    std::vector<std::string> lines;
    g_lines = &lines;
    SetLogCallbacks(&Capture, &Capture);
    SetObjectTypeTable(nullptr, 0);
    RegisterObjectTypes();
    SetLogCallbacks(nullptr, nullptr);
    g_lines = nullptr;
    if (GetObjectTypeRegistrationRuns() != 0) return 1;
    if (Registered(FourCC("ATWT"))) return 2;
    if (lines.size() != 1 || lines[0].find("no object-type table") == std::string::npos) return 3;
    InstallObjectTypeTable();
    RegisterObjectTypes();
    if (GetObjectTypeRegistrationRuns() != 1) return 4;
    if (!Registered(FourCC("ATWT"))) return 5;
    return 0;
}

TEST(EngineSetupDeathTest, RegisteringBeforeTheTableIsInstalledIsLoggedAndNotFinal) {
    // A fresh process: nothing may have registered the types yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RegisterBeforeAndAfterTheTable()), ::testing::ExitedWithCode(0), "");
}

TEST(EngineSetupTest, ScenesWithoutAProcessorTableRunNoProcessorsAndSaySo) {
    Handle<AppRoot> root = GetEditorAppRoot(true);
    std::vector<std::string> lines;
    g_lines = &lines;
    SetLogCallbacks(&Capture, &Capture);
    Scene::SetProcessorTable(nullptr, 0);
    // A scene takes its processors when it is created: this one still has none at the checks,
    // although the table is installed by then.
    Handle<Scene> bare = NewObject<Scene>(root->GetPool());
    InstallProcessorTable();
    Handle<Scene> full = NewObject<Scene>(root->GetPool());
    SetLogCallbacks(nullptr, nullptr);
    g_lines = nullptr;
    EXPECT_EQ(bare->GetProcessorCount(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no processor table"), std::string::npos);
    EXPECT_GT(full->GetProcessorCount(), 0);
    EXPECT_TRUE(full->snippetProcessor.IsValid());
}

} // namespace
} // namespace PL
