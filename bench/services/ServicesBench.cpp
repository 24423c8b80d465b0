// The online services' costs against the bare libraries under them: the
// network manager against libcurl alone, the action-list JSON against
// RapidJSON alone. Each pair runs the same work; compare the pair's times.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/actions/ActionSequence.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/EventManager.h"
#include "engine/core/Log.h"
#include "engine/sound/SoundManager.h"
#include "services/ActionListJson.h"
#include "services/NetworkManager.h"
#include "services/OnlineServiceSettings.h"
#include "services/OnlineServices.h"
#include "support/LoopbackHttpServer.h"

using namespace PL;

namespace {

// Both halves of the small-reply pair fetch this many replies in one iteration, so changing it
// changes the manager's work and the bare libcurl work together.
constexpr int kReplies = 200;
constexpr size_t kSmallReply = 4096;
// 32 MiB, half of the 64 MiB maxReplyBytes that World sets. Raising this means looking at that
// limit too.
constexpr size_t kLargeReply = 32u << 20;

// One process-wide set-up: libcurl, the loopback server, an editor root.
struct World {
    // The log callbacks, device mode, factories and settings are put in place before the root is
    // made, so whatever the root builds or logs while starting already meets them.
    World() {
        curl_global_init(CURL_GLOBAL_ALL);
        SetLogCallbacks([](const char*) {}, [](const char*) {});
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        InstallOnlineServiceFactories();
        OnlineServiceSettings settings;
        settings.maxReplyBytes = 64u << 20;
        SetOnlineServiceSettings(settings);
        root = GetEditorAppRoot(true);
        server = std::make_unique<test::LoopbackHttpServer>();
        test::LoopbackHttpServer::Reply small;
        small.body.assign(kSmallReply, 's');
        server->SetReply("GET", "/small", small);
        test::LoopbackHttpServer::Reply large;
        // Gives the server only a length, where the small reply above carries a real body of 4,096
        // characters.
        large.generatedBytes = kLargeReply;
        server->SetReply("GET", "/large", large);
    }
    Handle<AppRoot> root;
    std::unique_ptr<test::LoopbackHttpServer> server;
};

// The first call does the whole set-up and later calls return the same object. Benchmarks call it
// before their timed loop so that none of the set-up is measured.
World& TheWorld() {
    static World* world = new World(); // kept: the server's threads outlive main's return otherwise
    return *world;
}

// Write callback for libcurl. The user pointer must be a std::vector<char>, as set through
// CURLOPT_WRITEDATA. It returns the full byte count, because libcurl takes any other number as an
// error and aborts the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::vector<char>*>(user);
    out->insert(out->end(), data, data + size * count);
    return size * count;
}

// Sends n GETs through the manager and steps its job until all are done.
size_t ThroughManager(const char* path, int n) {
    World& world = TheWorld();
    Handle<NetworkManager> network = world.root->networkManager;
    Handle<NetworkRequestJob> job = network->GetJob();
    Handle<StringObject> url = StringObject::CreateFromString(0, world.server->Url(path));
    std::vector<int32_t> ids;
    // The whole batch is handed over before the first Step, and the ids are kept in order to
    // collect the sizes afterwards.
    for (int i = 0; i < n; ++i)
        ids.push_back(network->SendRequest(url, {}, {}));
    // Done when the job has finished as many requests as were added. The counts are read again on
    // each turn, and Wait(1) keeps the loop from spinning while replies are on their way.
    while (job->GetFinishedCount() < job->GetAddedCount()) {
        job->Step();
        job->Wait(1);
    }
    size_t bytes = 0;
    // The size has to be read before FreeRequest gives up the id.
    for (int32_t id : ids) {
        bytes += network->GetResponseSize(id);
        network->FreeRequest(id);
    }
    // Part of the timed work: events are processed before the next batch starts.
    world.root->eventManager->ProcessEvents();
    return bytes;
}

void BM_NetworkManyReplies(benchmark::State& state) {
    // Without this call the first iteration would pay for the server and the root, inside
    // ThroughManager.
    TheWorld();
    for (auto _ : state)
        benchmark::DoNotOptimize(ThroughManager("/small", kReplies));
}
// Real time, because much of the cost is waiting for the server's replies, which the CPU time of
// this thread would leave out.
BENCHMARK(BM_NetworkManyReplies)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlMultiBare(benchmark::State& state) {
    const std::string url = TheWorld().server->Url("/small");
    for (auto _ : state) {
        CURLM* multi = curl_multi_init();
        // Keeps up to ten connections open for reuse. It matches the ten transfers kept in flight
        // below, so a new transfer can usually take over a connection that has just come free.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 10L);
        // Sized in full before any transfer starts: libcurl holds pointers to the elements, and a
        // vector that grew would move them.
        std::vector<std::vector<char>> replies(kReplies);
        int started = 0, finished = 0, running = 0;
        // Starts one transfer into the reply slot numbered by started, then raises the count. The
        // first call fills slot 0 and the last, with 200 replies, slot 199.
        auto start = [&] {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &replies[static_cast<size_t>(started)]);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_multi_add_handle(multi, easy);
            ++started;
        };
        // Relies on kReplies being at least 10, since each start takes a slot of its own.
        while (started < 10)
            start();
        while (finished < kReplies) {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                // The handle is copied out first, because the message is no longer valid once
                // curl_multi_remove_handle has been called.
                CURL* easy = message->easy_handle;
                curl_multi_remove_handle(multi, easy);
                curl_easy_cleanup(easy);
                ++finished;
                // Each finished transfer makes room for the next, so ten stay in flight until all
                // 200 are started: ten before the loop and 190 from here.
                if (started < kReplies) start();
            }
            int ready = 0;
            // Skipped after the last reply. With nothing left to wait for, the poll could sit out
            // its 100 ms and add them to the measured time.
            if (finished < kReplies) curl_multi_poll(multi, nullptr, 0, 100, &ready);
        }
        curl_multi_cleanup(multi);
        benchmark::DoNotOptimize(replies);
    }
}
BENCHMARK(BM_CurlMultiBare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetworkLargeReply(benchmark::State& state) {
    TheWorld();
    for (auto _ : state) {
        // With one request the returned sum is that reply's size, so a failed or cut-off transfer
        // is reported as an error and not as a fast time.
        if (ThroughManager("/large", 1) != kLargeReply) state.SkipWithError("short reply");
    }
}
BENCHMARK(BM_NetworkLargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlEasyLargeReply(benchmark::State& state) {
    const std::string url = TheWorld().server->Url("/large");
    for (auto _ : state) {
        // A new vector and a new handle per iteration, so growing the buffer and opening the
        // connection are both counted.
        std::vector<char> reply;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        // The result of curl_easy_perform is not read; a transfer that ended early shows up here
        // by its size.
        if (reply.size() != kLargeReply) state.SkipWithError("short reply");
    }
}
BENCHMARK(BM_CurlEasyLargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1,000-action document, every action class in turn.
const std::string& Document1k() {
    // Built once, on first use, and shared by the four JSON benchmarks, so both halves of each
    // pair work on the same text.
    static const std::string text = [] {
        TheWorld();
        Handle<ActionSequence> sequence = NewObject<ActionSequence>(0);
        const ActionMenuList menu = GetActionMenuList();
        // Stops on the number of actions in the sequence, not on i, which only picks the class:
        // with 30 codes, i = 30 starts again at code 0. The test of menu.count also keeps the
        // remainder from dividing by zero.
        for (int i = 0; sequence->GetActionCount() < 1000 && menu.count > 0; ++i)
            sequence->AddAction(menu.codes[static_cast<uint64_t>(i) % menu.count]);
        return ActionListToJson(sequence, 0)->Str();
    }();
    return text;
}

void BM_ActionListFromJson1k(benchmark::State& state) {
    // The string object and the sequence are made outside the loop, and the same sequence is
    // passed in on each iteration.
    Handle<StringObject> text = StringObject::CreateFromString(0, Document1k());
    Handle<ActionSequence> sequence = NewObject<ActionSequence>(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ActionListFromJson(text, sequence, 0));
}
BENCHMARK(BM_ActionListFromJson1k)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse1k(benchmark::State& state) {
    const std::string& text = Document1k();
    for (auto _ : state) {
        rapidjson::Document document;
        // The iterative flag makes RapidJSON parse with a stack of its own instead of recursion.
        // The document is new each time, so its allocations are part of the cost.
        document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
}
BENCHMARK(BM_RapidJsonParse1k)->Unit(benchmark::kMillisecond);

void BM_ActionListToJson1k(benchmark::State& state) {
    // Document1k keeps only the text, so the sequence to write is first read back from it,
    // untimed.
    Handle<ActionSequence> sequence =
        ActionListFromJson(StringObject::CreateFromString(0, Document1k()), Handle<ActionSequence>(), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ActionListToJson(sequence, 0));
}
BENCHMARK(BM_ActionListToJson1k)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWrite1k(benchmark::State& state) {
    const std::string& text = Document1k();
    rapidjson::Document document;
    // Parsed once before the loop; only the walk over the finished document and the writing are
    // timed.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetSize());
    }
}
BENCHMARK(BM_RapidJsonWrite1k)->Unit(benchmark::kMillisecond);

} // namespace
