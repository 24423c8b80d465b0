// The worker pool: order, its thread limit, and dropping work at shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/WorkerPool.h"
#include "support/Patience.h"

namespace PL {
namespace {

// Holds every task that reaches it until released.
class Gate {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void WaitForArrivals(int count) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_arrived >= count; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

TEST(WorkerPool, OneThreadRunsTasksInOrder) {
    WorkerPool pool(1);
    std::mutex lock;
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        pool.Post([&, i] {
            std::lock_guard<std::mutex> guard(lock);
            order.push_back(i);
        });
    pool.WaitIdle();
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(pool.GetThreadCount(), 1u);
}

TEST(WorkerPool, AtMostItsLimitRunAtOnceAndShutdownDropsTheRest) {
    WorkerPool pool(8);
    Gate gate;
    std::atomic<int> running{0}, most{0}, ran{0};
    auto dropped = std::make_shared<int>(0);
    for (int i = 0; i < 30; ++i)
        pool.Post([&, dropped] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            gate.Wait();
            --running;
            ++ran;
        });
    gate.WaitForArrivals(8);
    EXPECT_EQ(most.load(), 8);
    EXPECT_EQ(pool.GetThreadCount(), 8u);
    EXPECT_EQ(pool.GetPendingCount(), 22u);
    // Shutdown while eight run: the rest never start, and what they held goes.
    // The gate opens once the shutdown has taken the pending tasks.
    std::thread opener([&] {
        const auto end = std::chrono::steady_clock::now() + test::kPatience;
        while (pool.GetPendingCount() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate.Open();
    });
    pool.Shutdown();
    opener.join();
    EXPECT_EQ(ran.load(), 8);
    EXPECT_EQ(dropped.use_count(), 1);
    pool.Post([&] { ++ran; });
    EXPECT_EQ(pool.GetPendingCount(), 0u) << "refused after shutdown";

    pool.Restart();
    pool.Post([&] { ++ran; });
    pool.WaitIdle();
    EXPECT_EQ(ran.load(), 9);
}

} // namespace
} // namespace PL
