/*
 * Runs editor commands against a loopback HTTP server that plays the statistics collector, and
 * checks which requests reach it and in what form. The fixture enters the server's address in the
 * online service settings before it builds the editor root. Reporting begins with Analytics_start
 * and depends on the project's usageStatistics flag. Ordinary events travel while Engine_tick
 * runs, so tests call Settle before they look at the server, whereas ReportEditorEventNow does its
 * own waiting. The client id lives outside the root and survives a new one, so it is reset between
 * tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Random.h"
#include "engine/entry/EngineEntry.h"
#include "engine/scene/Project.h"
#include "engine/sound/SoundManager.h"
#include "services/AnalyticsManager.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/Patience.h"

using namespace PL;
using namespace PL::test;

namespace {

// Order matters: the test walks a request's headers once and moves through this table as names
// match.
const char* const kHeaders[][2] = {
    {"Content-Type", "text/plain;charset=UTF-8"},
    {"sec-fetch-mode", "no-cors"},
    {"sec-fetch-site", "cross-site"},
    {"sec-fetch-dest", "empty"},
    {"pragma", "no-cache"},
    {"cache-control", "no-cache"},
    {"origin", "http://localhost"},
    {"content-length", "0"},
    {"accept-language", "en-US,en;q=0.9"},
    {"accept-encoding", "gzip, deflate, br"},
    {"user-agent", "dummy"},
};

// Spells out the whole expected request target, so a changed or reordered parameter fails the
// comparison. With the value "5", "&ep.param1=5" stands between the event name and "&_ee=1";
// without a value the parameter is left out altogether.
std::string Target(const std::string& cid, const std::string& name, const std::string& value = "") {
    return "/g/collect?v=2&_dbg=1&tid=X-QT7VH2KC9D&dma=0&cid=" + cid + "&ul=en-us&are=1&_s=1&seg=1&en=" + name +
           (value.empty() ? "" : "&ep.param1=" + value) + "&_ee=1";
}

// An editor root whose statistics collector is the loopback server.
class UsageStatisticsTest : public ::testing::Test {
protected:
    // The service factories and the settings have to be in place before Fresh builds the root that
    // uses them. The blocking wait is in seconds and kept short because one test sits through it.
    void SetUp() override {
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        InstallEditorServiceFactories();
        AnalyticsManager::ResetProcessState();
        server.SetReply("POST", "/g/collect", {});
        OnlineServiceSettings settings;
        settings.statisticsCollector = server.Url();
        settings.blockingWait = 1.0;
        SetOnlineServiceSettings(settings);
        Fresh();
    }
    // Also undoes the fixed random function one test installs. The root goes before the server
    // stops, and the default settings come back so that later tests do not report to a closed
    // port.
    void TearDown() override {
        SetRandomFunction(nullptr);
        UnregisterAppRoot(0);
        server.Stop();
        SetOnlineServiceSettings(OnlineServiceSettings());
        AnalyticsManager::ResetProcessState();
    }
    // Unregisters the old root first so that a new one is built, then switches statistics on,
    // since the flag belongs to the project and each root has its own.
    void Fresh() {
        UnregisterAppRoot(0);
        root = GetEditorAppRoot(true);
        root->project->usageStatistics = 1;
    }
    // Frames until the server has n requests and the network job is idle.
    void Settle(size_t n) {
        // The deadline turns a request that never comes into a failed check instead of a hang.
        const auto end = std::chrono::steady_clock::now() + kPatience;
        Handle<NetworkRequestJob> job = root->networkManager->GetJob();
        while (std::chrono::steady_clock::now() < end &&
               (server.RequestCount() < n || job->GetFinishedCount() < job->GetAddedCount())) {
            Engine_tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Gives finished transfers a few frames to be processed. With n at 0 and an idle job the
        // loop above does not run at all, so these are the frames in which an unwanted request
        // could still go out.
        for (int i = 0; i < 3; ++i)
            Engine_tick();
    }

    LoopbackHttpServer server;
    Handle<AppRoot> root;
};

} // namespace

TEST_F(UsageStatisticsTest, EachCommandSendsOneEmptyPostWithTheElevenHeaders) {
    // Reporting is started before the flag goes off, so the flag alone accounts for the silence.
    Analytics_start("0123456789.9876543210");
    root->project->usageStatistics = 0;
    for (int i = 0; i < 20; ++i)
        Edit_Undo();
    Settle(0);
    EXPECT_EQ(server.RequestCount(), 0u) << "the flag off sends nothing";

    root->project->usageStatistics = 1;
    Edit_Undo();
    ReportEditorCommandValue("Account_spend_credits", 5);
    Settle(2);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Two transfers run side by side: either may arrive first.
    std::vector<std::string> targets = {requests[0].target, requests[1].target};
    // The targets are equal up to the event name, so sorting puts Account_spend_credits before
    // Edit_Undo whichever arrived first.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{Target("0123456789.9876543210", "Account_spend_credits", "5"),
                                                 Target("0123456789.9876543210", "Edit_Undo")}));
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, "");
        // Headers that are not next in the table are passed over, so extra ones do no harm. A
        // missing or misplaced one stops the count there, and it ends below eleven.
        size_t next = 0;
        for (const auto& [name, value] : request.headers) {
            if (next < std::size(kHeaders) && name == kHeaders[next][0]) {
                EXPECT_EQ(value, kHeaders[next][1]) << name;
                ++next;
            }
        }
        EXPECT_EQ(next, std::size(kHeaders)) << "the eleven headers, in order";
    }
    Handle<AnalyticsLoader> loader = root->analyticsManager->GetLoader();
    EXPECT_TRUE(loader->IsHandled(0) && loader->IsHandled(1)) << "replies are taken and freed";
    EXPECT_EQ(root->networkManager->GetResponseData(0), nullptr);
}

TEST_F(UsageStatisticsTest, NothingBeforeTheStartAndTheStartTagHasTenDigits) {
    ReportEditorCommand("Early");
    Settle(0);
    EXPECT_EQ(server.RequestCount(), 0u);
    // Nothing was even queued, which is stricter than nothing having arrived.
    EXPECT_EQ(root->networkManager->GetJob()->GetAddedCount(), 0);
    // A generator stuck at 0 shows that the tag keeps its ten digits, zeros included.
    SetRandomFunction([]() -> int32_t { return 0; });
    Analytics_start("0123456789.9876543210");
    EXPECT_STREQ(root->analyticsManager->GetStartTag(), "0000000000");
}

TEST_F(UsageStatisticsTest, ANewEditorRootKeepsReportingWithTheSameClientId) {
    Analytics_start("0123456789.9876543210");
    EXPECT_FALSE(Project_load("/nonexistent/folder/missing.plp")); // builds a fresh root all the same
    // The handle from SetUp still refers to the earlier root, so the current one is fetched
    // without asking for a new one. Analytics_start is not called again: the client id has to come
    // from the state kept outside the root.
    root = GetEditorAppRoot(false);
    ASSERT_EQ(root->project->usageStatistics, 1);
    ReportEditorCommand("After_load");
    Settle(1);
    ASSERT_GE(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests().back().target, Target("0123456789.9876543210", "After_load"));
}

TEST_F(UsageStatisticsTest, ABlockingEventWaitsAtMostTheBlockingWait) {
    Analytics_start("0123456789.9876543210");
    ReportEditorEventNow("App_shutdown");
    // No Settle here: the event must have arrived by the time the call returns.
    ASSERT_EQ(server.RequestCount(), 1u) << "an answering collector has it before the send returns";
    EXPECT_TRUE(root->networkManager->IsRequestDone(0));

    LoopbackHttpServer::Reply late;
    late.delayMs = 30000;
    server.SetReply("POST", "/g/collect", late);
    // The reply now takes 30 s. The lower bound below proves that the call really waited, the
    // upper one that it gave up long before the reply.
    const auto start = std::chrono::steady_clock::now();
    ReportEditorEventNow("App_shutdown");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The 1 s wait, and room for a busy machine, but far from the 30 s reply.
    EXPECT_LT(waited, 15.0);
    EXPECT_GE(waited, 0.9);
    EXPECT_FALSE(root->networkManager->IsRequestDone(1)) << "it carries on after the wait";
}

TEST_F(UsageStatisticsTest, AForeignClientIdIsReplacedByAFreshOne) {
    const std::regex form("[0-9]{10}\\.[0-9]{10}");
    for (const char* stored : {"%n%s%n%s", "1234567890123456789012345678901234567890", "", "0123456789-9876543210"}) {
        // Without the reset, an id accepted in an earlier round could hide how this stored value
        // is treated.
        AnalyticsManager::ResetProcessState();
        Analytics_start(stored);
        const std::string id = Analytics_get_client_id();
        // The whole id has to match ten digits, a dot and ten digits. Forty digits without a dot
        // fail that, and so does a dash in place of the dot.
        EXPECT_TRUE(std::regex_match(id, form)) << stored << " -> " << id;
    }
    ReportEditorCommand("Checked");
    Settle(1);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].target.find('%'), std::string::npos);
}

TEST_F(UsageStatisticsTest, NoCollectorSetUpOpensNothing) {
    SetOnlineServiceSettings(OnlineServiceSettings());
    // The root from SetUp was built with the collector configured, so another is built under the
    // default settings.
    Fresh();
    Analytics_start("0123456789.9876543210");
    for (int i = 0; i < 5; ++i)
        Edit_Undo();
    Settle(0);
    EXPECT_EQ(root->networkManager->GetJob()->GetAddedCount(), 0);
    EXPECT_EQ(root->analyticsManager->GetSentEvents().size(), 5u) << "handed on, and dropped by the loader";
}
