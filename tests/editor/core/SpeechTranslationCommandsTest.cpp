// The speech, voice-over, translation and action generation commands over a
// real editor root whose services talk to a loopback server.
#include "TestPaths.h"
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
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "editor/core/TextDBCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/media/SoundAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabaseManager.h"
#include "services/AnalyticsManager.h"
#include "services/AudioGenerationManager.h"
#include "services/TranslationGenerationManager.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"
#include "support/LoopbackHttpServer.h"
#include "engine/media/SoundDecoder.h"
#include "support/Patience.h"
#include "support/SoundTestUtil.h"
#include "support/TempDir.h"

using namespace PL;
using PL::test::LoopbackHttpServer;

namespace {

using Reply = LoopbackHttpServer::Reply;

// Each test works on one editor root, a server that records every request it gets, and a temporary
// project folder. A test fills text databases with Put, sets the server's answers, runs a command,
// and ticks the engine until the answers are in. It then reads back the recorded requests, the
// databases and the written files.
class SpeechTranslationCommandsTest : public ::testing::Test {
protected:
    // The server's replies and the service settings are set before the editor root is made, so the
    // root's services find the loopback addresses from their first request. Moving the root's
    // creation up would let them start with other settings.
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
        // Undo works on an open scene.
        Handle<SceneAsset> scene = NewObject<SceneAsset>(0);
        scene->Decode(nullptr, 0);
        root->sceneManager->SetScene(scene);
        Analytics_start("0123456789.9876543210");
        // The voice list arrives over the network, so its two entries, Anna and Ben, are there
        // only after some frames. Tests name voices, and the speech requests go out under the ids
        // from this list, so no test may start before it is in.
        ASSERT_TRUE(TickUntil([] { return Voice_get_count() == 2; }));
    }
    // The player's root goes first, which also covers a test that stopped early while a game was
    // playing. The server stops only once both roots are unregistered, and the process-wide
    // settings and statistics state are reset so the next test does not inherit them.
    void TearDown() override {
        UnregisterAppRoot(GetPlayerPool());
        UnregisterAppRoot(0);
        server.Stop();
        SetOnlineServiceSettings(OnlineServiceSettings());
        AnalyticsManager::ResetProcessState();
    }
    // The condition is tested before the first frame, so one that already holds costs no tick. The
    // deadline is looked at only between ticks, and false means it passed with the condition still
    // unmet. The short sleep leaves time for the server to answer between frames.
    bool TickUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Engine_tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The added count is read again on each pass, so a request that an answer sets off while
    // ticking is waited for too. The extra frames let the managers act on the last answers. A
    // failed ASSERT here leaves only this method, and the calling test goes on.
    void Settle() {
        Handle<NetworkRequestJob> job = root->networkManager->GetJob();
        ASSERT_TRUE(TickUntil([&] { return job->GetFinishedCount() >= job->GetAddedCount(); }));
        for (int i = 0; i < 3; ++i)
            Engine_tick();
    }
    // Gives the name once for each matching event, so callers use the size as a count. The
    // ampersands on both sides keep a longer event name that starts with the same letters from
    // matching.
    std::vector<std::string> Events(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& r : server.Requests())
            if (r.path == "/g/collect" && r.target.find("&en=" + name + "&") != std::string::npos) out.push_back(name);
        return out;
    }
    Handle<TextDatabase> Database(const char* name) { return root->textDatabaseManager->GetDatabase(name); }
    // Writes straight into the database without going through an editor command. A null folder
    // leaves the key's folder as it is. Tests call this for names such as French with no create
    // command before it, so they rely on GetDatabase giving a usable database for a new name. The
    // folder parameter hides the fixture's TempDir member of the same name.
    void Put(const char* database, const char* folder, const char* key, const char* text) {
        Handle<TextDatabase> db = Database(database);
        db->SetText(key, text);
        if (folder) db->SetFolder(key, folder);
    }
    // The texts sent for speech, in order.
    std::vector<std::string> Spoken() {
        std::vector<std::string> out;
        for (const auto& r : server.Requests()) {
            // Finding the prefix at position 0 means the path starts with it. The rest of the path
            // is the voice id, so speech for any voice is collected.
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
        // The ids are probed one by one, so a request with an id of 200 or more would not be seen.
        // The result follows id order, which is the order of databases and pages only as far as
        // ids were given out that way.
        for (int32_t id = 0; id < 200; ++id) {
            if (const SpeechRequestInfo* info = root->audioGenerationManager->FindSpeechRequest(id))
                out.push_back(info->databaseName->Str() + "/" + info->key->Str() + "/" +
                              std::to_string(info->pieceIndex));
        }
        return out;
    }
    // Counts only the chat completion requests, from 0, and gives the second message of the chosen
    // one, which carries the table. The markers in angle brackets make a missing or malformed
    // request show up as a readable mismatch instead of a crash.
    std::string TranslationTable(size_t request) {
        std::vector<LoopbackHttpServer::Request> sent;
        for (const auto& r : server.Requests())
            if (r.path == "/v1/chat/completions") sent.push_back(r);
        if (request >= sent.size()) return "<none>";
        rapidjson::Document body;
        if (body.Parse(sent[request].body.c_str()).HasParseError()) return "<invalid>";
        return body["messages"][1]["content"].GetString();
    }

    // The database's file as written now.
    std::string FileOf(const char* name) {
        Handle<TextDatabase> db = Database(name);
        // Reading includes a save, so the bytes show the database's present state even when
        // nothing has saved it yet. Comparing two results therefore checks everything the file
        // holds, not only the texts.
        EXPECT_TRUE(db->SaveToFile());
        return ReadFile(folder.Path() + "/" + db->GetFileName());
    }
    // A file that cannot be opened gives a marker, which keeps it apart from an empty file, whose
    // result is an empty string. Binary mode keeps the bytes as they are on disk, which the sound
    // files and the undo comparisons need.
    static std::string ReadFile(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return "<missing>";
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, n);
        std::fclose(f);
        return out;
    }
    // Gives only what the database itself holds. A key that has text in Default but none in the
    // target reads as empty here, which is how tests tell a translated key from an inherited one.
    std::string Text(const char* database, const char* key) { return Database(database)->GetOwnText(key); }
    // The reply is tied to the voice's id, not its name, and holds for each later request for that
    // voice until it is set again. A voice with no reply set gets a 404.
    void AnswerSpeech(const std::string& voiceId, const Reply& reply) {
        server.SetReply("POST", "/tts/v1/text-to-speech/" + voiceId, reply);
    }
    // The body is a real encoded tone because the answer must decode as a sound before it is
    // saved. AFailedSpeechReplyChangesNothing shows that other bytes are refused.
    static Reply Mp3Reply() {
        const std::vector<uint8_t> bytes = PLTest::MakeMp3(0.2, PLTest::Tone(440, 48000, 0.3f));
        Reply r;
        r.body.assign(bytes.begin(), bytes.end());
        return r;
    }

    // Members are destroyed in reverse order, so the root handle goes first, then the server, and
    // the folder last, after whatever might still write into it.
    TempDir folder;
    LoopbackHttpServer server;
    Handle<AppRoot> root;
};

// The prefix Intro takes Line1 through its folder, as Intro/Line1, and IntroOutro through its own
// key, but not Other. The text A<p><p>B has three pages: A is page 0, page 1 is empty and sends
// nothing, and B keeps index 2.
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
    // The server's record runs from the start of the test, so these eight texts are the three of
    // the first call plus all five pages of the second, which an empty prefix selects.
    EXPECT_EQ(spoken, (std::vector<std::string>{"A", "A", "B", "B", "Hi", "Hi", "X", "Y"}));
    EXPECT_EQ(Events("Generate_vo").size(), 2u);
}

// A null database name means every database, and a null prefix every entry. Each of the three
// databases has one entry, so one call speaks three texts.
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
    // The refused call still reports its usage: four events from the first call and four more from
    // this one. The request count below confirms that nothing else left the editor.
    EXPECT_EQ(Events("Generate_vo").size(), 8u);
    EXPECT_EQ(server.RequestCount() - before, 4u) << "only the usage events";
}

TEST_F(SpeechTranslationCommandsTest, TranslationSendsDefaultsFolderAndCreatesTheTarget) {
    Put("Default", "Intro", "Line1", "Hello");
    Put("Default", "Intro", "Line2", "Bye");
    Put("Default", "Menu", "Start", "Start game");
    Put("German", nullptr, "Line1", "Hallo");
    // German is made current and has its own Line1 so that the table can show where its texts come
    // from: it must hold Default's Hello, not Hallo.
    TextDB_set_current("German");
    ASSERT_FALSE(root->textDatabaseManager->Exists("French"));
    // The folder argument picks what is sent, so Menu/Start stays out. The key argument does not
    // narrow the table: both Intro lines are sent although only Line2 is named.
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

    // With no entry in the folder there is nothing to send, and the command gives -1 instead of a
    // request id.
    EXPECT_EQ(Generate_translations("French", "Nothing here", nullptr), -1);
}

TEST_F(SpeechTranslationCommandsTest, TextDatabaseNamesThatAreRefused) {
    // This database has to exist first, since the refusal of a/b is about meeting its file name.
    TextDB_create("a_b");
    struct {
        const char* name;
        bool created;
    } cases[] = {
        {"", false}, {"   ", false}, {"tab\there", false}, {"line\nbreak", false},
        {"a/b", false}, // its file would be "a_b"'s
        {"../x", false}, // its file would not give the name back
        {"Fran\xC3\xA7" "ais", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = root->textDatabaseManager->GetDatabases().size();
        TextDB_create(c.name);
        // The count is taken anew before each name, so the one name that is accepted does not
        // disturb the rows around it.
        EXPECT_EQ(root->textDatabaseManager->GetDatabases().size(), before + (c.created ? 1 : 0));
    }
    // The literal is split because a hex escape takes every hex digit after it, and the a of ais
    // would be read as part of the last byte.
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/Text Database (Fran\xC3\xA7" "ais).txt"));
}

// Generation belongs to the editor: while a game plays the commands still
// reach the editor's services, and the answers change the editor's texts
// with no undo step (the game's root has no undo list) but leave the
// project unsaved.
TEST_F(SpeechTranslationCommandsTest, DuringPlayTheEditorsServicesAnswerAndTheProjectIsUnsaved) {
    Put("Default", nullptr, "Hello", "Hello");
    Reply answer;
    // Written out, the JSON escapes give a fenced table with a header row and one line that turns
    // Hello into Hej.
    answer.body = "{\"choices\":[{\"message\":{\"content\":\"```tsv\\nkey\\tvalue\\tcomment\\nHello\\tHej\\t\\n```\"}}]}";
    server.SetReply("POST", "/v1/chat/completions", answer);
    AnswerSpeech("id-anna", Mp3Reply());
    const std::string undoBefore = Edit_get_undo_name() ? Edit_get_undo_name() : "";
    ASSERT_TRUE(Database("Default")->SaveToFile()) << "the text put is saved: only play changes it";
    Project_mark_saved();
    ASSERT_FALSE(Project_is_dirty());

    GetPlayModeAppRoot(true);
    // Without this check the test could pass with the editor's root still current and prove
    // nothing about play. The fixture's root member goes on naming the editor's root, so
    // Remembered and Text look there.
    ASSERT_NE(GetCurrentAppRoot().GetId(), root.GetId());
    EXPECT_EQ(Speech_get_voice_count(), 2);
    EXPECT_STREQ(Voice_get_name(1), "Ben");
    Generate_vo("Anna", "Default", nullptr);
    EXPECT_EQ(Remembered(), std::vector<std::string>{"Default/Hello/0"});
    const int32_t translation = Generate_translations("Swedish", nullptr, nullptr);
    ASSERT_GE(translation, 0);
    Settle(); // frames of the game: the editor's requests go on under it
    ASSERT_TRUE(root->translationGenerationManager->IsHandled(translation));
    EXPECT_EQ(Text("Default", "Hello"), "<p \"vo=VO_Default_Hello_0.mp3\">Hello");
    EXPECT_EQ(Text("Swedish", "Hello"), "Hej");
    EXPECT_TRUE(Project_is_dirty());

    // The undo queries follow the current root, so the game's root is removed before the editor's
    // undo name is compared with the one noted at the start.
    UnregisterAppRoot(GetPlayerPool());
    EXPECT_EQ(Edit_get_undo_name() ? Edit_get_undo_name() : "", undoBefore) << "no step pushed during play";
    EXPECT_TRUE(Project_is_dirty());
}

TEST_F(SpeechTranslationCommandsTest, WithoutTheServicesTheQueriesGiveTheirEmptyResults) {
    // The local handles keep the two managers so they can be put back. The commands in between
    // find empty handles on the root and must answer without using them.
    Handle<AudioGenerationManager> audio = root->audioGenerationManager;
    Handle<TranslationGenerationManager> translation = root->translationGenerationManager;
    root->audioGenerationManager = Handle<AudioGenerationManager>();
    root->translationGenerationManager = Handle<TranslationGenerationManager>();
    Put("Default", nullptr, "Hello", "Hi");
    const size_t before = server.RequestCount();
    EXPECT_EQ(Generate_speech("Hi", "Anna"), -1);
    Generate_vo("Anna", "Default", nullptr);
    EXPECT_EQ(Generate_translations("French", nullptr, nullptr), -1);
    Speech_play_result(0);
    EXPECT_FALSE(Speech_is_pending(0));
    EXPECT_EQ(Speech_get_voice_count(), 0);
    // The two name queries differ when there is no voice: one gives a text that can be shown, the
    // other a null pointer. Callers of Voice_get_name have to check for it.
    EXPECT_STREQ(Speech_get_voice_name(0), "(none)");
    EXPECT_EQ(Voice_get_name(0), nullptr);
    EXPECT_STREQ(Speech_get_status(), "%Loading...");
    EXPECT_STREQ(Translation_get_status(), "");
    // The managers return before frames run again, so Settle and TearDown work on a complete root.
    root->audioGenerationManager = audio;
    root->translationGenerationManager = translation;
    Settle();
    // The record also covers SetUp, so the voice list request is expected here. A speech or
    // translation request would show up as another path.
    for (const auto& r : server.Requests()) {
        EXPECT_TRUE(r.path == "/g/collect" || r.path == "/tts/v1/voices") << r.path;
    }
    EXPECT_GE(server.RequestCount(), before);
}

// The rows run in order on the same French database, so each one starts from what the earlier ones
// left. Bye can serve twice because the filter row leaves it empty. The first row also shows that
// a folder path, Intro/Hello, finds the key Hello.
TEST_F(SpeechTranslationCommandsTest, ATranslatedBlockFillsOnlyEmptyKeysThatDefaultHas) {
    Put("Default", "Intro", "Hello", "Hello");
    Put("Default", nullptr, "Bye", "Bye");
    Put("Default", nullptr, "Own", "Mine");
    Put("Default", nullptr, "Inherited", "Shared");
    Put("Default", nullptr, "Note", "Note");
    Put("Default", nullptr, "Lines", "Lines");
    Put("French", nullptr, "Own", "A moi");
    struct Case {
        const char* what;
        const char* block;
        const char* filter;
        const char* key;
        const char* text;    // the key's own text in "French" after, null: none
        const char* comment; // its own comment after, null: not checked
    };
    const Case cases[] = {
        {"full key", "Intro/Hello\tBonjour\t\n", nullptr, "Hello", "Bonjour", nullptr},
        {"filter skips", "Bye\tAu revoir\t\n", "Hello", "Bye", "", nullptr},
        {"own text kept", "Own\tAutre\t\n", nullptr, "Own", "A moi", nullptr},
        {"inherited set", "Inherited\tPartage\t\n", nullptr, "Inherited", "Partage", nullptr},
        {"empty comment", "Note\tNote FR\t\n", nullptr, "Note", "Note FR", ""},
        {"escaped comment", "Lines\tLignes\ta\\nb\n", nullptr, "Lines", "Lignes", "a\nb"},
        {"four fields", "Bye\ta\tb\tc\n", nullptr, "Bye", "", nullptr},
        {"header", "key\tvalue\tcomment\n", nullptr, "key", "", nullptr},
        {"not in Default", "Extra\tEn plus\t\n", nullptr, "Extra", "", nullptr},
        {"control character", "a\\tb\tx\t\n", nullptr, "a\tb", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextDB_apply_translation("French", c.block, c.filter);
        EXPECT_EQ(Text("French", c.key), c.text);
        if (c.comment) {
            EXPECT_STREQ(Database("French")->GetOwnComment(c.key), c.comment);
        }
    }
    // Text gives an empty string both for a key without text and for one that does not exist, so
    // only a search shows that no entry was added.
    EXPECT_LT(Database("French")->FindEntry("Extra"), 0);
    EXPECT_LT(Database("French")->FindEntry("key"), 0);
}

// The three lines differ in shape: One is new to French and has an empty comment field, Two is
// there with empty text and gets a comment, and Three has no comment field at all. Undo has to
// remove the added keys and empty the one that was there.
TEST_F(SpeechTranslationCommandsTest, ATranslationUndoesToTheSameBytes) {
    Put("Default", nullptr, "One", "One");
    Put("Default", nullptr, "Two", "Two");
    Put("Default", nullptr, "Three", "Three");
    Database("Default")->SetComment("Two", "the default's comment");
    Put("French", nullptr, "Two", "");
    TextDB_create("French");
    const std::string before = FileOf("French");
    const std::string undoBefore = Edit_get_undo_name() ? Edit_get_undo_name() : "";
    TextDB_apply_translation("French", "One\tUn\t\nTwo\tDeux\tcomment FR\nThree\tTrois\n", nullptr);
    EXPECT_STREQ(Edit_get_undo_name(), "Text DB translation");
    const std::string after = FileOf("French");
    // Makes sure the translation changed the file, since otherwise the comparisons after undo and
    // redo would hold for nothing.
    EXPECT_NE(after, before);
    Edit_Undo();
    EXPECT_EQ(FileOf("French"), before);
    Edit_Redo();
    EXPECT_EQ(FileOf("French"), after);
    Edit_Undo();
    EXPECT_EQ(FileOf("French"), before);

    // Nothing is no key of Default and the second line has no tab, so neither can be used. The
    // undo just before left a step to redo, which a newly pushed step would have displaced.
    TextDB_apply_translation("French", "Nothing\tRien\t\nbad line\n", nullptr);
    EXPECT_STREQ(Edit_get_redo_name(), "Text DB translation") << "no usable line pushes nothing";
}

// All three keys exist in French beforehand, so undo must leave them in place. A line with a
// comment field replaces the comment, even with an empty one, while a line of two fields keeps it:
// One goes from mine to comment FR, and Two stays at kept.
TEST_F(SpeechTranslationCommandsTest, UndoGivesKeysTheTargetHadBackTheirCommentsAndRedoTheNewOnes) {
    for (const char* key : {"One", "Two", "Three"}) Put("Default", nullptr, key, key);
    Put("French", nullptr, "One", "");
    Database("French")->SetComment("One", "mine");
    Put("French", nullptr, "Two", "");
    Database("French")->SetComment("Two", "kept");
    Put("French", nullptr, "Three", "");
    const std::string before = FileOf("French");
    TextDB_apply_translation("French", "One\tUn\tcomment FR\nTwo\tDeux\nThree\tTrois\t\n", nullptr);
    const std::string after = FileOf("French");
    struct Expect {
        const char* key;
        const char* text;
        // Kept apart from the comment's text because an empty own comment and no own comment read
        // the same. Three has an empty one after the translation and none after undo.
        bool hasComment;
        const char* comment;
    };
    const Expect translated[] = {
        {"One", "Un", true, "comment FR"}, {"Two", "Deux", true, "kept"}, {"Three", "Trois", true, ""}};
    const Expect undone[] = {{"One", "", true, "mine"}, {"Two", "", true, "kept"}, {"Three", "", false, ""}};
    auto check = [&](const Expect (&rows)[3], const char* when) {
        for (const Expect& row : rows) {
            SCOPED_TRACE(std::string(when) + " " + row.key);
            EXPECT_TRUE(Database("French")->HasKey(row.key));
            EXPECT_EQ(Text("French", row.key), row.text);
            EXPECT_EQ(Database("French")->HasOwnComment(row.key), row.hasComment);
            EXPECT_STREQ(Database("French")->GetOwnComment(row.key), row.comment);
        }
    };
    check(translated, "applied");
    Edit_Undo();
    check(undone, "undone");
    EXPECT_EQ(FileOf("French"), before);
    Edit_Redo();
    check(translated, "redone");
    EXPECT_EQ(FileOf("French"), after);
}

TEST_F(SpeechTranslationCommandsTest, ATranslationAnswerLandsInTheTarget) {
    Put("Default", "Intro", "Hello", "Hello");
    Put("Default", "Intro", "Bye", "Bye");
    Reply answer;
    answer.body = "{\"choices\":[{\"message\":{\"content\":\"```tsv\\nkey\\tvalue\\tcomment\\nIntro/Hello\\tHall"
                  "\\u00e5\\t\\nIntro/Bye\\tHej d\\u00e5\\t\\n```\"}}]}";
    server.SetReply("POST", "/v1/chat/completions", answer);
    const int32_t id = Generate_translations("Swedish", "Intro", "Hello");
    ASSERT_GE(id, 0);
    // Waits for the manager to have handled this id and not just for the network, because the
    // texts change only when the answer is handled.
    ASSERT_TRUE(TickUntil([&] { return root->translationGenerationManager->IsHandled(id); }));
    EXPECT_EQ(Text("Swedish", "Hello"), "Hall\xC3\xA5");
    EXPECT_EQ(Text("Swedish", "Bye"), "") << "the key filter limits the write-back";
    EXPECT_STREQ(Translation_get_status(), "");
    EXPECT_STREQ(Edit_get_undo_name(), "Text DB translation");
}

// A page that begins with <p> gets the sound's name inside that tag, and a text without a leading
// tag gets a new one in front. In Multi the empty middle page keeps its bare <p>, so the second
// sound is numbered 2.
TEST_F(SpeechTranslationCommandsTest, VoiceOverSoundsAreSavedAndNamedOnTheirPages) {
    Put("Default", nullptr, "Hello", "Hi");
    Put("Default", nullptr, "Multi", "A<p><p>B");
    Put("Default", nullptr, "Two", "<p>X<p>Y");
    const std::string before = FileOf("Default");
    AnswerSpeech("id-anna", Mp3Reply());
    Generate_vo("Anna", "Default", nullptr);
    Settle();
    for (const char* file : {"VO_Default_Hello_0.mp3", "VO_Default_Multi_0.mp3", "VO_Default_Multi_2.mp3",
                             "VO_Default_Two_0.mp3", "VO_Default_Two_1.mp3"}) {
        SCOPED_TRACE(file);
        const std::string bytes = ReadFile(folder.Path() + "/" + file);
        ASSERT_NE(bytes, "<missing>");
        std::vector<int16_t> samples;
        EXPECT_TRUE(DecodeToInt16(PLTest::Share(std::vector<uint8_t>(bytes.begin(), bytes.end())),
                                  static_cast<uint32_t>(bytes.size()), samples));
    }
    EXPECT_EQ(Text("Default", "Hello"), "<p \"vo=VO_Default_Hello_0.mp3\">Hi");
    EXPECT_EQ(Text("Default", "Multi"), "<p \"vo=VO_Default_Multi_0.mp3\">A<p><p \"vo=VO_Default_Multi_2.mp3\">B");
    EXPECT_EQ(Text("Default", "Two"), "<p \"vo=VO_Default_Two_0.mp3\">X<p \"vo=VO_Default_Two_1.mp3\">Y");
    EXPECT_STREQ(Speech_get_status(), "Audio generation completed.");
    // Each page is an undo step of its own: one for Hello and two each for Multi and Two make
    // five. The name is checked before each undo so the loop cannot undo something else.
    for (int i = 0; i < 5; ++i) {
        ASSERT_STREQ(Edit_get_undo_name(), "VO generation");
        Edit_Undo();
    }
    EXPECT_EQ(FileOf("Default"), before);
    EXPECT_NE(ReadFile(folder.Path() + "/VO_Default_Hello_0.mp3"), "<missing>") << "the sounds stay";
}

// Four ways to fail: an error status, a sound cut off halfway, a whole answer that is no sound,
// and a connection that closes before any of its body. Nothing may change in between, so every
// round compares with the same starting bytes.
TEST_F(SpeechTranslationCommandsTest, AFailedSpeechReplyChangesNothing) {
    Put("Default", nullptr, "Hello", "Hi");
    const std::string before = FileOf("Default");
    Reply cut = Mp3Reply();
    cut.cutAfter = static_cast<long>(cut.body.size() / 2);
    Reply closes;
    closes.body = "0123456789";
    closes.cutAfter = 0;
    Reply unauthorized;
    unauthorized.status = 401;
    unauthorized.body = "{\"detail\":{\"status\":\"invalid_api_key\"}}";
    Reply html;
    html.body = "<html>busy</html>";
    for (const Reply& reply : {unauthorized, cut, html, closes}) {
        AnswerSpeech("id-anna", reply);
        Generate_vo("Anna", "Default", nullptr);
        Settle();
        EXPECT_EQ(FileOf("Default"), before);
        EXPECT_EQ(ReadFile(folder.Path() + "/VO_Default_Hello_0.mp3"), "<missing>");
        EXPECT_TRUE(Remembered().empty());
        // Only the start of the status is fixed, as the part in brackets depends on the kind of
        // failure.
        EXPECT_EQ(std::string(Speech_get_status()).rfind("Audio generation failed (", 0), 0u) << Speech_get_status();
    }
}

TEST_F(SpeechTranslationCommandsTest, VoiceOverFileNamesStayInTheProjectFolder) {
    TextDB_create("../x");
    Put("../x", nullptr, "a b", "Hi");
    AnswerSpeech("id-anna", Mp3Reply());
    Generate_vo("Anna", "../x", nullptr);
    Settle();
    // The slash becomes an underscore, so ../x turns into .._x and no longer leads out of the
    // folder. The dots and the space in the key stay.
    EXPECT_NE(ReadFile(folder.Path() + "/VO_.._x_a b_0.mp3"), "<missing>");
    EXPECT_EQ(Text("../x", "a b"), "<p \"vo=VO_.._x_a b_0.mp3\">Hi");
}

// Each refused character becomes exactly one underscore, and runs are not merged. In the sixth row
// the question mark, the star and the quote after b give three, and the last quote plus the
// separator before the page number give two.
TEST(VoiceOverFileNameTest, LettersOfEveryScriptStayAndOnlyRefusedCharactersGo) {
    struct {
        const char* database;
        const char* key;
        int32_t page;
        const char* name;
    } const rows[] = {
        {"Default", "Hello", 0, "VO_Default_Hello_0.mp3"},
        {"Default", "Hello World", 1, "VO_Default_Hello World_1.mp3"},
        {"Default", "\xE3\x81\x82\xE3\x81\x84", 0, "VO_Default_\xE3\x81\x82\xE3\x81\x84_0.mp3"},
        {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "Hello", 2, "VO_\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4_Hello_2.mp3"},
        {"../x", "Intro/Line\\1", 0, "VO_.._x_Intro_Line_1_0.mp3"},
        {"Default", "say \"hi\" <now>: a|b?*'c'", 0, "VO_Default_say _hi_ _now__ a_b___c__0.mp3"},
        {"Default", "tab\tline\nend\x7F", 0, "VO_Default_tab_line_end__0.mp3"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(VoiceOverFileName(row.database, row.key, row.page, false), row.name) << row.key;
    // The suffix: short, stable, and apart for texts whose names would meet.
    const std::string a = VoiceOverFileName("Default", "Intro/Hello", 0, true);
    EXPECT_EQ(a, VoiceOverFileName("Default", "Intro/Hello", 0, true));
    EXPECT_NE(a, VoiceOverFileName("Default", "Intro_Hello", 0, true));
    // Both pairs would join to VO_A_B_C_0, so the suffix must come from the separate parts and not
    // from the joined name.
    EXPECT_NE(VoiceOverFileName("A_B", "C", 0, true), VoiceOverFileName("A", "B_C", 0, true));
    // Only the length is compared: the suffix is an underscore and eight characters, whatever they
    // are.
    EXPECT_EQ(a.size(), std::string("VO_Default_Intro_Hello_0_12345678.mp3").size()) << a;
    // Long parts are cut inside the limit of a file name, never within a letter.
    std::string longKey;
    for (int i = 0; i < 200; ++i) longKey += "\xE3\x81\x82";
    const std::string cut = VoiceOverFileName("Default", longKey, 0, false);
    EXPECT_LT(cut.size(), 255u);
    // The letter takes three bytes in UTF-8, so a whole one must start exactly three bytes before
    // _0_. The underscore after the 0 also shows that a shortened name gets a suffix although none
    // was asked for, which keeps the two long keys apart below.
    EXPECT_EQ(cut.find("\xE3\x81\x82_0_"), cut.find("_0_") - 3) << "cut after a whole letter";
    EXPECT_NE(cut, VoiceOverFileName("Default", longKey + "x", 0, false));
}

// Texts whose voice-over names meet (or met, when every letter outside
// ASCII was dropped): one file each, and each text names its own.
TEST_F(SpeechTranslationCommandsTest, EveryTextGetsAVoiceFileOfItsOwn) {
    // The list pairs up texts that could end in the same name: Intro:Hello with Intro_Hello, whose
    // colon becomes an underscore, and C in A_B with B_C in A. The databases and keys in other
    // scripts would meet if their letters were dropped.
    TextDB_create("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    TextDB_create("\xE4\xB8\xAD\xE6\x96\x87");
    TextDB_create("A_B");
    TextDB_create("A");
    struct Line {
        const char* database;
        const char* key;
    } const texts[] = {
        {"Default", "\xE3\x81\x82"},
        {"Default", "\xE3\x81\x84"},
        {"Default", "Hello World"},
        {"Default", "Hello_World"},
        {"Default", "Intro:Hello"},
        {"Default", "Intro_Hello"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "Hello"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "Hello"},
        {"A_B", "C"},
        {"A", "B_C"},
    };
    for (const Line& t : texts) Put(t.database, nullptr, t.key, "Hi");
    AnswerSpeech("id-anna", Mp3Reply());
    for (int round = 0; round < 2; ++round) { // the second round replaces each text's own file
        SCOPED_TRACE(round);
        Generate_vo("Anna", nullptr, nullptr);
        Settle();
        std::vector<std::string> files;
        for (const Line& t : texts) {
            const std::string text = Text(t.database, t.key);
            const std::string prefix = "<p \"vo=";
            ASSERT_EQ(text.rfind(prefix, 0), 0u) << t.database << " " << t.key << ": " << text;
            // Takes the file name from between the prefix and the closing quote, so the test
            // follows whatever name the text itself carries.
            const std::string file = text.substr(prefix.size(), text.find('"', prefix.size()) - prefix.size());
            EXPECT_NE(ReadFile(folder.Path() + "/" + file), "<missing>") << file;
            files.push_back(file);
        }
        std::sort(files.begin(), files.end());
        // std::unique only finds equal neighbours, which is why the list is sorted first.
        EXPECT_EQ(std::unique(files.begin(), files.end()), files.end()) << "two texts share a voice file";
        size_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            written += entry.path().extension() == ".mp3";
        // Ten texts of one page each must leave ten sounds after both rounds. A larger number
        // after the second would mean that old files were left behind under other names.
        EXPECT_EQ(written, std::size(texts));
    }
    // A space is allowed in a file name, so these two never meet and both keep the plain form
    // without a suffix.
    EXPECT_EQ(Text("Default", "Hello World"), "<p \"vo=VO_Default_Hello World_0.mp3\">Hi");
    EXPECT_EQ(Text("Default", "Hello_World"), "<p \"vo=VO_Default_Hello_World_0.mp3\">Hi");
}

// Where the author hears it: the game the editor plays reveals the page and
// its voice-over starts on the voice channel.
TEST_F(SpeechTranslationCommandsTest, APlayedTextBoxSpeaksItsGeneratedVoiceOver) {
    Put("Default", nullptr, "Hello", "Hi");
    AnswerSpeech("id-anna", Mp3Reply());
    Generate_vo("Anna", "Default", nullptr);
    Settle();
    ASSERT_EQ(Text("Default", "Hello"), "<p \"vo=VO_Default_Hello_0.mp3\">Hi");

    const std::string internalRoot = GetInternalAssetsRoot();
    // The font below is loaded through an __Internal path, so the root for such assets points at
    // the source tree for this test and is put back at the end.
    SetInternalAssetsRoot(PL_SOURCE_DIR "/Assets/");
    Scene_add_font("__Internal/KleeOne-SemiBold.ttf", 40, 20);
    ASSERT_EQ(root->selectionManager->GetCount(), 1);
    Handle<GameObject> owner = root->selectionManager->GetSelected(0);
    owner->GetComponent<TextComponent>()->textKey = "Hello";
    // The game runs on a root of its own with its own objects, so the editor's handle is no use
    // there. The name is what finds the matching text box.
    const std::string name = owner->GetName()->Str();

    std::filesystem::create_directories(folder / "user");
    // The folder is allowed before the player starts, because the scene file handed to
    // Player_start lies inside it.
    SetAllowedUserFolder((folder / "user").c_str());
    Player_start((folder / "user/playerScene.pls").c_str());
    ASSERT_TRUE(Player_is_running());
    Handle<AppRoot> play = GetCurrentAppRoot();
    Handle<TextComponent> box;
    for (const Handle<GameObject>& object : play->sceneManager->GetCurrentScene()->GetObjects())
        if (object->GetName()->Str() == name) box = object->GetComponent<TextComponent>();
    ASSERT_TRUE(box.IsValid());
    SoundManager& sounds = *play->soundManager;
    // Channel 1 is the one the voice-over uses. The count is checked first so the channel is not
    // asked for before it exists, and a voice below 0 means nothing is playing on it yet.
    ASSERT_TRUE(TickUntil([&] { return sounds.GetChannelCount() > 1 && sounds.GetChannelVoice(1) >= 0; }))
        << "the page's voice-over starts";
    const int32_t voice = sounds.GetChannelVoice(1);
    ASSERT_TRUE(sounds.GetVoiceSound(voice).IsValid());
    EXPECT_STREQ(sounds.GetVoiceSound(voice)->GetName(), "VO_Default_Hello_0.mp3");
    // The player is disposed of before the two process-wide folder settings are put back, so the
    // game does not run on with changed paths. The sounds reference must not be used after this.
    Player_dispose();
    SetAllowedUserFolder(nullptr);
    SetInternalAssetsRoot(internalRoot.c_str());
}

// With two voices the valid indexes are 0 and 1, so 2 is the first past the end. Both sets of
// queries read the same list, and only their answer for a bad index differs.
TEST_F(SpeechTranslationCommandsTest, VoiceQueriesOutOfRange) {
    EXPECT_STREQ(Speech_get_voice_name(0), "Anna");
    EXPECT_STREQ(Speech_get_voice_name(2), "(none)");
    EXPECT_STREQ(Speech_get_voice_name(-1), "(none)");
    EXPECT_STREQ(Voice_get_name(1), "Ben");
    EXPECT_EQ(Voice_get_name(2), nullptr);
    EXPECT_EQ(Speech_get_voice_count(), Voice_get_count());
}

} // namespace
