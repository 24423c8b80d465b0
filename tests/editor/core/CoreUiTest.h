#pragma once
// Panes over the real editor core: an editor root whose assets live in a
// temporary project folder, the UI driver that clicks and types, and the
// saved files and undo steps the tests compare.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/PlayCommands.h"
#include "editor/ui/EditorUI.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/UndoManager.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

namespace PL::test {

class CoreUiTest : public UiDriver {
protected:
    void SetUp() override {
        UiDriver::SetUp();
        InstallEditorServiceFactories();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        std::filesystem::create_directories(dir / "project");
        root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((dir / "project/").c_str());
    }
    void TearDown() override {
        if (m_inFrame) EndFrame();
        ReleasePanes();
        ui.reset();
        root.Reset();
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        UiDriver::TearDown();
    }
    // What a test holds of the root goes before the root does.
    virtual void ReleasePanes() {}

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The current scene as saved to the project's "Main.pls".
    std::string SceneFile() {
        const std::string path = dir / "project/Main.pls";
        EXPECT_TRUE(Scene_save(path.c_str(), 0));
        return ReadFile(path);
    }
    // The current scene's object of that name (the last one), or none.
    Handle<GameObject> ObjectNamed(const char* name) const {
        Handle<GameObject> found;
        for (const Handle<GameObject>& o : root->sceneManager->GetCurrentScene()->GetObjects())
            if (o->GetName().IsValid() && std::string(o->GetName()->CStr()) == name) found = o;
        return found;
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (int32_t i = 0; i < root->undoManager->GetCheckpointCount(); ++i)
            labels.push_back(root->undoManager->GetCheckpoint(i)->GetLabel());
        return labels;
    }

    TempDir dir;
    Handle<AppRoot> root;
    std::unique_ptr<EditorUI> ui;
    StageView view;
};

} // namespace PL::test
