/*
 * Drives the network service over real sockets against a loopback HTTP server, and checks the text
 * encoders and the online service settings without one. A send goes from the manager to its job,
 * which starts transfers up to a limit and finishes them as frames are stepped; the reply is then
 * read back by request id. The fixture gives each test a new root, server and event recorder, so
 * ids can be asserted as plain numbers from 0. Tests set the server's replies before sending, then
 * tick until the requests are done. They tick once more before reading the recorder, because
 * completion events are queued and arrive in a later step.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestRoot.h"
#include "engine/core/JobManager.h"
#include "engine/core/Platform.h"

using namespace PL;
using namespace PL::test;

namespace {

using Reply = LoopbackHttpServer::Reply;

Reply Body(const std::string& body, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Tests that use the default body compare the reply with "late", so the two must change together.
Reply Delayed(int ms, const std::string& body = "late") {
    Reply reply = Body(body);
    reply.delayMs = ms;
    return reply;
}

class NetworkManagerTest : public ServiceRootTest {
protected:
    // A blocking send waits for the replies as long as a busy machine needs.
    void ConfigureSettings(OnlineServiceSettings& s) override { s.blockingWait = double(kPatience.count()); }
    // The null body handle is what makes this a GET; a valid handle to empty text would send a
    // POST.
    int32_t Get(const std::string& path) { return network->SendRequest(Text(server.Url(path)), {}, {}); }
    // True for an empty list, and also for freed or unknown ids, since those read as done. Check
    // the reply or the recorder too when it matters that a transfer really ran.
    bool AllDone(const std::vector<int32_t>& ids) {
        return std::all_of(ids.begin(), ids.end(), [&](int32_t id) { return network->IsRequestDone(id); });
    }
    // Null once the request has been freed, so use it only on ids that are still held.
    const NetworkRequest* Record(int32_t id) { return network->GetJob()->GetRequest(id); }
    // An empty reply, a failed transfer without data and a freed request all give "", because the
    // data pointer is null in each case. The size is passed along, so a reply with NUL bytes is
    // kept whole.
    std::string ReplyText(int32_t id) {
        const uint8_t* data = network->GetResponseData(id);
        return data ? std::string(reinterpret_cast<const char*>(data), network->GetResponseSize(id)) : std::string();
    }
};

} // namespace

TEST(NetworkEncoding, FormAndAddressEncodersKeepTheirOwnSets) {
    struct Row {
        const char* text;
        const char* form;
        const char* address;
    };
    // The form encoder turns a space into "+" and escapes separators in lower-case hex, so "a
    // b/c," becomes "a+b%2fc%2c". The address encoder keeps separators such as "/", "?" and "#"
    // and writes the space as "%20". Both escape "%" itself, so text that is already encoded would
    // be encoded twice, and both escape UTF-8 byte by byte.
    const Row rows[] = {
        {"a b/c,", "a+b%2fc%2c", "a%20b/c,"},    {"a b/c", "a+b%2fc", "a%20b/c"},
        {"!'()*-._~", "!'()*-._~", "!'()*-._~"}, {"#$&+:;=?@", "%23%24%26%2b%3a%3b%3d%3f%40", "#$&+:;=?@"},
        {"\xc3\xa9%", "%c3%a9%25", "%c3%a9%25"}, {"", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FormEncodeText(row.text), row.form) << row.text;
        EXPECT_EQ(UrlEncodeText(row.text), row.address) << row.text;
    }
}

// The list alternates names and values. A lone entry comes out bare, without a colon, while an
// unpaired last name in a longer list gets an empty value: "A", "1", "B" gives "A: 1" and "B: ".
TEST(NetworkHeaders, LinesFromTheFlatListKeepTheOddCountQuirk) {
    auto texts = [](std::vector<std::string> list) {
        std::vector<Handle<StringObject>> out;
        for (const auto& t : list)
            out.push_back(StringObject::CreateFromString(0, t));
        return out;
    };
    EXPECT_EQ(NetworkHeaderLines(texts({"Content-Type"})), std::vector<std::string>{"Content-Type"});
    EXPECT_EQ(NetworkHeaderLines(texts({"A", "1", "B"})), (std::vector<std::string>{"A: 1", "B: "}));
    EXPECT_EQ(NetworkHeaderLines(texts({"Content-Type", "application/json"})),
              std::vector<std::string>{"Content-Type: application/json"});
    EXPECT_TRUE(NetworkHeaderLines({}).empty());
}

// Between steps a transfer that only waits for its answer needs no frames:
// a thread watches its socket and calls the wake hook once there is
// something to read (or curl's own timer falls due), and the job then asks
// for the step that reads it. Stepped only when it asks, as the resting
// editor does, the request ends in a few steps, not one per frame.
TEST_F(NetworkManagerTest, AWaitingTransferNeedsNoFramesAndItsAnswerWakes) {
    // Atomic because the hook runs on the watching thread, and static so that the lambda can reach
    // it without a capture. A static keeps its value if the test is repeated in one process, hence
    // the reset that follows.
    static std::atomic<int> wakes{0};
    wakes = 0;
    SetWakeHook([] { ++wakes; });
    server.SetReply("GET", "/slow", Delayed(600));
    Handle<NetworkRequestJob> job = network->GetJob();
    const int32_t id = Get("/slow");
    EXPECT_TRUE(job->NeedsFrames()) << "queued: the next step starts it";
    int steps = 0;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!network->IsRequestDone(id) && std::chrono::steady_clock::now() < end) {
        if (job->NeedsFrames()) {
            Tick();
            ++steps;
        } else {
            // Nothing is ticked here on purpose. If the answer failed to wake the job, the loop
            // would idle until the deadline and the check after it would fail.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_TRUE(network->IsRequestDone(id));
    EXPECT_EQ(ReplyText(id), "late");
    // Stepping at every 5 ms poll would take about 600 / 5 = 120 steps, so 30 leaves room for
    // curl's own timers and still tells the two apart.
    EXPECT_LT(steps, 30) << "stepped when woken, not every 5 ms of the 600 ms wait";
    EXPECT_GE(wakes.load(), 1) << "the answer woke it";
    SetWakeHook(nullptr);
}

// With many files open a transfer's socket is numbered past FD_SETSIZE
// (1024), where curl's fd_set form silently leaves it out. The watch still
// waits on it: its answer wakes the resting loop while another transfer,
// on a low socket, still waits for one that never comes.
TEST_F(NetworkManagerTest, ASocketNumberedPast1024IsWatchedToo) {
    constexpr int kHigh = 1100;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    // The 64 numbers above kHigh leave room for the sockets and other files opened while
    // everything below is taken. The soft limit can't go past the hard one, so it is raised to
    // 1164 or to the hard limit, and the test is skipped if that is too low.
    if (limit.rlim_cur < rlim_t(kHigh + 64)) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t(kHigh + 64));
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < rlim_t(kHigh + 64)) GTEST_SKIP() << "no more than " << limit.rlim_cur << " files may be open";
    static std::atomic<int> wakes{0};
    wakes = 0;
    SetWakeHook([] { ++wakes; });
    Reply never;
    never.noAnswer = true;
    server.SetReply("GET", "/never", never);
    server.SetReply("GET", "/high", Delayed(300, "high"));
    Handle<NetworkRequestJob> job = network->GetJob();
    const int32_t low = Get("/never");
    // The server has the first request only once its socket is open, so waiting here makes sure
    // that socket gets a low number before the free ones are used up.
    ASSERT_TRUE(TickUntil([&] { return server.RequestCount() == 1; }));
    // Every number up to past 1024 taken, so the next sockets come above it.
    std::vector<int> taken;
    // POSIX open returns the lowest free number, so repeated opens fill every gap below kHigh.
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0 && fd < kHigh;
         fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
        taken.push_back(fd);
    const int32_t high = Get("/high");
    // The second socket must exist before the numbers are given back, or it could be opened on a
    // low one and the test would prove nothing.
    ASSERT_TRUE(TickUntil([&] { return server.RequestCount() == 2; }));
    for (int fd : taken) ::close(fd);
    // Stepped only when it asks, as the resting editor is. Unseen, the answer
    // would wait for the whole transfer's time-out (a minute).
    const auto start = std::chrono::steady_clock::now();
    while (!network->IsRequestDone(high) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        if (job->NeedsFrames())
            Tick();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(network->IsRequestDone(high)) << "the answer on the high socket was never seen";
    EXPECT_EQ(ReplyText(high), "high");
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_GE(wakes.load(), 1) << "its answer woke the loop";
    // The first transfer is still pending, so the wake and the finish came from the high socket.
    EXPECT_FALSE(network->IsRequestDone(low));
    SetWakeHook(nullptr);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(NetworkManagerTest, TwelveSendsStartTenThenOnePerStep) {
    server.SetReply("GET", "/r", Delayed(50));
    std::vector<int32_t> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(Get("/r"));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(ids[static_cast<size_t>(i)], i);
    // No frame has been stepped yet: the first ten start inside the send itself, and the other two
    // wait in the queue.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Record(i)->started) << i;
    EXPECT_FALSE(Record(10)->started);
    EXPECT_FALSE(Record(11)->started);

    // TickUntil tests the condition before each step, so it stops right after the first step that
    // shows a finish. That is the only moment when request 10 has started and 11 has not.
    ASSERT_TRUE(TickUntil([&] { return network->GetJob()->GetFinishedCount() > 0; }));
    EXPECT_TRUE(Record(10)->started) << "the first step after a finish starts the next";
    EXPECT_FALSE(Record(11)->started) << "one start per step";
    ASSERT_TRUE(TickUntil([&] { return AllDone(ids); }));
    Tick();
    // Replies may finish in any order, so the ids are sorted before the comparison. Comparing
    // whole lists also catches an event delivered twice.
    std::vector<int32_t> seen = recorder->ids;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, ids) << "one completion event per request";
    EXPECT_EQ(server.RequestCount(), 12u);
    EXPECT_FLOAT_EQ(network->GetJob()->GetProgress(), 1.0f);
}

TEST_F(NetworkManagerTest, BlockingSendWhileTenRunWaitsForAllEleven) {
    server.SetReply("GET", "/slow", Delayed(200));
    server.SetReply("POST", "/now", Body("now"));
    std::vector<int32_t> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(Get("/slow"));
    // The valid but empty body makes this a POST, which is the method the reply was set for.
    // Nothing ticks in this test: the blocking send itself carries the ten earlier transfers to
    // their end.
    const int32_t blocking = network->SendRequestBlocking(Text(server.Url("/now")), {}, Text(""));
    EXPECT_EQ(blocking, 10);
    ids.push_back(blocking);
    EXPECT_TRUE(AllDone(ids)) << "the blocking send returns once the job is idle";
    EXPECT_EQ(ReplyText(blocking), "now");
    EXPECT_EQ(ReplyText(0), "late");
}

TEST_F(NetworkManagerTest, BlockingSendWithAQueueStartsEachRequestOnce) {
    Reply slow = Delayed(150);
    for (int i = 0; i < 15; ++i)
        server.SetReply("GET", "/q" + std::to_string(i), slow);
    server.SetReply("GET", "/block", Body("b"));
    // The job holds a bare pointer to this local through the callback context, so the test has to
    // see all sixteen requests finish before it returns.
    struct Counter {
        std::map<int32_t, int> calls;
    } counter;
    Handle<NetworkRequestJob> job = network->GetJob();
    auto callback = [](int32_t id, const uint8_t*, size_t, void* context) {
        ++static_cast<Counter*>(context)->calls[id];
    };
    for (int i = 0; i < 15; ++i)
        job->AddRequest(Text(server.Url("/q" + std::to_string(i))), {}, {}, callback, &counter, false);
    // Requests added straight to the job bypass the manager's send, so the test hands the job to
    // the job manager itself to have it stepped.
    root->jobManager->AddJobHandle(job);
    EXPECT_EQ(job->GetInFlightCount(), 10);
    // The last argument asks for a blocking start, which goes past the limit of ten: 10 + 1 = 11
    // in flight while five of the fifteen still wait.
    const int32_t blocking = job->AddRequest(Text(server.Url("/block")), {}, {}, callback, &counter, true);
    EXPECT_EQ(job->GetInFlightCount(), 11) << "a blocking request starts at once";
    ASSERT_TRUE(TickUntil([&] { return job->GetFinishedCount() == 16; }));
    // Extra steps after the last finish give a repeated start or a second callback the chance to
    // show up in the counts.
    for (int i = 0; i < 3; ++i)
        Tick();
    // A multiset keeps repeated paths, so a request sent twice would count as 2 instead of
    // vanishing.
    std::multiset<std::string> paths;
    for (const auto& request : server.Requests())
        paths.insert(request.path);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(paths.count("/q" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(paths.count("/block"), 1u);
    EXPECT_EQ(counter.calls.size(), 16u);
    for (const auto& [id, calls] : counter.calls)
        EXPECT_EQ(calls, 1) << id;
    EXPECT_EQ(counter.calls.count(blocking), 1u);
}

TEST_F(NetworkManagerTest, EmptyReplyCallsBackWithNullAndStillQueuesTheEvent) {
    server.SetReply("GET", "/empty", Body(""));
    struct Seen {
        int calls = 0;
        // Starts as a non-null pointer and a size of 99, so the null and 0 checked later can only
        // have been written by the callback.
        const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
        size_t size = 99;
    } seen;
    Handle<NetworkRequestJob> job = network->GetJob();
    const int32_t direct = job->AddRequest(
        Text(server.Url("/empty")),
        [](int32_t, const uint8_t* data, size_t size, void* context) {
            auto* s = static_cast<Seen*>(context);
            ++s->calls;
            s->data = data;
            s->size = size;
        },
        &seen);
    root->jobManager->AddJobHandle(job);
    const int32_t managed = Get("/empty");
    ASSERT_TRUE(TickUntil([&] { return network->IsRequestDone(direct) && network->IsRequestDone(managed); }));
    Tick();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.data, nullptr);
    EXPECT_EQ(seen.size, 0u);
    // Both requests ran in the same job, but only the one sent through the manager leaves an
    // event; the one with its own callback doesn't.
    EXPECT_EQ(recorder->ids, std::vector<int32_t>{managed});
    EXPECT_EQ(network->GetResponseCode(managed), 200);
    EXPECT_EQ(network->GetResponseData(managed), nullptr);
}

TEST_F(NetworkManagerTest, FreedRequestsReadAsDoneAndEmptyAndIdsKeepGrowing) {
    server.SetReply("GET", "/x", Body("x"));
    const int32_t id = Get("/x");
    ASSERT_TRUE(TickUntil([&] { return network->IsRequestDone(id); }));
    EXPECT_EQ(ReplyText(id), "x");
    // Freeing twice, or freeing an id that was never given out, must do nothing.
    network->FreeRequest(id);
    network->FreeRequest(id);
    EXPECT_EQ(network->GetResponseData(id), nullptr);
    EXPECT_EQ(network->GetResponseSize(id), 0u);
    EXPECT_TRUE(network->IsRequestDone(id));
    // An id that was never given out reads as done, so a caller polling a stale id doesn't wait
    // forever.
    EXPECT_TRUE(network->IsRequestDone(999));
    EXPECT_EQ(network->GetResponseData(-1), nullptr);
    network->FreeRequest(-5);
    EXPECT_EQ(Get("/x"), id + 1) << "a freed id is never given again";

    // Freed from inside its own callback.
    Handle<NetworkRequestJob> job = network->GetJob();
    int calls = 0;
    struct Context {
        NetworkRequestJob* job;
        int* calls;
    } context{job.Get(), &calls};
    const int32_t self = job->AddRequest(
        Text(server.Url("/x")),
        [](int32_t rid, const uint8_t*, size_t, void* c) {
            auto* ctx = static_cast<Context*>(c);
            ++*ctx->calls;
            ctx->job->FreeRequest(rid);
        },
        &context);
    // Waits on the callback count, not on IsRequestDone, which is also true for a freed id and so
    // wouldn't show that the callback ran.
    ASSERT_TRUE(TickUntil([&] { return calls == 1; }));
    EXPECT_EQ(job->GetRequest(self), nullptr);
    // Steps on after the record is gone, so that a second callback or a use of the freed record
    // would come to light.
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(calls, 1);
}

TEST_F(NetworkManagerTest, IdsStartAgainInANewRoot) {
    server.SetReply("GET", "/x", Body("x"));
    EXPECT_EQ(Get("/x"), 0);
    EXPECT_EQ(Get("/x"), 1);
    // Replaces the root while two requests are still pending. The id counter goes with the old
    // root's job, so the next send gets 0 again.
    MakeRoot();
    EXPECT_TRUE(network->GetJob()->IsDone()) << "a job with no requests is done";
    EXPECT_FLOAT_EQ(network->GetJob()->GetProgress(), 1.0f);
    EXPECT_EQ(Get("/x"), 0);
    ASSERT_TRUE(TickUntil([&] { return network->IsRequestDone(0); }));
}

TEST_F(NetworkManagerTest, AValidEmptyBodyIsAPostAndNoBodyIsAGet) {
    server.SetReply("POST", "/p", Body("p"));
    server.SetReply("GET", "/g", Body("g"));
    const int32_t post = network->SendRequest(Text(server.Url("/p")), Texts({"Content-Type", "text/plain"}), Text(""));
    // The odd header list must not stop the send: the full pair "A", "1" still reaches the server,
    // which is what is checked below.
    const int32_t get = network->SendRequest(Text(server.Url("/g")), Texts({"A", "1", "B"}), {});
    ASSERT_TRUE(TickUntil([&] { return network->IsRequestDone(post) && network->IsRequestDone(get); }));
    ASSERT_EQ(server.RequestCount(), 2u);
    // The two requests run side by side and may arrive in either order, so they are told apart by
    // path.
    for (const auto& request : server.Requests()) {
        if (request.path == "/p") {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.Header("Content-Length"), "0");
            EXPECT_EQ(request.Header("Content-Type"), "text/plain");
            EXPECT_EQ(request.body, "");
        } else {
            EXPECT_EQ(request.method, "GET");
            EXPECT_FALSE(request.HasHeader("Content-Length"));
            EXPECT_EQ(request.Header("A"), "1");
        }
    }
}

TEST_F(NetworkManagerTest, HeaderWithALineBreakIsRefusedAndNothingIsSent) {
    server.SetReply("GET", "/h", Body("h"));
    // CR LF, a lone LF and a lone CR are each refused, since any of them could end the header line
    // early and start another.
    for (const char* value : {"1\r\nX-Injected: yes", "a\nb", "a\rb"}) {
        EXPECT_EQ(network->SendRequest(Text(server.Url("/h")), Texts({"Name", value}), {}), -1) << value;
    }
    std::vector<Handle<StringObject>> withNul = Texts({"Name", "x"});
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold only "a".
    withNul[1]->SetString(std::string("a\0b", 3));
    EXPECT_EQ(network->SendRequest(Text(server.Url("/h")), withNul, {}), -1);
    EXPECT_EQ(network->SendRequest(Text(""), {}, {}), -1);
    const int32_t good = Get("/h");
    EXPECT_EQ(good, 0) << "a refused request takes no id";
    ASSERT_TRUE(TickUntil([&] { return network->IsRequestDone(good); }));
    EXPECT_EQ(server.RequestCount(), 1u);
}

namespace {

class NetworkReplyTest : public NetworkManagerTest {
protected:
    // The silent server is given up on well after a busy machine has had
    // the others' replies.
    void ConfigureSettings(OnlineServiceSettings& s) override {
        // The base call keeps the long blocking wait; leaving it out would fall back to the
        // default.
        NetworkManagerTest::ConfigureSettings(s);
        s.timeout = 3.0;
        s.connectTimeout = 1.0;
        // A cap of 1 MiB, which the 8 MiB reply in the test below has to run into.
        s.maxReplyBytes = 1u << 20;
    }
};

} // namespace

TEST_F(NetworkReplyTest, RepliesEndDoneWithStatusErrorAndOneEvent) {
    struct Row {
        const char* path;
        Reply reply;
        long status;
        bool transferError;
        std::string body;
    };
    // 3000 bytes in pieces of 1000 with 100 ms between them take about 0.3 s, well inside the 3 s
    // time-out, so a slow reply still counts as a good one.
    Reply slow = Body(std::string(3000, 's'));
    slow.slowChunkBytes = 1000;
    slow.slowChunkDelayMs = 100;
    Reply silent;
    silent.noAnswer = true;
    Reply cut = Body(std::string(1000, 'c'));
    cut.cutAfter = 400;
    // Sent as 512 pieces of 16 KiB, of which 64 fill the cap. The pauses give the server time to
    // notice that the client has hung up before it has written everything.
    Reply huge;
    huge.generatedBytes = 8u << 20;
    huge.slowChunkBytes = 16 * 1024;
    huge.slowChunkDelayMs = 1;
    Reply malformed;
    malformed.malformedStatus = true;
    // Status and transfer error are separate: 404 and 500 are complete replies with no transfer
    // error, while a cut reply keeps its 200 and the 400 bytes that arrived. Going over the cap
    // drops the body altogether. Without a valid status line the status stays 0.
    const std::vector<Row> rows = {
        {"/ok", Body("hello"), 200, false, "hello"},
        {"/missing", Body("{\"error\":\"nope\"}", 404), 404, false, "{\"error\":\"nope\"}"},
        {"/broken", Body("{\"error\":\"boom\"}", 500), 500, false, "{\"error\":\"boom\"}"},
        {"/slow", slow, 200, false, std::string(3000, 's')},
        {"/silent", silent, 0, true, ""},
        {"/cut", cut, 200, true, std::string(400, 'c')},
        {"/huge", huge, 200, true, ""},
        {"/malformed", malformed, 0, true, ""},
    };
    std::vector<int32_t> ids;
    for (const Row& row : rows) {
        server.SetReply("GET", row.path, row.reply);
        ids.push_back(Get(row.path));
    }
    // A port nobody listens on: bind one, note it, close it.
    LoopbackHttpServer closed;
    const std::string refusedUrl = closed.Url("/refused");
    closed.Stop();
    const int32_t refused = network->SendRequest(Text(refusedUrl), {}, {});

    ASSERT_TRUE(TickUntil([&] { return AllDone(ids) && network->IsRequestDone(refused); }));
    Tick();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.path);
        EXPECT_EQ(network->GetResponseCode(ids[i]), row.status);
        EXPECT_EQ(network->GetTransferError(ids[i]) != 0, row.transferError) << network->GetTransferError(ids[i]);
        EXPECT_EQ(ReplyText(ids[i]), row.body);
    }
    // Index 4 is the "/silent" row, so inserting or moving rows above it means changing this
    // number.
    EXPECT_EQ(network->GetTransferError(ids[4]), CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(network->GetTransferError(refused), CURLE_COULDNT_CONNECT);
    EXPECT_EQ(network->GetResponseCode(refused), 0);
    EXPECT_LE(network->GetJob()->GetLargestReplyHeld(), size_t(1) << 20) << "the buffer never passed the cap";

    // Already in ascending order, since ids grow with each send and the refused request was sent
    // last.
    std::vector<int32_t> expected = ids;
    expected.push_back(refused);
    std::vector<int32_t> seen = recorder->ids;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected) << "exactly one event per request";

    // Stopped first so that the byte count is final when it is read.
    server.Stop();
    // The bound of 2 MiB + 64 KiB covers the 1 MiB cap, the other small replies and data already
    // in socket buffers, yet stays far below the full 8 MiB.
    EXPECT_LE(server.BytesSent(), (2u << 20) + 64 * 1024) << "the oversized reply stopped near the cap";
}

TEST_F(NetworkManagerTest, ShutdownWithRequestsInFlightCallsNothingAfterwardsAndALaterSendWorks) {
    server.SetReply("GET", "/slow", Delayed(300));
    server.SetReply("GET", "/x", Body("x"));
    std::vector<int32_t> ids;
    // Twelve requests against a limit of ten, so the shutdown meets both running and queued ones.
    for (int i = 0; i < 12; ++i)
        ids.push_back(Get("/slow"));
    Tick();
    network->Shutdown();
    EXPECT_TRUE(network->GetJob()->IsStopRequested());
    // 20 rounds of 20 ms make at least 400 ms, longer than the 300 ms delay, so a reply that
    // outlived the shutdown would have been reported by now.
    for (int i = 0; i < 20; ++i) {
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(recorder->ids.empty()) << "no completion after the shutdown";
    const int32_t later = Get("/x");
    // The shutdown keeps the id counter: ids 0 to 11 are used up, so this one is 12 and can't be
    // mistaken for a cancelled request.
    EXPECT_EQ(later, 12);
    EXPECT_FALSE(network->GetJob()->IsStopRequested()) << "a later send clears the stop flag";
    ASSERT_TRUE(TickUntil([&] { return network->IsRequestDone(later); }));
    Tick();
    EXPECT_EQ(recorder->ids, std::vector<int32_t>{later});
    EXPECT_EQ(ReplyText(later), "x");
    // The root goes with requests still queued and in flight: ASan sees no leak.
    Get("/slow");
    Get("/slow");
    Tick();
}

TEST_F(NetworkManagerTest, TlsToThePlainLoopbackServerFailsTheHandshake) {
    std::string url = server.Url("/tls");
    // Swaps the four letters "http" for "https" and keeps host and port, so the TLS handshake
    // meets a server that speaks plain HTTP.
    url.replace(0, 4, "https");
    const int32_t id = network->SendRequest(Text(url), {}, {});
    ASSERT_TRUE(TickUntil([&] { return network->IsRequestDone(id); }));
    EXPECT_NE(network->GetTransferError(id), 0);
    EXPECT_EQ(network->GetResponseData(id), nullptr);
}

TEST(OnlineServiceSettingsTest, AddressesAreHttpsOrLoopbackOnly) {
    struct Row {
        const char* address;
        bool accepted;
    };
    // Plain http is accepted only when the real host is loopback. Text before "@" is user
    // information, not the host, and a loopback address can also be the start of a longer name, so
    // comparing prefixes would accept the wrong rows. An https address still needs a host and may
    // not contain a space.
    const Row rows[] = {
        {"https://api.example.org", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:80/", true},
        {"http://example.org", false},
        {"http://127.0.0.1@evil.org/", false},
        {"http://127.0.0.1.evil.org/", false},
        {"ftp://127.0.0.1/", false},
        {"https://", false},
        {"https://a b", false},
        {"http://localhost:99@x.org", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsAcceptedServiceAddress(row.address), row.accepted) << row.address;

    OnlineServiceSettings s;
    // Both a refused address and the word "off" end up as an empty string, which stands for a
    // service that is not set up.
    s.statisticsCollector = "http://collector.example.org";
    s.accountLoginUrl = "off";
    s.accountApiBase = "https://api.example.org";
    SetOnlineServiceSettings(s);
    EXPECT_EQ(GetOnlineServiceSettings().statisticsCollector, "") << "refused: not set up";
    EXPECT_EQ(GetOnlineServiceSettings().accountLoginUrl, "");
    EXPECT_EQ(GetOnlineServiceSettings().accountApiBase, "https://api.example.org");
    // The settings are shared by the whole process, so they are put back to the defaults for the
    // tests that follow.
    SetOnlineServiceSettings(OnlineServiceSettings());
}

TEST(OnlineServiceSettingsTest, ReadingTheStoreKeepsDefaultsForBadValues) {
    // Zero, a negative number, text that is no number and a reply cap of only 12 bytes must each
    // leave the default in place, while 240 is taken over.
    const std::map<std::string, std::string> store = {
        {"network.timeout", "0"},
        {"network.connect_timeout", "-3"},
        {"network.generation_timeout", "240"},
        {"network.max_reply_bytes", "12"},
        {"network.blocking_wait", "abc"},
        {"account.site", "https://a.example"},
        {"tts.key", "k"},
        {"unknown.name", "x"},
    };
    OnlineServiceSettings s;
    // A name missing from the store is answered with an empty string, which the reader takes as
    // not set.
    ReadOnlineServiceSettings(s, [&](const std::string& name) {
        auto it = store.find(name);
        return it == store.end() ? std::string() : it->second;
    });
    const OnlineServiceSettings defaults;
    EXPECT_EQ(s.timeout, defaults.timeout);
    EXPECT_EQ(s.connectTimeout, defaults.connectTimeout);
    EXPECT_EQ(s.generationTimeout, 240.0);
    EXPECT_EQ(s.maxReplyBytes, defaults.maxReplyBytes);
    EXPECT_EQ(s.blockingWait, defaults.blockingWait);
    EXPECT_EQ(s.accountSite, "https://a.example");
    EXPECT_EQ(s.ttsKey, "k");
    // An unknown name is reported by the return value here, whereas reading the store above simply
    // passes over it.
    EXPECT_FALSE(ApplyOnlineServiceSetting(s, "unknown.name", "x"));

    const OnlineServiceSettings builtIn = BuiltInOnlineServiceSettings();
    EXPECT_EQ(builtIn.openaiBase, "https://api.openai.com");
    EXPECT_EQ(builtIn.statisticsCollector, "");
    EXPECT_EQ(defaults.openaiBase, "") << "only the editor executable applies the built-in addresses";
}
