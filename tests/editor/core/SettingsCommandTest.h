#pragma once
// A fresh editor root over a temporary project folder, stepped on a fake
// clock, with the log kept so a test can look for a command's warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/EngineTickTest.h"
#include "support/TempDir.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "services/AnalyticsManager.h"

namespace PL::test {

class SettingsCommandTest : public EngineTickTest {
protected:
    void SetUp() override {
        EngineTickTest::SetUp();
        InstallEditorServiceFactories();
        AnalyticsManager::ResetProcessState();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        Log().clear();
        SetBreakFunction([] {});
        SetLogCallbacks([](const char* text) { Log().push_back(text); },
                        [](const char* text) { Log().push_back(text); });
        std::filesystem::create_directories(dir / "user");
        SetAllowedUserFolder((dir / "user").c_str());
        root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    }
    void TearDown() override {
        root.Reset();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        SetAllowedUserFolder(nullptr);
        SetLogCallbacks(nullptr, nullptr);
        SetBreakFunction(nullptr);
        AnalyticsManager::ResetProcessState();
        EngineTickTest::TearDown();
    }

    // Starts a game of an empty scene; the play root is current afterwards.
    Handle<AppRoot> StartPlay() {
        Scene_new();
        Player_start((dir / "user/playerScene.pls").c_str());
        EXPECT_TRUE(Player_is_running());
        return GetPlayModeAppRoot(false);
    }

    // How many log lines hold all the parts.
    static int Warnings(const std::vector<std::string>& parts) {
        int n = 0;
        for (const std::string& line : Log()) {
            bool all = true;
            for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
            n += all ? 1 : 0;
        }
        return n;
    }
    static std::vector<std::string>& Log() {
        static std::vector<std::string> lines;
        return lines;
    }

    TempDir dir;
    Handle<AppRoot> root;
};

} // namespace PL::test
