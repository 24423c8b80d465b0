// The speech, voice-over, translation and action generation commands over a
// real editor root whose services talk to a loopback server.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/GenerationCommands.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/Project.h"
#include "engine/sound/SoundManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "services/AnalyticsManager.h"
#include "services/AudioGenerationManager.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

using namespace PL;
using PL::test::LoopbackHttpServer;

namespace {

using Reply = LoopbackHttpServer::Reply;

class SpeechTranslationCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        InstallEditorServiceFactories();
        AnalyticsManager::ResetProcessState();
        server.SetReply("POST", "/g/collect", {});
        Reply voices;
        voices.body = R"({"voices":[{"voice_id":"id-anna","name":"Anna"},{"voice_id":"id-ben","name":"Ben"}]})";
        server.SetReply("GET", "/tts/v1/voices", voices);
        OnlineServiceSettings settings;
        settings.statisticsCollector = server.Url();
        settings.openaiBase = server.Url("");
        settings.openaiTranslationKey = "translation-key";
        settings.openaiActionsKey = "actions-key";
        settings.ttsBase = server.Url("/tts");
        settings.ttsKey = "0123456789abcdef0123456789abcdef";
        SetOnlineServiceSettings(settings);
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        root->assetDatabase->SetBaseFolder((folder.Path() + "/").c_str());
        root->project->usageStatistics = 1;
        Analytics_start("0123456789.9876543210");
        ASSERT_TRUE(TickUntil([] { return Voice_get_count() == 2; }));
    }
    void TearDown() override {
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        server.Stop();
        SetOnlineServiceSettings(OnlineServiceSettings());
        AnalyticsManager::ResetProcessState();
    }
    bool TickUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Engine_tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Settle() {
        Handle<NetworkRequestJob> job = root->networkManager->GetJob();
        ASSERT_TRUE(TickUntil([&] { return job->GetFinishedCount() >= job->GetAddedCount(); }));
        for (int i = 0; i < 3; ++i)
            Engine_tick();
    }
    std::vector<std::string> Events(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& r : server.Requests())
            if (r.path == "/g/collect" && r.target.find("&en=" + name + "&") != std::string::npos) out.push_back(name);
        return out;
    }
    Handle<TextDatabase> Database(const char* name) { return root->textDatabaseManager->GetDatabase(name); }
    void Put(const char* database, const char* folder, const char* key, const char* text) {
        Handle<TextDatabase> db = Database(database);
        db->SetText(key, text);
        if (folder) db->SetFolder(key, folder);
    }
    // The texts sent for speech, in order.
    std::vector<std::string> Spoken() {
        std::vector<std::string> out;
        for (const auto& r : server.Requests()) {
            if (r.path.rfind("/tts/v1/text-to-speech/", 0) != 0) continue;
            rapidjson::Document body;
            body.Parse(r.body.c_str());
            out.push_back(body.HasParseError() ? "<invalid>" : body["text"].GetString());
        }
        return out;
    }
    // (database, key, page) of every speech request the audio manager holds.
    std::vector<std::string> Remembered() {
        std::vector<std::string> out;
        for (int32_t id = 0; id < 200; ++id) {
            if (const SpeechRequestInfo* info = root->audioGenerationManager->FindSpeechRequest(id))
                out.push_back(info->databaseName->Str() + "/" + info->key->Str() + "/" +
                              std::to_string(info->pieceIndex));
        }
        return out;
    }
    std::string TranslationTable(size_t request) {
        std::vector<LoopbackHttpServer::Request> sent;
        for (const auto& r : server.Requests())
            if (r.path == "/v1/chat/completions") sent.push_back(r);
        if (request >= sent.size()) return "<none>";
        rapidjson::Document body;
        if (body.Parse(sent[request].body.c_str()).HasParseError()) return "<invalid>";
        return body["messages"][1]["content"].GetString();
    }

    TempDir folder;
    LoopbackHttpServer server;
    Handle<AppRoot> root;
};

TEST_F(SpeechTranslationCommandsTest, VoiceOverSpeaksEveryNonEmptyPageOfThePrefixedEntries) {
    Put("Default", "Intro", "Line1", "Hi");
    Put("Default", nullptr, "IntroOutro", "A<p><p>B");
    Put("Default", nullptr, "Other", "<p>X<p>Y");
    Generate_vo("Ben", "Default", "Intro");
    // Remembered until each answer is handled (these get 404s, which save nothing).
    std::vector<std::string> remembered = Remembered();
    std::sort(remembered.begin(), remembered.end());
    EXPECT_EQ(remembered, (std::vector<std::string>{"Default/IntroOutro/0", "Default/IntroOutro/2", "Default/Line1/0"}));
    Settle();
    EXPECT_TRUE(Remembered().empty());
    std::vector<std::string> spoken = Spoken(); // the server sees them in any order
    std::sort(spoken.begin(), spoken.end());
    EXPECT_EQ(spoken, (std::vector<std::string>{"A", "B", "Hi"}));

    Generate_vo("Ben", "Default", "");
    Settle();
    spoken = Spoken();
    std::sort(spoken.begin(), spoken.end());
    EXPECT_EQ(spoken, (std::vector<std::string>{"A", "A", "B", "B", "Hi", "Hi", "X", "Y"}));
    EXPECT_EQ(Events("Generate_vo").size(), 2u);
}

TEST_F(SpeechTranslationCommandsTest, EveryDatabaseAndAnUnknownVoice) {
    Put("Default", nullptr, "Hello", "Hi");
    Put("French", nullptr, "Hello", "Salut");
    Put("German", nullptr, "Hello", "Hallo");
    Generate_vo("Anna", nullptr, nullptr);
    Settle();
    std::vector<std::string> spoken = Spoken();
    std::sort(spoken.begin(), spoken.end());
    EXPECT_EQ(spoken, (std::vector<std::string>{"Hallo", "Hi", "Salut"}));
    EXPECT_EQ(Events("Generate_vo").size(), 4u) << "one for the call and one per database";

    const size_t before = server.RequestCount();
    Generate_vo("Nobody", nullptr, nullptr);
    EXPECT_TRUE(Remembered().empty()) << "a request that was never sent is not remembered";
    EXPECT_STREQ(Speech_get_status(), "Select a voice first.");
    Settle();
    EXPECT_EQ(Spoken().size(), 3u) << "an unknown voice sends nothing";
    EXPECT_EQ(Events("Generate_vo").size(), 8u);
    EXPECT_EQ(server.RequestCount() - before, 4u) << "only the usage events";
}

TEST_F(SpeechTranslationCommandsTest, TranslationSendsDefaultsFolderAndCreatesTheTarget) {
    Put("Default", "Intro", "Line1", "Hello");
    Put("Default", "Intro", "Line2", "Bye");
    Put("Default", "Menu", "Start", "Start game");
    Put("German", nullptr, "Line1", "Hallo");
    TextDB_set_current("German");
    ASSERT_FALSE(root->textDatabaseManager->Exists("French"));
    const int32_t id = Generate_translations("French", "Intro", "Line2");
    ASSERT_GE(id, 0);
    EXPECT_TRUE(root->textDatabaseManager->Exists("French"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/" + Database("French")->GetFileName()))
        << "a new database's file is written at once";
    EXPECT_STREQ(Translation_get_status(), "%Translation request sent.");
    Settle();
    EXPECT_EQ(TranslationTable(0), "Translate to French\n```tsv\nkey\tvalue\tcomment\nIntro/Line1\tHello\t\n"
                                   "Intro/Line2\tBye\t\n```");
    EXPECT_EQ(Events("Generate_translations").size(), 1u);

    EXPECT_EQ(Generate_translations("French", "Nothing here", nullptr), -1);
}

TEST_F(SpeechTranslationCommandsTest, TextDatabaseNamesThatAreRefused) {
    TextDB_create("a_b");
    struct {
        const char* name;
        bool created;
    } cases[] = {
        {"", false}, {"   ", false}, {"tab\there", false}, {"line\nbreak", false},
        {"a/b", false}, // its file would be "a_b"'s
        {"../x", true}, {"Fran\xC3\xA7" "ais", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = root->textDatabaseManager->GetDatabases().size();
        TextDB_create(c.name);
        EXPECT_EQ(root->textDatabaseManager->GetDatabases().size(), before + (c.created ? 1 : 0));
    }
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/Text Database (___x).txt"));
}

TEST_F(SpeechTranslationCommandsTest, APlayRootGivesEveryEmptyResult) {
    Put("Default", nullptr, "Hello", "Hi");
    GetPlayModeAppRoot(true);
    ASSERT_NE(GetCurrentAppRoot().GetId(), root.GetId());
    const size_t before = server.RequestCount();
    EXPECT_EQ(Generate_actions("wait"), -1);
    EXPECT_EQ(Generate_speech("Hi", "Anna"), -1);
    Generate_vo("Anna", "Default", nullptr);
    EXPECT_EQ(Generate_translations("French", nullptr, nullptr), -1);
    Speech_play_result(0);
    EXPECT_FALSE(Speech_is_pending(0));
    EXPECT_EQ(Speech_get_voice_count(), 0);
    EXPECT_STREQ(Speech_get_voice_name(0), "(none)");
    EXPECT_EQ(Voice_get_count(), 0);
    EXPECT_EQ(Voice_get_name(0), nullptr);
    EXPECT_STREQ(Speech_get_status(), "");
    EXPECT_STREQ(Translation_get_status(), "");
    EXPECT_FALSE(Generate_is_pending(0));
    UnregisterAppRoot(GetPlayerPool());
    Settle();
    for (const auto& r : server.Requests()) {
        EXPECT_TRUE(r.path == "/g/collect" || r.path == "/tts/v1/voices") << r.path;
    }
    EXPECT_GE(server.RequestCount(), before);
    EXPECT_TRUE(Spoken().empty());
    EXPECT_EQ(TranslationTable(0), "<none>");
}

TEST_F(SpeechTranslationCommandsTest, VoiceQueriesOutOfRange) {
    EXPECT_STREQ(Speech_get_voice_name(0), "Anna");
    EXPECT_STREQ(Speech_get_voice_name(2), "(none)");
    EXPECT_STREQ(Speech_get_voice_name(-1), "(none)");
    EXPECT_STREQ(Voice_get_name(1), "Ben");
    EXPECT_EQ(Voice_get_name(2), nullptr);
    EXPECT_EQ(Speech_get_voice_count(), Voice_get_count());
}

} // namespace
