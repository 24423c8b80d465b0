#pragma once
// Shared pieces of the chat and speech service tests: replies as the
// services send them, and the log kept so no key ever reaches it.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "ServiceTestRoot.h"
#include "engine/core/Log.h"

namespace PL::test {

// A chat-completions reply whose choices carry these contents, escaped as JSON.
inline std::string ChatReply(const std::vector<std::string>& contents) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("choices");
    writer.StartArray();
    for (const std::string& content : contents) {
        writer.StartObject();
        writer.Key("message");
        writer.StartObject();
        writer.Key("role");
        writer.String("assistant");
        writer.Key("content");
        writer.String(content.data(), static_cast<rapidjson::SizeType>(content.size()));
        writer.EndObject();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

inline std::string& ServiceLog() {
    static std::string text;
    return text;
}
inline void CaptureServiceLog(const char* text) { ServiceLog() += text ? text : ""; }

// A root whose chat and speech services point at the loopback server.
class ChatServiceTest : public ServiceRootTest {
protected:
    void ConfigureSettings(OnlineServiceSettings& s) override {
        s.openaiBase = server.Url("");
        s.openaiTranslationKey = "translation-secret-7f3a";
        s.openaiActionsKey = "actions-secret-91bc";
        s.ttsBase = server.Url("/tts");
        s.ttsKey = "0123456789abcdef0123456789abcdef";
        s.timeout = 1.5; // the time-out cases wait for it
        Configure(s);
    }
    // A test's own changes, after the defaults above.
    virtual void Configure(OnlineServiceSettings&) {}
    void SetUp() override {
        ServiceLog().clear();
        SetLogCallbacks(&CaptureServiceLog, &CaptureServiceLog);
        ServiceRootTest::SetUp();
    }
    void TearDown() override {
        for (const std::string& secret : {settings.openaiTranslationKey, settings.openaiActionsKey, settings.ttsKey}) {
            if (secret.empty()) continue;
            EXPECT_EQ(ServiceLog().find(secret), std::string::npos) << "a key reached the log";
        }
        SetLogCallbacks(nullptr, nullptr);
        ServiceRootTest::TearDown();
    }
    std::vector<LoopbackHttpServer::Request> On(const std::string& path) const {
        std::vector<LoopbackHttpServer::Request> out;
        for (const auto& r : server.Requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    bool Settled() const { return network->GetJob()->GetFinishedCount() >= network->GetJob()->GetAddedCount(); }
    void Settle() {
        ASSERT_TRUE(TickUntil([&] { return Settled(); }));
        for (int i = 0; i < 3; ++i)
            Tick();
    }
};

} // namespace PL::test
