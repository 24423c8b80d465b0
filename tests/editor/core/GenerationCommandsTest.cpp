/*
 * Drives the editor's generation and account commands against a loopback server and checks their
 * results, the requests they send and the usage events they report. Commands return at once, and
 * their replies are taken in by engine ticks, so the tests tick until a condition holds before
 * reading results. Usage events travel as requests to the same server and are read back from its
 * request list. The last test takes the services off the root and expects harmless empty results
 * instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <stb_image_write.h>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/GenerationCommands.h"
#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/sound/SoundManager.h"
#include "engine/scene/Project.h"
#include "services/AccountManager.h"
#include "services/AnalyticsManager.h"
#include "services/ImageGenerationManager.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/Patience.h"

using namespace PL;
using PL::test::LoopbackHttpServer;

namespace {

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A square picture in one flat colour. Only its size matters to the tests: Png(2) encodes 2 * 2 *
// 4 = 16 bytes, with a row length of 8.
std::string Png(int side) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side * 4), 200);
    std::string out;
    stbi_write_png_to_func(&AppendBytes, &out, side, side, 4, pixels.data(), side * 4);
    return out;
}

// An editor root whose image, account and statistics services all talk to
// the loopback server.
class GenerationCommandsTest : public ::testing::Test {
protected:
    // Sound mode, service factories and settings are in place before the root is made, since it is
    // created with them. Unregistering root 0 first drops one left by an earlier test, so no old
    // services are carried over.
    void SetUp() override {
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        InstallEditorServiceFactories();
        AnalyticsManager::ResetProcessState();
        server.SetReply("POST", "/g/collect", {});
        OnlineServiceSettings settings;
        settings.statisticsCollector = server.Url();
        settings.accountLoginUrl = server.Url("/login");
        settings.accountRefreshUrl = server.Url("/refresh");
        settings.accountApiBase = server.Url("/api");
        settings.textToImageBase = server.Url("");
        settings.textToImageKey = "test-key";
        settings.openaiBase = server.Url("");
        settings.openaiImagesKey = "test-images-key";
        SetOnlineServiceSettings(settings);
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        // Usage statistics are switched on before they are started, because the tests read the
        // reported events back from the collector.
        root->project->usageStatistics = 1;
        Analytics_start("0123456789.9876543210");
    }
    // Removes the root while the server can still answer it, then stops the server and resets the
    // settings and statistics state, which are shared by the whole process.
    void TearDown() override {
        UnregisterAppRoot(0);
        server.Stop();
        SetOnlineServiceSettings(OnlineServiceSettings());
        AnalyticsManager::ResetProcessState();
    }
    bool TickUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Engine_tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Waits until the network job has finished as many requests as were added. Both counts are
    // read anew each time, so requests added while waiting are included. The three extra ticks let
    // finished replies be handled. A timeout ends this helper, not the calling test.
    void Settle() {
        Handle<NetworkRequestJob> job = root->networkManager->GetJob();
        ASSERT_TRUE(TickUntil([&] { return job->GetFinishedCount() >= job->GetAddedCount(); }));
        for (int i = 0; i < 3; ++i)
            Engine_tick();
    }
    // The usage events the collector saw, as "name" or "name=value".
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        for (const auto& r : server.Requests()) {
            if (r.path != "/g/collect") continue;
            // The name starts 4 characters after the match, the length of "&en=", and the value 11
            // after its own key. A target with "&en=Account_spend_credits&ep.param1=5" gives
            // "Account_spend_credits=5". When no further "&" follows, the length becomes huge and
            // substr stops at the end of the string.
            const size_t at = r.target.find("&en=");
            const size_t end = r.target.find('&', at + 4);
            std::string event = r.target.substr(at + 4, end - at - 4);
            const size_t value = r.target.find("&ep.param1=");
            if (value != std::string::npos) {
                event += '=';
                event += r.target.substr(value + 11, r.target.find('&', value + 11) - value - 11);
            }
            out.push_back(event);
        }
        return out;
    }

    // Declared before the root handle and so destroyed after it, as members go in reverse order.
    LoopbackHttpServer server;
    Handle<AppRoot> root;
};

TEST_F(GenerationCommandsTest, ImageCommandsReachTheManagerAndReportTheirUse) {
    LoopbackHttpServer::Reply picture;
    picture.body = Png(2);
    server.SetReply("POST", "/text2image", picture);
    const int32_t group = Generate_dezgo(nullptr, "red car", "", "car", 1, 3);
    ASSERT_GE(group, 0);
    EXPECT_TRUE(Generate_is_pending(group));
    ASSERT_TRUE(TickUntil([&] { return !Generate_is_pending(group); }));
    Settle();
    const uint8_t* pixels = nullptr;
    // Starting at -1 shows that the command really wrote both sizes.
    int32_t w = -1, h = -1;
    Generate_get_image(group, 3, &pixels, &w, &h);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // Four pictures make 3 the last index. Index 4 must clear the pointer, which still holds the
    // previous picture's pixels from the call above.
    Generate_get_image(group, 4, &pixels, &w, &h);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_FALSE(Generate_has_error(group));
    EXPECT_STREQ(Generate_get_error(group), "");
    // Counts the posts whose body has size and model exactly in this order. All four requests of
    // the group must carry them, not just the first.
    size_t tall = 0;
    for (const auto& r : server.Requests())
        tall += r.path == "/text2image" && r.body.find("width=512&height=768&model=stablediffusion_2_1_768px") !=
                                               std::string::npos;
    EXPECT_EQ(tall, 4u);
    // Unknown ids: not pending, so a waiting pane stops; nothing to repeat.
    EXPECT_FALSE(Generate_is_pending(9999));
    EXPECT_FALSE(Generate_is_pending(-1));
    // The repeat fails for lack of such a group, yet its use is still reported: "Generate_repeat"
    // is in the event list below.
    EXPECT_EQ(Generate_repeat(9999, 4), -1);

    Account_spend_credits(5);
    Account_request_logout();
    Settle();
    std::vector<std::string> events = Events(); // the collector may see them in any order
    std::sort(events.begin(), events.end());
    // An exact list, so it also shows that queries such as Generate_is_pending and
    // Generate_get_image report nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"Account_request_logout", "Account_spend_credits=5", "Generate_dezgo",
                                                "Generate_repeat"}));
}

TEST_F(GenerationCommandsTest, AccountCommandsAndQueries) {
    LoopbackHttpServer::Reply login;
    login.body = "{\"localId\":\"u\",\"email\":\"a@b.c\",\"idToken\":\"t\",\"refreshToken\":\"r\",\"expiresIn\":\"3600\"}";
    server.SetReply("POST", "/login", login);
    LoopbackHttpServer::Reply credit;
    credit.body = "{\"Credit\":10,\"Used\":2}";
    server.SetReply("GET", "/api/view-credit", credit);
    EXPECT_FALSE(Account_is_logged_in());
    EXPECT_GE(Account_request_login("a@b.c", "pw"), 0);
    // Already true before a single tick, so a pane that asks right after the request sees the
    // log-in under way.
    EXPECT_TRUE(Account_is_logging_in());
    // Both conditions are needed: the account can count as logged in while the credits are still
    // being read, and the numbers below are valid only after that.
    ASSERT_TRUE(TickUntil([] { return Account_is_logged_in() && !Account_is_logging_in(); }));
    EXPECT_EQ(Account_get_credits(), 10);
    EXPECT_EQ(Account_get_used_credits(), 2);
    EXPECT_FALSE(Account_has_login_error());
    EXPECT_FALSE(Account_has_connection_error());
    EXPECT_STREQ(Account_get_error(), "");
    EXPECT_TRUE(Account_is_available());
    // Logging out takes effect without a tick, and the credit numbers fall back to zero with it.
    Account_request_logout();
    EXPECT_FALSE(Account_is_logged_in());
    EXPECT_EQ(Account_get_credits(), 0);
    EXPECT_EQ(Account_get_used_credits(), 0);
    EXPECT_TRUE(Account_has_subscription());

    // A failed credit view still ends the log-in's wait, and says why.
    LoopbackHttpServer::Reply broken;
    broken.status = 500;
    broken.body = "<html>Internal Server Error</html>";
    // Replaces the earlier reply for the same path, so the second log-in succeeds while its credit
    // view fails.
    server.SetReply("GET", "/api/view-credit", broken);
    EXPECT_GE(Account_request_login("a@b.c", "pw"), 0);
    ASSERT_TRUE(TickUntil([] { return !Account_is_logging_in(); }));
    EXPECT_TRUE(Account_is_logged_in());
    // The failure shows only in the error text: the user stays logged in and no log-in error is
    // raised.
    EXPECT_FALSE(Account_has_login_error());
    EXPECT_STREQ(Account_get_error(), "Reading the credits failed: the account service answered HTTP 500.");
}

TEST_F(GenerationCommandsTest, WithoutTheServicesEveryCommandGivesItsEmptyResult) {
    // A root without the services, as the play root is.
    Handle<ImageGenerationManager> images = root->imageGenerationManager;
    Handle<AccountManager> account = root->accountManager;
    // Only the root's handles are emptied. The local copies keep both managers alive until they
    // are put back at the end.
    root->imageGenerationManager = Handle<ImageGenerationManager>();
    root->accountManager = Handle<AccountManager>();
    EXPECT_EQ(Generate_dezgo(nullptr, "p", nullptr, "n", 0, 1), -1);
    EXPECT_EQ(Generate_image("p", 1, 256), -1);
    EXPECT_EQ(Generate_repeat(0, 1), -1);
    EXPECT_FALSE(Generate_is_pending(0));
    EXPECT_FALSE(Generate_has_error(0));
    EXPECT_STREQ(Generate_get_error(0), "");
    // Markers that are never dereferenced. They show that the command overwrites all three outputs
    // even with no manager to ask, so a caller does not go on with stale values.
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(1);
    int32_t w = 7, h = 7;
    Generate_get_image(0, 0, &pixels, &w, &h);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w + h, 0);
    // Has no result to check; the call just has to return without a manager to take the picture
    // from.
    Scene_add_generated_image(0, 0);
    EXPECT_EQ(Account_request_login("a", "b"), -1);
    Account_request_logout();
    Account_spend_credits(1);
    Account_refresh_token();
    Account_request_credits();
    EXPECT_FALSE(Account_is_logged_in());
    EXPECT_FALSE(Account_is_logging_in());
    EXPECT_EQ(Account_get_credits(), 0);
    EXPECT_STREQ(Account_get_error(), "");
    // Nothing has reached the server up to here, neither a service request nor a usage event.
    EXPECT_EQ(server.RequestCount(), 0u);
    // Gives the root its services back, so teardown meets it as setup left it.
    root->imageGenerationManager = images;
    root->accountManager = account;
}

} // namespace
