#pragma once
// A play root stepped at 1/16 s with text boxes in DejaVu fonts, and a
// readable form of a code stream.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Utf8.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/SceneAsset.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/InputManager.h"
#include "engine/text/TextComponent.h"
#include "support/ActionHarness.h"
#include "support/MediaTestUtil.h"

namespace PLTest {

// Visible codes as UTF-8, control codes as <LF>, <FF> and <CLR>, style
// code -k as [k].
inline std::string StreamText(const std::vector<int32_t>& codes) {
    std::string out;
    for (int32_t c : codes) {
        if (c < 0) {
            out += "[" + std::to_string(-c) + "]";
        } else if (c == 0x0A) {
            out += "<LF>";
        } else if (c == 0x0C) {
            out += "<FF>";
        } else if (c == 0x17) {
            out += "<CLR>";
        } else {
            PL::AppendUtf8(out, static_cast<uint32_t>(c));
        }
    }
    return out;
}

inline std::vector<int32_t> Decoded(const std::string& text) {
    std::vector<uint32_t> points = PL::DecodeUtf8(text);
    return std::vector<int32_t>(points.begin(), points.end());
}

// A font registered under name and loaded from the file.
inline PL::Handle<PL::FontAsset> LoadFont(PL::AssetDatabase& db, const char* name, const std::string& path) {
    PL::Handle<PL::FontAsset> font = db.FindOrAdd<PL::FontAsset>(name);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    uint8_t* copy = PL::AllocBytes(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    font->Decode(copy, static_cast<uint32_t>(bytes.size()));
    return font;
}

class TextPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        PL::SoundManager::SetDeviceMode(PL::SoundManager::DeviceMode::kNone);
        play = std::make_unique<PL::test::PlayHarness>(0.0625);
        root = play->root;
        scene = play->scene;
        LoadFonts();
    }
    void TearDown() override {
        for (const PL::Handle<PL::GameObject>& o : objects) scene->RemoveObject(o);
        objects.clear();
        mono = {};
        sans = {};
        db = {};
        scene = {};
        root = {};
        if (editor) PL::UnregisterAppRoot(0);
        play.reset();
    }

    // Switches to the editor root (pool 0) with an empty current scene.
    void UseEditorRoot() {
        for (const PL::Handle<PL::GameObject>& o : objects) scene->RemoveObject(o);
        objects.clear();
        editor = true;
        root = PL::GetEditorAppRoot(true);
        PL::Handle<PL::SceneAsset> asset = PL::NewObject<PL::SceneAsset>(0);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        LoadFonts();
    }
    void LoadFonts() {
        pool = root->GetPool();
        db = root->assetDatabase;
        mono = LoadFont(*db, "DejaVuSansMono.ttf", DejaVuSansMonoPath());
        sans = LoadFont(*db, "DejaVuSans.ttf", DejaVuSansPath());
        ASSERT_TRUE(mono->IsLoaded());
        ASSERT_TRUE(sans->IsLoaded());
    }
    // One frame: in play mode time moves by 1/16 s first.
    void Frame() {
        if (editor) {
            scene->Update();
        } else {
            play->Frame();
        }
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The key pressed in one frame and released in the next; the release
    // is seen in the second frame.
    void PressKey(uint32_t key) {
        const uint64_t mask = uint64_t{1} << key;
        root->inputManager->OnKeyDown(mask);
        Frame();
        root->inputManager->EndFrame();
        root->inputManager->OnKeyUp(mask);
        Frame();
        root->inputManager->EndFrame();
    }
    PL::Handle<PL::GameObject> AddObject() {
        PL::Handle<PL::GameObject> o = PL::NewObject<PL::GameObject>(pool);
        scene->AddObject(o);
        objects.push_back(o);
        return o;
    }

    // A box on a new object of the scene.
    PL::Handle<PL::TextComponent> Box(const PL::Handle<PL::FontAsset>& font, int32_t size, float width, float height,
                                      const std::string& text = "") {
        PL::Handle<PL::GameObject> o = AddObject();
        PL::Handle<PL::TextComponent> box = o->AddComponent<PL::TextComponent>();
        box->SetFont(font);
        box->SetSize(size);
        box->SetBoxSize(width, height);
        if (!text.empty()) box->SetText(text);
        return box;
    }
    // Advance of one glyph of the monospaced font.
    float MonoAdvance(int32_t size) const { return mono->GetKernedAdvance(size, 'M', 0); }

    std::unique_ptr<PL::test::PlayHarness> play;
    bool editor = false;
    PL::Handle<PL::AppRoot> root;
    PL::Handle<PL::Scene> scene;
    int32_t pool = 0;
    PL::Handle<PL::AssetDatabase> db;
    PL::Handle<PL::FontAsset> mono;
    PL::Handle<PL::FontAsset> sans;
    std::vector<PL::Handle<PL::GameObject>> objects;
};

} // namespace PLTest
