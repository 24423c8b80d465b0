/*
 * Checks ImageGenerationManager against a loopback HTTP server that plays two picture services and
 * the account service. Text-to-image sends one form post per seed and gathers the replies into a
 * group, while the images API sends one JSON post whose reply carries several pictures. Either way
 * a test starts a group, ticks until IsComplete, and then reads results, names and messages, or
 * the requests the server saw. Captured log, name clock and random source are process-wide hooks,
 * so whoever sets one must reset it. SetUp has to draw the keys before the base makes the root,
 * because the settings copy them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <stb_image_write.h>

#include "ServiceTestRoot.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "services/AccountManager.h"
#include "services/ImageGenerationManager.h"
#include "services/ImageReplyText.h"
#include "support/Patience.h"
#include "support/TempDir.h"

using namespace PL;
using namespace PL::test;

namespace {

using Reply = LoopbackHttpServer::Reply;

// Callback for the stb image writers; context is the std::string being filled. One image may come
// in many pieces, so each call appends.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// Four bytes per pixel, byte i holding i * 7 modulo 256, so byte 37 is 259 - 256 = 3. The same
// size always gives the same bytes, which tests rely on when they encode a picture twice.
std::vector<uint8_t> Pixels(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    return pixels;
}

// The last argument is the row stride in bytes, four per pixel with no padding.
std::string Png(int width, int height) {
    std::string out;
    const std::vector<uint8_t> pixels = Pixels(width, height);
    stbi_write_png_to_func(&AppendBytes, &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

std::string Jpeg(int width, int height) {
    std::string out;
    const std::vector<uint8_t> pixels = Pixels(width, height);
    stbi_write_jpg_to_func(&AppendBytes, &out, width, height, 4, pixels.data(), 90);
    return out;
}

// A new value for each call, so a hit in the log search at TearDown can only be the key of this
// test and not some fixed text.
std::string RandomSecret(const char* prefix) {
    static std::mt19937_64 generator(std::random_device{}());
    return std::string(prefix) + std::to_string(generator());
}

// Static because the log callback has no context argument. It outlives each test, so the fixtures
// clear it in SetUp.
std::string& CapturedLog() {
    static std::string text;
    return text;
}
void CaptureLog(const char* text) { CapturedLog() += text ? text : ""; }

// A fixed time makes generated names predictable, as in Car_Modern_5_1700000000.
uint32_t FixedClock() { return 1700000000u; }

class ImageGenerationTest : public ServiceRootTest {
protected:
    // Both picture services share the server's root address and are told apart by path alone:
    // /text2image and /v1/images/generations.
    void ConfigureSettings(OnlineServiceSettings& s) override {
        s.accountLoginUrl = server.Url("/login");
        s.accountRefreshUrl = server.Url("/refresh");
        s.accountApiBase = server.Url("/api");
        s.textToImageBase = server.Url("");
        s.textToImageKey = key;
        s.openaiBase = server.Url("");
        s.openaiImagesKey = imagesKey;
    }
    // The order matters: keys first because ConfigureSettings reads them, then the log and clock
    // hooks so that they already serve while the root is made, and the manager handle last.
    void SetUp() override {
        key = RandomSecret("tti-");
        imagesKey = RandomSecret("img-");
        CapturedLog().clear();
        SetLogCallbacks(&CaptureLog, &CaptureLog);
        SetGeneratedNameClock(&FixedClock);
        ServiceRootTest::SetUp();
        images = root->imageGenerationManager;
        ASSERT_TRUE(images.IsValid());
    }
    // The key search covers everything logged since SetUp. The manager handle is dropped before
    // the base takes the root down.
    void TearDown() override {
        for (const std::string& secret : {key, imagesKey})
            EXPECT_EQ(CapturedLog().find(secret), std::string::npos) << "a key reached the log";
        SetLogCallbacks(nullptr, nullptr);
        SetGeneratedNameClock(nullptr);
        images = Handle<ImageGenerationManager>();
        ServiceRootTest::TearDown();
    }
    // Logs in with scripted replies and ten credits. It also waits until the account manager is no
    // longer busy, so its own requests do not run on into the test. Tests that count spent credits
    // call this first.
    void LogIn() {
        Reply login;
        login.body = "{\"localId\":\"u\",\"email\":\"a@b.c\",\"idToken\":\"t\",\"refreshToken\":\"r\",\"expiresIn\":\"3600\"}";
        server.SetReply("POST", "/login", login);
        Reply credit;
        credit.body = "{\"Credit\":10,\"Used\":0}";
        server.SetReply("GET", "/api/view-credit", credit);
        server.SetReply("POST", "/api/spent-credit", credit);
        root->accountManager->Login("a@b.c", "pw");
        ASSERT_TRUE(TickUntil([&] { return root->accountManager->IsLoggedIn() && !root->accountManager->IsBusy(); }));
    }
    // Waits until every request added so far has finished, including those added while waiting,
    // such as the credit requests that follow a picture.
    void Settle() {
        ASSERT_TRUE(
            TickUntil([&] { return network->GetJob()->GetFinishedCount() >= network->GetJob()->GetAddedCount(); }));
        // A finished transfer may still have its completion event queued; these ticks hand it out.
        for (int i = 0; i < 3; ++i)
            Tick();
    }
    std::vector<LoopbackHttpServer::Request> On(const std::string& path) {
        std::vector<LoopbackHttpServer::Request> out;
        for (const auto& r : server.Requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // Mode 2 is 768 by 512, the negative prompt is empty, and the four requests carry seed to seed
    // + 3.
    int32_t StartRedCar(uint32_t seed = 5) {
        return images->StartTextToImage("dreamshaper", "red car", "", "Car, Modern", 2, seed);
    }

    std::string key, imagesKey;
    Handle<ImageGenerationManager> images;
};

TEST_F(ImageGenerationTest, TextToImageSendsOneFormPostPerSeed) {
    Reply picture;
    picture.body = Png(4, 3);
    server.SetReply("POST", "/text2image", picture);
    const int32_t group = StartRedCar();
    ASSERT_GE(group, 0);
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(group); }));
    const auto posts = On("/text2image");
    ASSERT_EQ(posts.size(), 4u);
    // Everything before the seed is the same in all four bodies. The space in the prompt becomes
    // '+', and the empty negative prompt is still sent as a field.
    const std::string prefix =
        "steps=30&sampler=euler_a&guidance=8&upscale=1&width=768&height=512&model=dreamshaper&prompt=red+car"
        "&negative_prompt=&seed=";
    std::vector<std::string> bodies;
    for (const auto& post : posts) {
        EXPECT_EQ(post.method, "POST");
        ASSERT_GE(post.headers.size(), 2u);
        // Picks out only the headers with the service's prefix, in the order sent, so an extra,
        // missing or reordered one fails the comparison.
        std::vector<std::string> ours;
        for (const auto& [name, value] : post.headers)
            if (name.rfind("X-RapidAPI-", 0) == 0) ours.push_back(name + "=" + value);
        EXPECT_EQ(ours, (std::vector<std::string>{"X-RapidAPI-Host=127.0.0.1:" + std::to_string(server.Port()),
                                                  "X-RapidAPI-Key=" + key}));
        // No content type of ours: the transport's form default.
        EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
        bodies.push_back(post.body);
    }
    // The four posts may reach the server in any order, so they are compared sorted.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{prefix + "5", prefix + "6", prefix + "7", prefix + "8"}));
    EXPECT_EQ(images->GetResultCount(group), 4u);
    // Pictures are numbered in arrival order, each named for its own seed.
    std::vector<std::string> names;
    // Which seed gets which number depends on arrival, so the two parts are checked apart. For
    // Car_Modern_7_1700000000_2.png the last six characters, _2.png, must fit the index, and the
    // rest is kept for the sorted comparison.
    for (int32_t i = 0; i < 4; ++i) {
        const std::string name = images->GetResultName(group, i);
        ASSERT_EQ(name.size(), std::string("Car_Modern_5_1700000000_1.png").size()) << name;
        EXPECT_EQ(name.substr(name.size() - 6), "_" + std::to_string(i + 1) + ".png");
        names.push_back(name.substr(0, name.size() - 6));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Car_Modern_5_1700000000", "Car_Modern_6_1700000000",
                                               "Car_Modern_7_1700000000", "Car_Modern_8_1700000000"}));
}

// The pictures of a group are numbered as their replies arrive, not by the
// order their requests were sent: the seed in each name tells which is which.
TEST_F(ImageGenerationTest, RepliesArriving3102AreNumberedInThatOrder) {
    Reply picture;
    picture.body = Png(2, 2);
    server.SetReply("POST", "/text2image", picture);
    Handle<NetworkRequestJob> job = network->GetJob();
    const int32_t first = job->GetAddedCount(); // the group's four requests take the next ids
    const int32_t group = images->StartTextToImage(nullptr, "p", nullptr, "n", 0, 5);
    ASSERT_GE(group, 0);
    ASSERT_EQ(job->GetAddedCount(), first + 4);
    // Every transfer done, no completion handed out yet.
    const auto end = std::chrono::steady_clock::now() + kPatience;
    // Steps the job directly and does not call Tick, so the transfers finish while their
    // completion events stay undelivered. The deadline ends the loop if a transfer hangs, and the
    // assertion after it then fails.
    while (job->GetFinishedCount() < job->GetAddedCount() && std::chrono::steady_clock::now() < end) {
        job->Step();
        job->Wait(2);
    }
    ASSERT_EQ(job->GetFinishedCount(), job->GetAddedCount());
    Handle<DezgoLoader> client = images->GetTextToImageClient();
    // Hands out the completions by hand. Request 3 carries seed 5 + 3 = 8 and becomes picture 1,
    // request 1 is seed 6 and picture 2, request 0 is seed 5 and picture 3, and request 2 is seed
    // 7 and picture 4.
    for (int32_t request : {3, 1, 0, 2}) {
        Handle<NetworkRequestCompletedEvent> event = NewObject<NetworkRequestCompletedEvent>(0);
        event->requestId = first + request;
        client->OnEvent(Handle<Event>(event));
        // The group is complete only with its fourth reply, which here is request 2.
        EXPECT_EQ(images->IsComplete(group), request == 2);
    }
    Tick(); // the queued completions again: each handled already
    ASSERT_EQ(images->GetResultCount(group), 4u);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 4; ++i)
        names.push_back(images->GetResultName(group, i));
    EXPECT_EQ(names, (std::vector<std::string>{"n_8_1700000000_1.png", "n_6_1700000000_2.png",
                                               "n_5_1700000000_3.png", "n_7_1700000000_4.png"}));
}

TEST_F(ImageGenerationTest, SeedsWrapCountZeroSendsOneAndSizeModes) {
    Reply picture;
    picture.body = Png(1, 1);
    server.SetReply("POST", "/text2image", picture);
    Handle<DezgoLoader> client = images->GetTextToImageClient();
    // The seed counts up in 32 bits, so four requests from 4294967295 go on with 0, 1 and 2.
    const int32_t wrapped = client->Start("p", 4, 8, 8, 1, "m", nullptr, "n", 4294967295u);
    // A count of zero still sends one request, and the null model is replaced by a default one.
    const int32_t single = client->Start("q", 0, 8, 8, 1, nullptr, nullptr, nullptr, 9);
    ASSERT_GE(wrapped, 0);
    ASSERT_GE(single, 0);
    // Mode 7 is not a known one and falls back to the square size of mode 0.
    struct {
        int32_t mode;
        const char* size;
    } const modes[] = {{0, "width=512&height=512"}, {1, "width=512&height=768"}, {2, "width=768&height=512"},
                       {7, "width=512&height=512"}};
    std::vector<int32_t> groups;
    for (const auto& m : modes)
        groups.push_back(images->StartTextToImage("m", "mode", nullptr, nullptr, m.mode, 1));
    // All six groups must be done before the server's requests are sorted out below.
    Settle();
    std::vector<std::string> wrappedSeeds, singleBodies;
    std::map<std::string, int> sizes;
    for (const auto& post : On("/text2image")) {
        // Posts are told apart by prompt: p for the wrapped seeds, q for the single request, mode
        // for the size table. The seed is the last field, so it is whatever follows the last '='.
        if (post.body.find("&prompt=p&") != std::string::npos)
            wrappedSeeds.push_back(post.body.substr(post.body.rfind('=') + 1));
        if (post.body.find("&prompt=q") != std::string::npos) singleBodies.push_back(post.body);
        if (post.body.find("prompt=mode") != std::string::npos) {
            // Cuts from "width=" up to "&model", which leaves for example width=512&height=768 as
            // the key to count under.
            const size_t at = post.body.find("width=");
            ++sizes[post.body.substr(at, post.body.find("&model") - at)];
        }
    }
    std::sort(wrappedSeeds.begin(), wrappedSeeds.end());
    EXPECT_EQ(wrappedSeeds, (std::vector<std::string>{"0", "1", "2", "4294967295"}));
    ASSERT_EQ(singleBodies.size(), 1u);
    EXPECT_NE(singleBodies[0].find("model=stablediffusion_2_1_768px&"), std::string::npos);
    // Two modes with four requests each.
    EXPECT_EQ(sizes["width=512&height=512"], 8); // modes 0 and 7
    EXPECT_EQ(sizes["width=512&height=768"], 4);
    EXPECT_EQ(sizes["width=768&height=512"], 4);
    for (int32_t g : groups)
        EXPECT_TRUE(images->IsComplete(g));
}

TEST_F(ImageGenerationTest, CompletionNeedsEveryFollowerAndStrayEventsChangeNothing) {
    Reply slow;
    slow.body = Png(2, 2);
    // No reply ever comes, so the events made by hand below are the only completions the client
    // sees while the test checks it.
    slow.noAnswer = true;
    server.SetReply("POST", "/text2image", slow);
    Handle<DezgoLoader> client = images->GetTextToImageClient();
    const int32_t group = client->Start("p", 2, 8, 8, 1, nullptr, "", "n", 1);
    ASSERT_GE(group, 0);
    ASSERT_TRUE(TickUntil([&] { return server.RequestCount() >= 2; }));
    // The first request's event alone: the follower is still out.
    Handle<NetworkRequestCompletedEvent> first = NewObject<NetworkRequestCompletedEvent>(0);
    // A group's id is the id of its first request, so this event belongs to the first of the two.
    first->requestId = group;
    client->OnEvent(Handle<Event>(first));
    EXPECT_FALSE(client->IsComplete(group));
    // Again, and for an id nobody sent: nothing changes.
    client->OnEvent(Handle<Event>(first));
    Handle<NetworkRequestCompletedEvent> stray = NewObject<NetworkRequestCompletedEvent>(0);
    stray->requestId = 999;
    client->OnEvent(Handle<Event>(stray));
    EXPECT_FALSE(client->IsComplete(group));
    EXPECT_FALSE(client->IsComplete(999));
    // Repeat of a group never started sends nothing.
    const size_t before = server.RequestCount();
    EXPECT_EQ(images->Repeat(12345, 4), -1);
    EXPECT_EQ(client->Repeat(12345, 4), -1);
    EXPECT_EQ(server.RequestCount(), before);
    // -1 is never complete and has no message.
    EXPECT_FALSE(images->IsComplete(-1));
    EXPECT_FALSE(images->HasMessage(-1));
}

TEST_F(ImageGenerationTest, RepeatSendsTheFirstBodyAgainAsANewGroup) {
    Reply picture;
    picture.body = Png(2, 2);
    server.SetReply("POST", "/text2image", picture);
    const int32_t group = StartRedCar(40);
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(group); }));
    const int32_t again = images->Repeat(group, 3);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(again); }));
    const auto posts = On("/text2image");
    ASSERT_EQ(posts.size(), 7u);
    // Posts 0 to 3 are the first group with seeds 40 to 43. The three repeats all carry seed 40,
    // because the first body is sent again unchanged and the seed does not count up.
    for (size_t i = 4; i < 7; ++i)
        EXPECT_EQ(posts[i].body.substr(posts[i].body.rfind('=')), "=40");
    // A repeated group does not keep the name "Car, Modern"; its pictures are named after the new
    // group id.
    EXPECT_EQ(images->GetResultName(again, 2), std::to_string(again) + " - 3.png");
}

TEST_F(ImageGenerationTest, DrawnSeedUsesTheRandomSource) {
    Reply picture;
    picture.body = Png(1, 1);
    server.SetReply("POST", "/text2image", picture);
    // A seed of 0 asks for a drawn one. With 12345 from the source the first seed comes out as
    // 24690, twice that, and the others count up from it. The draw happens inside
    // StartTextToImage, so the source can be put back right after the call.
    SetRandomFunction([]() -> int32_t { return 12345; });
    const int32_t group = images->StartTextToImage(nullptr, "x", nullptr, nullptr, 0, 0);
    SetRandomFunction(nullptr);
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(group); }));
    std::vector<std::string> seeds;
    for (const auto& post : On("/text2image"))
        seeds.push_back(post.body.substr(post.body.rfind('=') + 1));
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(seeds, (std::vector<std::string>{"24690", "24691", "24692", "24693"}));
}

TEST_F(ImageGenerationTest, GoodPicturesSpendOneCreditEach) {
    LogIn();
    Reply picture;
    picture.body = Png(3, 2);
    server.SetReply("POST", "/text2image", picture);
    const int32_t group = StartRedCar();
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(group); }));
    // The group is complete once its pictures are in; the requests that spend the credits may
    // still be on their way.
    Settle();
    EXPECT_EQ(images->GetResultCount(group), 4u);
    EXPECT_EQ(On("/api/spent-credit").size(), 4u);
    EXPECT_FALSE(images->HasMessage(group));
    const uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    images->GetResultPixels(group, 3, &pixels, &w, &h);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Index 4 is one past the last result. The call must overwrite the outputs of the call before,
    // so the pointer becomes null and 3 by 2 becomes 0 by 0.
    images->GetResultPixels(group, 4, &pixels, &w, &h);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(ImageGenerationTest, TimeOutsGiveAMessageAndCostNothing) {
    // The root SetUp made has the old time-out, so the settings are stored again and a new root is
    // made. The manager handle must then be taken afresh, and the login has to come after, because
    // it belongs to the new root's account manager.
    settings.generationTimeout = 1.0;
    SetOnlineServiceSettings(settings);
    MakeRoot();
    images = root->imageGenerationManager;
    LogIn();
    Reply silent;
    silent.noAnswer = true;
    server.SetReply("POST", "/text2image", silent);
    const int32_t group = StartRedCar();
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(group); }));
    Settle();
    EXPECT_EQ(images->GetResultCount(group), 0u);
    EXPECT_TRUE(On("/api/spent-credit").empty());
    ASSERT_TRUE(images->HasMessage(group));
    EXPECT_EQ(images->GetMessage(group).rfind("No picture came back from the image service (", 0), 0u);
    // Leaves out the first letter, so the transport may write it large or small.
    EXPECT_NE(images->GetMessage(group).find("imeout"), std::string::npos) << images->GetMessage(group);
    // A time-out of the picture service must not end the account's session.
    EXPECT_TRUE(root->accountManager->IsLoggedIn());
}

TEST_F(ImageGenerationTest, AnErrorPageGivesTheStatusInTheMessage) {
    Reply page;
    page.status = 500;
    page.body = "<html>Internal Server Error</html>";
    server.SetReply("POST", "/text2image", page);
    const int32_t group = StartRedCar();
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(group); }));
    EXPECT_EQ(images->GetResultCount(group), 0u);
    // Four requests failed, yet the group gives one message.
    EXPECT_EQ(images->GetMessage(group), "No picture came back from the image service (HTTP 500).");
}

// The manager's reply rule, straight: what the clients hand it.
TEST_F(ImageGenerationTest, OnlyADeliveredDecodablePictureBecomesAResult) {
    // Without a login no credit could be spent, and the count at the end would prove nothing.
    LogIn();
    const std::string png = Png(2, 2);
    const std::string jpeg = Jpeg(3, 3);
    // The valid png is also tried with an error status and with a transfer error, so each of the
    // two must be enough to refuse it. The last row is a real picture one pixel wider than the
    // decode limit allows.
    struct Case {
        const char* name;
        std::string bytes;
        long status;
        int transferError;
        bool counts;
    } const cases[] = {
        {"png", png, 200, 0, true},
        {"jpeg", jpeg, 201, 0, true},
        {"one by one", Png(1, 1), 200, 0, true},
        {"error page", "<html>500</html>", 500, 0, false},
        {"picture with an error status", png, 404, 0, false},
        {"cut short", png.substr(0, png.size() / 2), 200, 0, false},
        {"json text", "{\"ok\":true}", 200, 0, false},
        {"empty", "", 200, 0, false},
        {"transfer failed", png, 200, 28, false},
        {"past the decode limits", Png(ImageAsset::kMaxDecodeSide + 1, 1), 200, 0, false},
    };
    // The rows become groups 101, 102 and so on, none of which was ever started; AddResult takes
    // any id. The checks below rely on this numbering: 101 is the png, 102 the jpeg and 104 the
    // error page.
    int32_t group = 100;
    for (const Case& c : cases) {
        ++group;
        images->AddResult(group, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "same name",
                          c.status, c.transferError);
        EXPECT_EQ(images->GetResultCount(group), c.counts ? 1u : 0u) << c.name;
    }
    Settle();
    // One credit for each of the three rows that count, and none for the refused ones.
    EXPECT_EQ(On("/api/spent-credit").size(), 3u);
    // One name, two pictures: each result keeps its own, and neither is an
    // asset of the project until it is placed.
    ASSERT_TRUE(images->GetResult(101, 0).IsValid() && images->GetResult(102, 0).IsValid());
    EXPECT_NE(images->GetResult(101, 0), images->GetResult(102, 0));
    EXPECT_EQ(images->GetResult(102, 0)->GetWidth(), 3);
    // The space becomes an underscore, and the number is the place within the group, so group 102
    // proposes the same name for its own first picture.
    EXPECT_EQ(images->GetResultName(101, 0), "same_name_1.png");
    EXPECT_FALSE(root->assetDatabase->Find("same_name_1.png").IsValid());
    EXPECT_NE(CapturedLog().find("Image generation 104: no picture in a reply (status 500"), std::string::npos);
}

TEST(ImageNamesTest, SanitiseCutAndGeneratedNames) {
    // Spaces become underscores, while the comma, the quotes and the accented letter are dropped.
    // The space before that letter leaves the underscore at the end; '-' and '_' are kept.
    std::string name = "Car, \"Modern\" big-red_1 é";
    SanitizeName(name);
    EXPECT_EQ(name, "Car_Modern_big-red_1_");
    // File names are cut to 123 characters, and one of exactly 123 is left whole.
    EXPECT_EQ(SanitizeFileName(std::string(200, 'a')).size(), 123u);
    EXPECT_EQ(SanitizeFileName(std::string(123, 'a')).size(), 123u);
    SetGeneratedNameClock(&FixedClock);
    EXPECT_EQ(MakeGeneratedName("Car Modern Civilian Red", 77), "Car_Modern_Civilian_Red_77_1700000000");
    // The given name is cut to 102 characters before seed and time are added, so a long name never
    // costs the part that tells pictures apart.
    EXPECT_EQ(MakeGeneratedName(std::string(150, 'x').c_str(), 9), std::string(102, 'x') + "_9_1700000000");
    // A null name counts as empty, and the largest seed is written unsigned.
    EXPECT_EQ(MakeGeneratedName(nullptr, 4294967295u), "_4294967295_1700000000");
    SetGeneratedNameClock(nullptr);
}

// Without an address or key the service sends nothing and says which setting is missing.
class ImageGenerationNotSetUpTest : public ServiceRootTest {
protected:
    void SetUp() override {
        CapturedLog().clear();
        SetLogCallbacks(&CaptureLog, &CaptureLog);
        ServiceRootTest::SetUp();
    }
    void TearDown() override {
        SetLogCallbacks(nullptr, nullptr);
        ServiceRootTest::TearDown();
    }
    // Both addresses are given and both keys left out, so the log has to name the key settings.
    void ConfigureSettings(OnlineServiceSettings& s) override {
        s.textToImageBase = server.Url("");
        s.openaiBase = server.Url("");
    }
};

TEST_F(ImageGenerationNotSetUpTest, MissingKeysSendNothing) {
    Handle<ImageGenerationManager> images = root->imageGenerationManager;
    ASSERT_TRUE(images.IsValid());
    EXPECT_EQ(images->StartTextToImage(nullptr, "x", nullptr, "n", 0, 1), -1);
    EXPECT_EQ(images->StartImages("x", 2, 512), -1);
    // A request queued by mistake would go out during these ticks and show in the count.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_NE(CapturedLog().find("image service not set up: text_to_image.key"), std::string::npos);
    EXPECT_NE(CapturedLog().find("image service not set up: openai.images_key"), std::string::npos);
}

} // namespace

namespace {

using PL::test::LoopbackHttpServer;

class ImagesApiTest : public ImageGenerationTest {
protected:
    // Scripts the reply, sends one request and waits for it. It uses EXPECT because ASSERT cannot
    // be used in a function that returns a value; after a failure the id is still returned and the
    // test goes on.
    int32_t Generate(const std::string& replyBody, const char* prompt = "a cat", int32_t count = 3) {
        LoopbackHttpServer::Reply reply;
        reply.body = replyBody;
        server.SetReply("POST", "/v1/images/generations", reply);
        const int32_t id = images->StartImages(prompt, count, 512);
        EXPECT_GE(id, 0);
        EXPECT_TRUE(TickUntil([&] { return images->IsComplete(id); }));
        return id;
    }
};

TEST_F(ImagesApiTest, EveryPictureOfTheReplyIsAResultOfTheRequest) {
    // The pointer comes from one encoding and the size from another, which fits because Png gives
    // the same bytes each time. The temporary lives until the end of the full expression, so the
    // pointer holds through the call.
    const std::string a = Base64Encode(reinterpret_cast<const uint8_t*>(Png(2, 2).data()), Png(2, 2).size());
    const std::string b = Base64Encode(reinterpret_cast<const uint8_t*>(Jpeg(4, 4).data()), Jpeg(4, 4).size());
    // One reply with three pictures and one request: the group gets three results numbered by
    // their place in the reply. The prompt holds quotes, a line break, a backslash and a non-ASCII
    // letter, and must come through the JSON body unchanged.
    const int32_t id = Generate("{\"created\": 1, \"data\": [{\"b64_json\": \"" + a + "\"}, {\"b64_json\": \"" + b +
                                "\"}, {\"b64_json\": \"" + a + "\"}]}",
                                "say \"hi\"\n\\ \xc3\xa9");
    ASSERT_EQ(images->GetResultCount(id), 3u);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(images->GetResultName(id, i), std::to_string(id) + " - " + std::to_string(i + 1) + ".png");
    EXPECT_FALSE(images->HasMessage(id));
    const auto posts = On("/v1/images/generations");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(posts[0].Header("Authorization"), "Bearer " + imagesKey);
    rapidjson::Document body;
    body.Parse(posts[0].body.data(), posts[0].body.size());
    ASSERT_FALSE(body.HasParseError()) << posts[0].body;
    EXPECT_STREQ(body["prompt"].GetString(), "say \"hi\"\n\\ \xc3\xa9");
    EXPECT_EQ(body["n"].GetInt(), 3);
    EXPECT_STREQ(body["size"].GetString(), "512x512");
    // Repeat sends the same body once more under a new id.
    const int32_t again = images->Repeat(id, 4);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(again); }));
    // The count of 4 changes nothing here: one post goes out, and its body still asks for three
    // pictures.
    ASSERT_EQ(On("/v1/images/generations").size(), 2u);
    EXPECT_EQ(On("/v1/images/generations")[1].body, posts[0].body);
}

// A nameless result proposes "<group> - <n>.png": a group the project's
// pictures already name would propose a name that is taken.
TEST_F(ImagesApiTest, GroupsContinuePastEveryGroupThePicturesOfTheProjectName) {
    TempDir dir;
    root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    // Only the first two name a group, 9 and 12. The others miss the pattern: no number after the
    // dash, no dash at all, no space after the dash, or not a .png. The one-byte content does not
    // matter, as only names are read.
    for (const char* file : {"9 - 1.png", "12 - 3 2.png", "40 - x.png", "70.png", "80 -1.png", "90 - 2.jpg"})
        ASSERT_TRUE(WriteBytes(dir / file, "x", 1));
    root->assetDatabase->FindOrAdd<ImageAsset>("Pictures/14 - 1.png"); // registered, no file yet
    const std::string a = Base64Encode(reinterpret_cast<const uint8_t*>(Png(2, 2).data()), Png(2, 2).size());
    const std::string reply = "{\"data\": [{\"b64_json\": \"" + a + "\"}]}";
    const int32_t first = Generate(reply);
    // The highest group named is 14, from the registered asset that has no file, so the next is
    // 15. Had 40, 70, 80 or 90 counted, the id would be higher.
    EXPECT_EQ(first, 15);
    EXPECT_EQ(images->GetResultName(first, 0), "15 - 1.png");
    // A picture of a later group appearing in the folder moves the next one on.
    ASSERT_TRUE(WriteBytes(dir / "30 - 1.png", "x", 1));
    // The folder is looked at again for each new group: 30 has appeared since the first, so this
    // one is 31.
    const int32_t second = Generate(reply);
    EXPECT_EQ(second, 31);
    const int32_t again = images->Repeat(second, 1);
    // Follows the manager's own last group, 31, although the highest one in the folder is still
    // 30.
    EXPECT_EQ(again, 32);
    ASSERT_TRUE(TickUntil([&] { return images->IsComplete(again); }));
    EXPECT_EQ(images->GetResultCount(again), 1u);
    // Every group keeps its own answers.
    EXPECT_EQ(images->GetResultCount(first), 1u);
    EXPECT_EQ(images->GetResultCount(second), 1u);
    EXPECT_FALSE(images->IsPending(first));

    // A fresh editor root (the editor started again) on the same project
    // after group 32's picture was placed continues past it.
    ASSERT_TRUE(WriteBytes(dir / "32 - 1.png", "x", 1));
    // The new root starts with no memory of the groups given out so far. Its asset database needs
    // the folder set again, and the file of group 32 is what leads to 33.
    MakeRoot();
    images = root->imageGenerationManager;
    root->assetDatabase->SetBaseFolder((dir.Path() + "/").c_str());
    EXPECT_EQ(Generate(reply), 33);
}

TEST_F(ImagesApiTest, ErrorRepliesAndRepliesWithoutPictures) {
    // All of these arrive with status 200, so the text of the reply alone decides. An error's own
    // message is passed on, an error without one gets a fixed text, and a picture that is not
    // valid base64 counts as none.
    struct {
        const char* reply;
        const char* message;
    } const cases[] = {
        {R"({"error": {"code": null, "message": "Billing hard limit", "type": "x"}})", "Billing hard limit"},
        {R"({"error": {"code": 500}})", "Image generation failed"},
        // Not the pattern's spacing: no error, no picture, so the group says so.
        {R"({"error":{"message": "Billing hard limit"}})", "No picture came back from the image service (HTTP 200)."},
        {R"({"data": [{"b64_json": "!!!!"}]})", "No picture came back from the image service (HTTP 200)."},
    };
    for (const auto& c : cases) {
        const int32_t id = Generate(c.reply);
        EXPECT_EQ(images->GetResultCount(id), 0u) << c.reply;
        EXPECT_EQ(images->GetMessage(id), c.message) << c.reply;
    }
}

class ImagesApiReplyTableTest : public ImagesApiTest {
protected:
    void ConfigureSettings(OnlineServiceSettings& s) override {
        ImagesApiTest::ConfigureSettings(s);
        // Set after the base call so that the shorter time stands.
        s.generationTimeout = 1.0; // the time-out case waits for it
    }
};

TEST_F(ImagesApiReplyTableTest, OnlyADeliveredReplyGivesPicturesAndAFailureSaysWhy) {
    const std::string png = Png(2, 2);
    const std::string good = "{\"data\": [{\"b64_json\": \"" +
                             Base64Encode(reinterpret_cast<const uint8_t*>(png.data()), png.size()) + "\"}]}";
    auto reply = [](const std::string& body, int status = 200, const char* type = "application/json") {
        Reply r;
        r.status = status;
        r.body = body;
        r.headers = {{"Content-Type", type}};
        return r;
    };
    Reply cut = reply(good);
    cut.cutAfter = static_cast<long>(good.size() - 6); // the whole picture came, the reply's end did not
    Reply timesOut;
    timesOut.noAnswer = true;
    // Each row adds its reason and the closing bracket, so the whole message is compared and not
    // just its start.
    const std::string none = "No picture came back from the image service (";
    struct Case {
        const char* what;
        Reply reply;
        size_t results;
        std::string message;
    };
    // A transfer error or an error status rules out even a reply that holds a whole picture. When
    // an error reply carries a readable message, as the 400 does, that message stands in place of
    // the status.
    const Case cases[] = {
        {"200 good", reply(good), 1, ""},
        {"200 cut in transfer", cut, 0, none + "Transferred a partial file)."},
        {"4xx JSON error", reply(R"({"error": {"message": "Billing hard limit", "type": "x"}})", 400), 0,
         "Billing hard limit"},
        {"5xx HTML page", reply("<html>Bad gateway</html>", 502, "text/html"), 0, none + "HTTP 502)."},
        {"5xx holding a picture", reply(good, 500), 0, none + "HTTP 500)."},
        {"empty body", reply(""), 0, none + "HTTP 200)."},
        {"time-out", timesOut, 0, none + "Timeout was reached)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetReply("POST", "/v1/images/generations", c.reply);
        const int32_t id = images->StartImages("a cat", 1, 512);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(TickUntil([&] { return images->IsComplete(id); }));
        // A failed request must not stay pending, whichever way it failed.
        EXPECT_FALSE(images->IsPending(id));
        EXPECT_EQ(images->GetResultCount(id), c.results);
        EXPECT_EQ(images->GetMessage(id), c.message);
    }
}

} // namespace
