/*
 * Tests the path from an author's sentence to actions in a scene: the manager builds a prompt,
 * posts it to a loopback chat server and turns the contents of the reply into game objects named
 * "Generated Actions". A typical test sets the server's reply, starts a generation, ticks until
 * the manager reports the request handled, and only then looks at the scene, the log, the recorded
 * requests and the files in the project folder. The main fixture holds one temporary folder,
 * manager and scene per test, and the two fixtures derived from it change only the service
 * settings.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChatServiceTest.h"
#include "DeepJson.h"
#include "engine/actions/ActionSequence.h"
#include "engine/actions/EventComponent.h"
#include "engine/actions/QuitAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "services/ActionGenerationManager.h"
#include "support/TempDir.h"

using namespace PL;
using namespace PL::test;

namespace {

using Reply = LoopbackHttpServer::Reply;

const char* kWaitList = R"({"Actions":[{"ActionID":"ATWT","Fields":[]}]})";
const char* kTwoWaits = R"({"Actions":[{"ActionID":"ATWT","Fields":[]},{"ActionID":"ATWT","Fields":[]}]})";

// Gives "<missing>" for a file that cannot be opened, so a test can tell an absent file from an
// empty one. An empty file still yields an empty string, because inserting an empty buffer sets
// the fail bit on the string stream and not on the file stream that the return line checks.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return in ? all.str() : std::string("<missing>");
}

class ActionGenerationTest : public ChatServiceTest {
protected:
    void SetUp() override {
        ChatServiceTest::SetUp();
        actions = root->actionGenerationManager;
        ASSERT_TRUE(actions.IsValid());
        // Has to happen before a generation starts, because the prompt and output files are looked
        // for below this folder.
        root->assetDatabase->SetBaseFolder((folder.Path() + "/").c_str());
        // An asset decoded from no bytes serves as an empty scene. One has to be open, since an
        // answer that arrives with no open scene creates no objects.
        Handle<SceneAsset> asset = NewObject<SceneAsset>(0);
        asset->Decode(nullptr, 0);
        root->sceneManager->SetScene(asset);
        scene = root->sceneManager->GetCurrentScene();
        ASSERT_TRUE(scene.IsValid());
    }
    // Lets go of the scene and the manager before the base fixture's teardown runs, the reverse of
    // the order in SetUp.
    void TearDown() override {
        scene = Handle<Scene>();
        actions = Handle<ActionGenerationManager>();
        ChatServiceTest::TearDown();
    }
    void Answer(const Reply& reply) { server.SetReply("POST", "/v1/chat/completions", reply); }
    void Answer(const std::string& body, int status = 200) {
        Reply r;
        r.status = status;
        r.body = body;
        Answer(r);
    }
    // Runs one generation to its end: the request is only sent by the call, and the reply is
    // handled while TickUntil ticks. A caller that must act between those two moments, or that
    // expects a refusal (-1), calls GenerateActions itself.
    int32_t Generate(const char* text) {
        const int32_t id = actions->GenerateActions(text);
        EXPECT_GE(id, 0);
        EXPECT_TRUE(TickUntil([&] { return actions->IsHandled(id); }));
        return id;
    }
    // Looks through the scene's objects and its pending additions, because a new object may still
    // wait there until the scene updates. Objects are matched by name alone.
    std::vector<Handle<GameObject>> Generated() const {
        std::vector<Handle<GameObject>> out;
        for (const GameObjectSet* set : {&scene->GetObjects(), &scene->GetPendingAdditions()})
            for (const Handle<GameObject>& object : *set)
                if (object->GetName()->Str() == "Generated Actions") out.push_back(object);
        return out;
    }
    // Takes the user message, entry 1 after the system message at entry 0, from the request with
    // this zero-based number. The bracketed results make a missing or unreadable request show up
    // as a plain mismatch in the comparison.
    std::string UserContent(size_t request) const {
        const auto sent = On("/v1/chat/completions");
        if (request >= sent.size()) return "<none>";
        rapidjson::Document body;
        if (body.Parse(sent[request].body.c_str()).HasParseError()) return "<invalid>";
        return body["messages"][1]["content"].GetString();
    }
    std::string Generated(const char* name) const { return ReadFile(folder.Path() + "/Generated Actions/" + name); }

    TempDir folder;
    Handle<ActionGenerationManager> actions;
    Handle<Scene> scene;
};

TEST_F(ActionGenerationTest, ThePromptHoldsTheGrammarBuiltOnceAndTheAuthorsText) {
    Answer(ChatReply({""}));
    // The counter is static and may already have moved in earlier tests, so only the difference
    // over the two generations below is checked.
    const int builds = ActionGenerationManager::GetGrammarBuildCount();
    Generate("wait two seconds");
    Generate("quit the game");
    EXPECT_EQ(ActionGenerationManager::GetGrammarBuildCount(), builds + 1);

    const std::string grammar = actions->GetGrammar()->Str();
    EXPECT_NE(grammar.find("\"ActionID\":\"ATWT\""), std::string::npos);
    EXPECT_NE(grammar.find("\"ActionID\":\"ATOU\""), std::string::npos);
    const std::string expected =
        "Let's consider a simple scripting language that is stored as JSON objects. This language is built out of "
        "lists of commands. Each command has an ID called actionID and a collection of fields.  Each field has a "
        "fieldID and a value. There are many different commands (called 'actions') defined by the scripting language "
        "grammar.  Fields with the ACTION_OBJECT type have a Value that contains an array of commands. The grammar "
        "for this language is: \n" +
        grammar +
        "\n\nThis grammar always begins with a JSON array called Actions which holds the commands. Using this "
        "grammar, translate the following text into escaped JSON, making sure to omit newlines, tabs, \"Action\", "
        "\"Description\", and \"Type\" fields: \nquit the game";
    // Request 1 is the second one, hence the text ends in "quit the game". The prompt file holds
    // the same text, so a later prompt replaces an earlier one.
    EXPECT_EQ(UserContent(1), expected);
    EXPECT_EQ(Generated("prompt.txt"), expected);

    const auto sent = On("/v1/chat/completions");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer " + settings.openaiActionsKey);
    rapidjson::Document body;
    ASSERT_FALSE(body.Parse(sent[0].body.c_str()).HasParseError());
    EXPECT_STREQ(body["model"].GetString(), "gpt-3.5-turbo");
    EXPECT_STREQ(body["messages"][0]["content"].GetString(),
                 "You are an assisant that translates natural language instructions to JSON objects using a special "
                 "grammar.");
}

TEST_F(ActionGenerationTest, EachContentOfAnAnswerBecomesAnObjectInTheScene) {
    // The url is pasted in as it stands, so a quote inside it must already be escaped for JSON.
    auto withUrl = [](const std::string& url) {
        return "{\"Actions\":[{\"ActionID\":\"ATOU\",\"Fields\":[{\"FieldID\":\"URL!\",\"Value\":\"" + url + "\"}]}]}";
    };
    struct Case {
        const char* what;
        std::string reply;
        std::vector<int> actionCounts; // per generated object
        bool writesOutput;
    };
    // The last three rows separate two outcomes that both place nothing: a reply with a non-empty
    // content is stored even when that content is no action list, while an empty content or a
    // reply without any content leaves no output file.
    const std::vector<Case> cases = {
        {"two contents", ChatReply({kWaitList, kTwoWaits}), {1, 2}, true},
        {"pretty-printed", "{\n  \"choices\": [{\"message\": {\"content\": \"" +
                               std::string(R"({\"Actions\":[{\"ActionID\":\"ATWT\"}]})") + "\"}}]\n}",
         {1}, true},
        {"escaped quote kept", ChatReply({withUrl("say \\\"hi\\\"")}), {1}, true},
        {"empty content", ChatReply({""}), {}, false},
        {"not an action list", ChatReply({"Sorry, I cannot do that."}), {}, true},
        {"error page", "{\"error\":{\"message\":\"Incorrect API key\"}}", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Generated() returns its own vector, so the scene's sets can change while this loop runs.
        // The update then applies the removals, and with the old output file deleted too, whatever
        // is found later belongs to this case.
        for (const Handle<GameObject>& old : Generated())
            scene->RemoveObject(old);
        scene->Update();
        std::remove((folder.Path() + "/Generated Actions/output.json").c_str());
        Answer(c.reply);
        Generate("anything");
        std::vector<int> counts;
        for (const Handle<GameObject>& object : Generated()) {
            Handle<EventComponent> receiver = object->GetComponent<EventComponent>();
            ASSERT_TRUE(receiver.IsValid());
            counts.push_back(receiver->actions->GetActionCount());
        }
        EXPECT_EQ(counts, c.actionCounts);
        // The stored file is the server's whole reply, byte for byte, not just the content taken
        // out of it.
        EXPECT_EQ(Generated("output.json"), c.writesOutput ? c.reply : std::string("<missing>"));
    }
    EXPECT_NE(ServiceLog().find("not an action list"), std::string::npos);
}

class ActionGenerationRepliesTest : public ActionGenerationTest {
protected:
    void Configure(OnlineServiceSettings& s) override { s.generationTimeout = 1.0; } // the time-out case waits for it
};

TEST_F(ActionGenerationRepliesTest, OnlyADeliveredAnswerPlacesActions) {
    const std::string good = ChatReply({kWaitList});
    auto reply = [](const std::string& body, int status = 200, const char* type = "application/json") {
        Reply r;
        r.status = status;
        r.body = body;
        r.headers = {{"Content-Type", type}};
        return r;
    };
    // Breaks the transfer half way, so the failure comes from the HTTP client. The "cut short" row
    // below instead delivers a complete response whose body lacks its last four characters, which
    // only the JSON check can notice.
    Reply cut = reply(good);
    cut.cutAfter = static_cast<long>(good.size() / 2);
    Reply timesOut;
    timesOut.noAnswer = true;
    struct Case {
        const char* what;
        Reply reply;
        size_t objects;
        const char* logged; // the failure's words in the log
    };
    // Several failing rows carry usable-looking content on purpose: the 500 row sends the very
    // body that succeeds with 200, so the status has to be judged before the body.
    const Case cases[] = {
        {"200 good", reply(good), 1, ""},
        {"200 cut in transfer", cut, 0, "Transferred a partial file"},
        {"200 cut short", reply(good.substr(0, good.size() - 4)), 0, "not whole JSON"},
        {"4xx JSON error holding content", reply("{\"error\":{\"message\":\"Rate limit\"},\"content\":\"x\"}", 429), 0,
         "HTTP 429: Rate limit"},
        {"5xx HTML page", reply("<html>\"content\":\"" + std::string(kWaitList) + "\"</html>", 502, "text/html"), 0,
         "HTTP 502"},
        {"5xx chat reply", reply(good, 500), 0, "HTTP 500"},
        {"200 nested 200 KB deep", reply("{\"choices\":" + std::string(test::kDeepLevels, '[')), 0, "not whole JSON"},
        {"empty body", reply(""), 0, "the reply was empty"},
        {"time-out", timesOut, 0, "Timeout was reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Handle<GameObject>& old : Generated())
            scene->RemoveObject(old);
        scene->Update();
        std::remove((folder.Path() + "/Generated Actions/output.json").c_str());
        ServiceLog().clear();
        Answer(c.reply);
        const int32_t id = Generate("anything");
        // A failed request must also stop being pending, or a caller waiting on its id would wait
        // forever.
        EXPECT_FALSE(actions->IsPending(id));
        EXPECT_EQ(Generated().size(), c.objects);
        EXPECT_EQ(Generated("output.json") != "<missing>", c.objects > 0) << "only a delivered answer is kept";
        if (c.logged[0]) {
            EXPECT_NE(ServiceLog().find(c.logged), std::string::npos) << ServiceLog();
        }
    }
    // Delivered whole, but its content nests past the depth: kept, and no object.
    ServiceLog().clear();
    // The outer reply is well formed, since the brackets sit inside a string; only parsing that
    // string as an action list meets the nesting.
    Answer(reply(ChatReply({std::string(test::kDeepLevels, '[')})));
    EXPECT_FALSE(actions->IsPending(Generate("anything")));
    EXPECT_TRUE(Generated().empty());
    EXPECT_NE(ServiceLog().find("not an action list"), std::string::npos) << ServiceLog();
}

TEST_F(ActionGenerationTest, AQuoteEscapedInTheContentStaysInTheStoredText) {
    // As JSON text this reads \"quoted\", which decodes to "quoted" with plain quotes. The
    // shell-like words must come through unchanged as data.
    const std::string url = "x; rm -rf ~ \\\"quoted\\\"";
    Answer(ChatReply({"{\"Actions\":[{\"ActionID\":\"ATOU\",\"Fields\":[{\"FieldID\":\"URL!\",\"Value\":\"" + url +
                      "\"}]}]}"}));
    Generate("open a page");
    const auto objects = Generated();
    ASSERT_EQ(objects.size(), 1u);
    Handle<Action> action = objects[0]->GetComponent<EventComponent>()->actions->GetAction(0);
    ASSERT_TRUE(action.IsValid());
    // Guards the static_cast below, which is valid only for this action type.
    ASSERT_EQ(action->GetTypeCode(), OpenURLAction::kTypeCode);
    EXPECT_EQ(static_cast<OpenURLAction*>(action.Get())->url->Str(), "x; rm -rf ~ \"quoted\"");
}

TEST_F(ActionGenerationTest, AnAnswerWithNoOpenSceneCreatesNothingButIsKept) {
    Answer(ChatReply({kWaitList}));
    const int32_t id = actions->GenerateActions("wait");
    // Closes the scene after the request has started but before any tick can handle the reply. The
    // fixture's own handle still refers to the old scene, so Generated() can check that nothing
    // was added to it.
    root->sceneManager->SetScene(Handle<SceneAsset>());
    ASSERT_FALSE(root->sceneManager->GetCurrentScene().IsValid());
    ASSERT_TRUE(TickUntil([&] { return actions->IsHandled(id); }));
    EXPECT_NE(ServiceLog().find("no open scene"), std::string::npos);
    EXPECT_EQ(Generated("output.json"), ChatReply({kWaitList}));
    EXPECT_TRUE(Generated().empty());
}

TEST_F(ActionGenerationTest, AnAuthorsOwnFilesAtTheProjectRootStay) {
    // These have the same names as the manager's own files, which go into the Generated Actions
    // subfolder and so must not overwrite them.
    std::ofstream(folder.Path() + "/prompt.txt") << "my notes";
    std::ofstream(folder.Path() + "/output.json") << "{\"mine\":1}";
    Answer(ChatReply({kWaitList}));
    Generate("wait");
    EXPECT_EQ(ReadFile(folder.Path() + "/prompt.txt"), "my notes");
    EXPECT_EQ(ReadFile(folder.Path() + "/output.json"), "{\"mine\":1}");
    EXPECT_NE(Generated("prompt.txt"), "<missing>");
}

class ActionGenerationNotSetUpTest : public ActionGenerationTest {
protected:
    void Configure(OnlineServiceSettings& s) override { s.openaiActionsKey.clear(); }
};

TEST_F(ActionGenerationNotSetUpTest, SendsNothing) {
    // Without a key the call is refused at once with -1, before a prompt file is written or a
    // request is sent.
    EXPECT_EQ(actions->GenerateActions("wait"), -1);
    EXPECT_NE(ServiceLog().find("openai.actions_key"), std::string::npos);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(Generated("prompt.txt"), "<missing>");
}

} // namespace
