/*
 * Builds an engine root over a temporary folder for text database tests and lets them watch its
 * events and log. SetUp makes an editor root through MakeRoot, which also fills the handles the
 * helpers work on and hooks up the recorder and the log callbacks. A test then writes files, acts
 * on the manager, and calls Drain to deliver queued events and get the keys heard. Log lines
 * collect in one list for the whole process, which MakeRoot empties.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/core/Log.h"
#include "engine/core/StorageInterface.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

// Records the keys of the 'TKCE' events it hears; "*" for an event without one.
class KeyEventRecorder : public EventManager::EventReceiver {
public:
    int64_t GetEventType() const override { return EventTypeOf(TextKeyChangedEvent::kType); }
    void OnEvent(const Handle<Event>& event) override {
        auto* changed = dynamic_cast<TextKeyChangedEvent*>(event.Get());
        keys.push_back(changed && changed->key.IsValid() ? changed->key->Str() : std::string("*"));
    }
    std::vector<std::string> keys;
};

// A static list, because the log callbacks capture nothing and so cannot reach the fixture.
inline std::vector<std::string>& CapturedLog() {
    static std::vector<std::string> lines;
    return lines;
}

// A root of its own over a fresh project folder, so no asset or database of
// another test is seen.
class TextRootTest : public ::testing::Test {
protected:
    void SetUp() override { MakeRoot(AppRoot::kModeEditor); }
    void TearDown() override {
        // Capturing stops first, so what the shutdown below logs is not recorded.
        SetLogCallbacks(nullptr, nullptr);
        if (root.IsValid()) {
            manager->Reset();
            UnregisterAppRoot(pool);
        }
    }

    void MakeRoot(int32_t mode) {
        pool = ObjectTable::Instance().CreatePool();
        root = NewObject<AppRoot>(pool);
        if (mode == AppRoot::kModeEditor) {
            root->InitEditor();
        } else {
            root->InitPlayMode(Handle<AppRoot>());
        }
        base = dir.Path() + "/";
        root->assetDatabase->SetBaseFolder(base.c_str());
        assets = root->assetDatabase;
        manager = root->textDatabaseManager;
        recorder = NewObject<KeyEventRecorder>(pool);
        root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(recorder));
        // Emptied and hooked up only after the root is initialised, so Logged sees neither an
        // earlier test's lines nor those of the setup above.
        CapturedLog().clear();
        SetLogCallbacks([](const char* text) { CapturedLog().push_back(text); },
                        [](const char* text) { CapturedLog().push_back(text); });
    }

    void WriteFile(const std::string& name, const std::string& bytes) {
        // A failed ASSERT returns from this helper only; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(WriteBytes(dir / name, bytes.data(), bytes.size())) << name;
    }
    std::string ReadFile(const std::string& name) const {
        std::vector<uint8_t> bytes = ReadBytes(dir / name);
        return std::string(bytes.begin(), bytes.end());
    }
    // Delivers what is queued; returns the text-key events heard.
    std::vector<std::string> Drain() {
        // Keys heard before this call are dropped, so the result covers one delivery.
        recorder->keys.clear();
        root->eventManager->ProcessEvents();
        return recorder->keys;
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : CapturedLog())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    TempDir dir;
    std::string base;
    int32_t pool = 0;
    Handle<AppRoot> root;
    Handle<AssetDatabase> assets;
    Handle<TextDatabaseManager> manager;
    Handle<KeyEventRecorder> recorder;
};

} // namespace PL
