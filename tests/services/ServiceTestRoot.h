#pragma once
// An editor root with the online services, stepped frame by frame through
// Engine_tick, with the settings pointed at a loopback server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/entry/EngineEntry.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"
#include "services/OnlineServices.h"
#include "support/EngineTickTest.h"
#include "support/LoopbackHttpServer.h"
#include "support/Patience.h"

namespace PL::test {

// Records the ids of every 'NETE' event its root delivers.
class CompletionRecorder : public EventManager::EventReceiver {
public:
    int64_t GetEventType() const override { return EventTypeOf(NetworkRequestCompletedEvent::kType); }
    void OnEvent(const Handle<Event>& event) override {
        ids.push_back(static_cast<NetworkRequestCompletedEvent*>(event.Get())->requestId);
    }
    std::vector<int32_t> ids;
};

class ServiceRootTest : public EngineTickTest {
protected:
    void SetUp() override {
        EngineTickTest::SetUp();
        InstallOnlineServiceFactories();
        settings = OnlineServiceSettings();
        ConfigureSettings(settings);
        SetOnlineServiceSettings(settings);
        MakeRoot();
    }
    void TearDown() override {
        recorder = Handle<CompletionRecorder>();
        UnregisterAppRoot(0);
        server.Stop();
        SetOnlineServiceSettings(OnlineServiceSettings());
        EngineTickTest::TearDown();
    }
    // Tests adjust the settings before the root is built.
    virtual void ConfigureSettings(OnlineServiceSettings&) {}

    void MakeRoot() {
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        ASSERT_TRUE(root.IsValid());
        ASSERT_TRUE(root->networkManager.IsValid());
        network = root->networkManager;
        recorder = NewObject<CompletionRecorder>(0);
        root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(recorder));
    }

    Handle<StringObject> Text(const std::string& text) { return StringObject::CreateFromString(0, text); }
    std::vector<Handle<StringObject>> Texts(const std::vector<std::string>& texts) {
        std::vector<Handle<StringObject>> out;
        for (const std::string& t : texts)
            out.push_back(Text(t));
        return out;
    }

    // Steps frames until the condition holds; false after a busy machine's
    // patience.
    bool TickUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    LoopbackHttpServer server;
    OnlineServiceSettings settings;
    Handle<AppRoot> root;
    Handle<NetworkManager> network;
    Handle<CompletionRecorder> recorder;
};

} // namespace PL::test
