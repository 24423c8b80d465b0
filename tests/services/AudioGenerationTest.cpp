/*
 * Runs AudioGenerationManager against a loopback HTTP server that plays the text-to-speech
 * service. The fixture scripts the voice list before the root is made, then takes the manager from
 * the root, and tests tick until a status or a speech request settles. Finished sounds go to a
 * save hook that records them in a static list, so tests see exactly which bytes were handed on.
 * Hook, list and manager handle are shared by the whole process, so SetUp fills them and TearDown
 * or the next SetUp empties them.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "ChatServiceTest.h"
#include "DeepJson.h"
#include "engine/media/SoundAsset.h"
#include "services/AudioGenerationManager.h"
#include "support/SoundTestUtil.h"

using namespace PL;
using namespace PL::test;

namespace {

using Reply = LoopbackHttpServer::Reply;

// What one call of the save hook was given. The bytes are copied, so they can be compared long
// after the call has returned.
struct Saved {
    int32_t id;
    std::vector<uint8_t> bytes;
    // True if the remembered speech request could still be found at the moment the hook ran.
    bool hadRecord;
};
// Outlives each test, so SetUp has to clear it or a test would count the sounds of the one before.
std::vector<Saved>& SavedSounds() {
    static std::vector<Saved> saved;
    return saved;
}
// The save hook is a plain function without a context argument and reaches the manager through
// this handle. It is invalid outside a running test, which is why RecordSave asks IsValid first.
Handle<AudioGenerationManager>& Manager() {
    static Handle<AudioGenerationManager> manager;
    return manager;
}
// Stands in for the real save. The record is looked up before it is erased; the other way round
// hadRecord would always be false. The new SoundAsset gives the manager a valid handle without any
// decoding of the bytes.
Handle<SoundAsset> RecordSave(int32_t id, const uint8_t* bytes, size_t count) {
    const bool hadRecord = Manager().IsValid() && Manager()->FindSpeechRequest(id) != nullptr;
    SavedSounds().push_back({id, std::vector<uint8_t>(bytes, bytes + count), hadRecord});
    if (Manager().IsValid()) Manager()->EraseSpeechRequest(id);
    return NewObject<SoundAsset>(0);
}

Reply Body(const std::string& text, int status = 200) {
    Reply r;
    r.status = status;
    r.body = text;
    return r;
}

// Anna appears twice with different ids and Ben stands between them, so a lookup by name has to
// choose while a lookup by index keeps all three. The text has no spaces after its colons, a
// spacing the voice reader depends on.
const char* kVoices = R"({"voices":[{"voice_id":"id-anna","name":"Anna","category":"premade"},)"
                      R"({"voice_id":"id-ben","name":"Ben"},{"voice_id":"id-anna2","name":"Anna"}]})";

class AudioTest : public ChatServiceTest {
protected:
    // The manager asks for its voices as soon as it starts, so the reply must be in place while
    // the settings are still being made.
    void Configure(OnlineServiceSettings&) override { server.SetReply("GET", "/tts/v1/voices", VoiceReply()); }
    virtual Reply VoiceReply() {
        Reply r = Body(kVoices);
        // Holds the first list back long enough for a test to see the loading status and a voice
        // count of zero.
        r.delayMs = 200;
        return r;
    }
    // The hook is installed before the base makes the root. Manager() is filled last, once the
    // handle is known to be valid.
    void SetUp() override {
        SavedSounds().clear();
        AudioGenerationManager::SetSaveHook(&RecordSave);
        ChatServiceTest::SetUp();
        audio = root->audioGenerationManager;
        ASSERT_TRUE(audio.IsValid());
        Manager() = audio;
    }
    // Both handles are let go before the base takes the root down, so nothing static keeps the
    // manager past its test.
    void TearDown() override {
        Manager() = Handle<AudioGenerationManager>();
        audio = Handle<AudioGenerationManager>();
        AudioGenerationManager::SetSaveHook(nullptr);
        ChatServiceTest::TearDown();
    }
    // A leading '%' marks a busy status. An empty status ends the wait and so does a failure
    // message, so this tells that loading is over, not that voices came.
    void WaitForVoices() { ASSERT_TRUE(TickUntil([&] { return audio->GetStatusText()[0] != '%'; })); }
    std::string Mp3() {
        const std::vector<uint8_t> bytes = PLTest::MakeMp3(0.2, PLTest::Tone(440, 48000, 0.3f));
        return std::string(bytes.begin(), bytes.end());
    }
    Handle<AudioGenerationManager> audio;
};

TEST_F(AudioTest, VoicesArriveInReplyOrderAndTheLaterIdWinsAName) {
    EXPECT_STREQ(audio->GetStatusText(), "%Loading TTS voices...");
    EXPECT_EQ(audio->GetVoiceCount(), 0);
    WaitForVoices();
    EXPECT_STREQ(audio->GetStatusText(), "");
    // One list request in total: starting up asks once and waiting does not ask again.
    const auto asked = On("/tts/v1/voices");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].Header("xi-api-key"), settings.ttsKey);
    EXPECT_EQ(asked[0].Header("accept"), "application/json");

    ASSERT_EQ(audio->GetVoiceCount(), 3);
    EXPECT_STREQ(audio->GetVoiceName(0), "Anna");
    EXPECT_STREQ(audio->GetVoiceName(1), "Ben");
    EXPECT_STREQ(audio->GetVoiceName(2), "Anna");
    EXPECT_EQ(audio->GetVoiceName(-1), nullptr);
    EXPECT_EQ(audio->GetVoiceName(3), nullptr);
    // Both Annas stay in the list, but the name leads to the later id, so choosing index 0 also
    // speaks with id-anna2.
    EXPECT_EQ(audio->FindVoiceId("Anna")->Str(), "id-anna2");
    EXPECT_EQ(audio->FindVoiceId("Ben")->Str(), "id-ben");
    EXPECT_FALSE(audio->FindVoiceId("Carl").IsValid());
    EXPECT_FALSE(audio->FindVoiceId(nullptr).IsValid());
}

// Names with escaped quotes, alike up to the first: each is its own voice,
// and a text is spoken with the one chosen.
TEST_F(AudioTest, NamesThatDifferAfterAnEscapedQuoteKeepTheirOwnVoices) {
    WaitForVoices();
    server.SetReply("GET", "/tts/v1/voices",
                    Body(R"({"voices":[{"voice_id":"id-b","name":"Ben \"B\""},{"voice_id":"id-c","name":"Ben \"C\""}]})"));
    audio->LoadVoices();
    // LoadVoices sets the busy status at once, so this waits for the new list and does not return
    // on the old status. The count then falls from three to two: a reload replaces the list.
    WaitForVoices();
    ASSERT_EQ(audio->GetVoiceCount(), 2);
    EXPECT_STREQ(audio->GetVoiceName(0), "Ben \"B\"");
    EXPECT_STREQ(audio->GetVoiceName(1), "Ben \"C\"");
    server.SetReply("POST", "/tts/v1/text-to-speech/id-b", Body(Mp3()));
    const int32_t id = audio->RequestSpeech("Hi", audio->GetVoiceName(0));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(TickUntil([&] { return audio->IsSpeechHandled(id); }));
    EXPECT_EQ(On("/tts/v1/text-to-speech/id-b").size(), 1u);
    EXPECT_TRUE(On("/tts/v1/text-to-speech/id-c").empty());
}

TEST_F(AudioTest, AnUnknownVoiceSendsNothing) {
    WaitForVoices();
    const size_t before = server.RequestCount();
    EXPECT_EQ(audio->RequestSpeech("Hi", "Carl"), -1);
    EXPECT_STREQ(audio->GetStatusText(), "Select a voice first.");
    // Gives a request queued by mistake the chance to reach the server before the count is
    // compared.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(server.RequestCount(), before);
}

TEST_F(AudioTest, ASpokenReplyIsHandedOnAndRemembered) {
    WaitForVoices();
    const std::string mp3 = Mp3();
    server.SetReply("POST", "/tts/v1/text-to-speech/id-ben", Body(mp3));
    // The quote and the line break must be escaped in the JSON body; parsing it below has to give
    // back the same text.
    const int32_t id = audio->RequestSpeech("He said \"hi\"\nand left", "Ben");
    ASSERT_GE(id, 0);
    // Remembered before the next tick, so the record is there when the reply is handled and the
    // hook can find it.
    audio->RememberSpeechRequest(id, "Default", "Hello", 2);
    EXPECT_STREQ(audio->GetStatusText(), "%Audio generation request sent.");
    EXPECT_TRUE(audio->IsSpeechPending(id));
    ASSERT_TRUE(TickUntil([&] { return audio->IsSpeechHandled(id); }));

    const auto sent = On("/tts/v1/text-to-speech/id-ben");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("xi-api-key"), settings.ttsKey);
    EXPECT_EQ(sent[0].Header("accept"), "audio/mpeg");
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
    rapidjson::Document body;
    ASSERT_FALSE(body.Parse(sent[0].body.c_str()).HasParseError()) << sent[0].body;
    EXPECT_STREQ(body["model_id"].GetString(), "eleven_multilingual_v2");
    EXPECT_STREQ(body["text"].GetString(), "He said \"hi\"\nand left");

    ASSERT_EQ(SavedSounds().size(), 1u);
    EXPECT_EQ(SavedSounds()[0].id, id);
    EXPECT_TRUE(SavedSounds()[0].hadRecord);
    EXPECT_EQ(std::string(SavedSounds()[0].bytes.begin(), SavedSounds()[0].bytes.end()), mp3);
    EXPECT_TRUE(audio->GetGeneratedSound(id).IsValid());
    EXPECT_FALSE(audio->GetGeneratedSound(id + 100).IsValid());
    EXPECT_STREQ(audio->GetStatusText(), "Audio generation completed.");
}

TEST_F(AudioTest, OnlyADeliveredSoundIsSaved) {
    WaitForVoices();
    const std::string mp3 = Mp3();
    Reply cutShort = Body(mp3);
    // Half the MP3 arrives. Its beginning is good audio data, so only the broken transfer can tell
    // that it must not be saved.
    cutShort.cutAfter = static_cast<long>(mp3.size() / 2);
    Reply closes = Body("0123456789");
    // The connection ends before any of the ten body bytes is sent.
    closes.cutAfter = 0;
    struct Case {
        const char* what;
        Reply reply;
        const char* statusStart;
    } cases[] = {
        {"401 JSON", Body("{\"detail\":{\"status\":\"invalid_api_key\"}}", 401), "Audio generation failed (HTTP 401)."},
        {"cut-short MP3", cutShort, "Audio generation failed ("},
        {"200 of HTML", Body("<html><body>Service busy</body></html>"), "Audio generation failed (HTTP 200)."},
        {"empty 200", Body(""), "Audio generation failed (HTTP 200)."},
        {"server closes", closes, "Audio generation failed ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavedSounds().clear();
        // "Anna" resolves to id-anna2, so the reply is set on that path.
        server.SetReply("POST", "/tts/v1/text-to-speech/id-anna2", c.reply);
        const int32_t id = audio->RequestSpeech("Hi", "Anna");
        ASSERT_GE(id, 0);
        audio->RememberSpeechRequest(id, "Default", "Hello", 0);
        ASSERT_TRUE(TickUntil([&] { return audio->IsSpeechHandled(id); }));
        EXPECT_TRUE(SavedSounds().empty());
        // RecordSave did not run here, so the manager itself has to drop the record of a failed
        // request.
        EXPECT_EQ(audio->FindSpeechRequest(id), nullptr);
        EXPECT_FALSE(audio->GetGeneratedSound(id).IsValid());
        // rfind from position 0 looks only at the start, which makes this a starts-with test. The
        // transfer failures leave the transport's wording open.
        EXPECT_EQ(std::string(audio->GetStatusText()).rfind(c.statusStart, 0), 0u) << audio->GetStatusText();
    }
}

TEST_F(AudioTest, TheStatusStaysBusyUntilTheLastReplyOfABatch) {
    WaitForVoices();
    Reply slow = Body(Mp3());
    // This reply waits for server.Release(), so the failing request is sure to finish first.
    slow.held = true;
    server.SetReply("POST", "/tts/v1/text-to-speech/id-ben", Body("<html>no</html>", 500));
    server.SetReply("POST", "/tts/v1/text-to-speech/id-anna2", slow);
    const int32_t failing = audio->RequestSpeech("A", "Ben");
    const int32_t good = audio->RequestSpeech("B", "Anna");
    ASSERT_TRUE(TickUntil([&] { return audio->IsSpeechHandled(failing); }));
    EXPECT_FALSE(audio->IsSpeechHandled(good));
    EXPECT_STREQ(audio->GetStatusText(), "%Audio generation request sent.");
    server.Release();
    ASSERT_TRUE(TickUntil([&] { return audio->IsSpeechHandled(good); }));
    // The batch's failure is not hidden by the success after it.
    EXPECT_STREQ(audio->GetStatusText(), "Audio generation failed (HTTP 500).");
    EXPECT_EQ(SavedSounds().size(), 1u);
}

// Same fixture, but the very first list fails. The override works because VoiceReply is called
// during SetUp, not from a constructor.
class AudioVoiceListFailsTest : public AudioTest {
protected:
    Reply VoiceReply() override { return Body("{\"detail\":\"down\"}", 500); }
};

TEST_F(AudioVoiceListFailsTest, AFailedListLeavesNoVoices) {
    WaitForVoices();
    EXPECT_EQ(audio->GetVoiceCount(), 0);
    EXPECT_STREQ(audio->GetStatusText(), "Voices could not be loaded (HTTP 500).");
}

TEST_F(AudioTest, OnlyADeliveredVoiceListIsRead) {
    WaitForVoices();
    Reply cut = Body(kVoices);
    cut.cutAfter = 60; // Anna's voice has come, the rest has not
    Reply timesOut;
    timesOut.noAnswer = true;
    // The page holds the whole voice list as readable text, so only the status keeps it from being
    // taken.
    Reply page = Body(std::string("<html>") + kVoices + "</html>", 502);
    page.headers = {{"Content-Type", "text/html"}};
    const std::string deepError = test::DeepErrorReply();
    struct Case {
        const char* what;
        Reply reply;
        std::vector<std::string> names;
        const char* status;
        const char* benId = "";
    };
    const Case cases[] = {
        {"200 good", Body(kVoices), {"Anna", "Ben", "Anna"}, "", "id-ben"},
        {"a voice without a name", Body(R"({"voices":[{"voice_id":"v1"},{"voice_id":"v2","name":"Ben"}]})"), {"Ben"},
         "", "v2"},
        {"200 cut in transfer", cut, {}, "Voices could not be loaded (Transferred a partial file)."},
        {"4xx JSON error", Body("{\"detail\":{\"status\":\"invalid_api_key\"}}", 401), {},
         "Voices could not be loaded (HTTP 401)."},
        {"5xx HTML page holding voices", page, {}, "Voices could not be loaded (HTTP 502)."},
        {"5xx error nested 200 KB deep", Body(deepError, 500), {}, "Voices could not be loaded (HTTP 500)."},
        {"empty body", Body(""), {}, "Voices could not be loaded (no voices in the reply)."},
        {"time-out", timesOut, {}, "Voices could not be loaded (Timeout was reached)."},
    };
    // The rows share one manager, so each failure must also clear what the row before loaded: the
    // cut reply follows a list with Ben in it and must leave no names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetReply("GET", "/tts/v1/voices", c.reply);
        audio->LoadVoices();
        EXPECT_EQ(audio->GetStatusText()[0], '%');
        WaitForVoices();
        std::vector<std::string> names;
        for (int32_t i = 0; i < audio->GetVoiceCount(); ++i)
            names.emplace_back(audio->GetVoiceName(i));
        EXPECT_EQ(names, c.names);
        EXPECT_STREQ(audio->GetStatusText(), c.status);
        const Handle<StringObject> ben = audio->FindVoiceId("Ben");
        // In the row with the nameless v1, Ben must get v2; pairing his name with the id before it
        // would give v1.
        EXPECT_EQ(ben.IsValid() ? ben->Str() : "", c.benId) << "Ben keeps his own id";
    }
}

// Only the key is taken away. The voice reply stays set, so a request count of zero comes from the
// missing key and not from a server with nothing to say.
class AudioNotSetUpTest : public AudioTest {
protected:
    void Configure(OnlineServiceSettings& s) override {
        AudioTest::Configure(s);
        s.ttsKey.clear();
    }
};

TEST_F(AudioNotSetUpTest, NothingIsAskedAndTheStatusSaysWhy) {
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_STREQ(audio->GetStatusText(), "Text-to-speech is not set up.");
    EXPECT_EQ(audio->RequestSpeech("Hi", "Anna"), -1);
    EXPECT_NE(ServiceLog().find("tts.key"), std::string::npos);
    EXPECT_EQ(server.RequestCount(), 0u);
}

} // namespace
