#pragma once
// A small pool of worker threads running tasks first in, first out. Threads
// start as work arrives, up to the limit. Shutdown drops what has not started
// and joins the workers.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace PL {

class WorkerPool {
public:
    explicit WorkerPool(size_t maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Ignored after Shutdown until the pool is used again with Restart.
    void Post(std::function<void()> task);
    // Tasks not yet started are dropped (destroyed on this thread).
    void DropPending();
    void Shutdown();
    // Accepts work again after a Shutdown.
    void Restart();
    // Until nothing is queued or running; for tests and benchmarks.
    void WaitIdle();
    size_t GetPendingCount() const;
    size_t GetThreadCount() const;
    size_t GetMaxThreads() const { return m_maxThreads; }

private:
    void Run();

    const size_t m_maxThreads;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    size_t m_running = 0;
    size_t m_waiting = 0; // threads parked for work
    bool m_stopping = false;
};

} // namespace PL
