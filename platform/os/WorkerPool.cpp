/*
 * Callers and workers share the queue, the threads and the counts under m_lock, and signal through
 * two conditions: m_wake for work or a stop, m_idle for WaitIdle. Post queues a task, and the
 * threads it starts loop in Run until the stop. Restart must wait until Shutdown has returned, or
 * a worker that missed the stop would park again and its join never end.
 */
#include "platform/os/WorkerPool.h"

#include <algorithm>

namespace PL {

WorkerPool::WorkerPool(size_t maxThreads) : m_maxThreads(std::max<size_t>(1, maxThreads)) {}

WorkerPool::~WorkerPool() { Shutdown(); }

void WorkerPool::Post(std::function<void()> task) {
    if (!task) return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stopping) return;
    m_tasks.push_back(std::move(task));
    // A thread more while queued work outnumbers the idle ones.
    if (m_tasks.size() > m_waiting && m_threads.size() < m_maxThreads) m_threads.emplace_back([this] { Run(); });
    m_wake.notify_one();
}

void WorkerPool::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        ++m_waiting;
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        --m_waiting;
        if (m_stopping) return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_running;
        lock.unlock();
        // Runs unlocked, so a task may itself Post; one that throws ends the process.
        task();
        task = nullptr; // what it captured goes before the pool counts it done
        lock.lock();
        --m_running;
        if (m_running == 0 && m_tasks.empty()) m_idle.notify_all();
    }
}

void WorkerPool::DropPending() {
    // Outlives the lock below: a captured object whose destructor calls the pool would otherwise
    // deadlock.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        dropped.swap(m_tasks);
        if (m_running == 0) m_idle.notify_all();
    }
}

void WorkerPool::Shutdown() {
    std::vector<std::thread> threads;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        dropped.swap(m_tasks);
        threads.swap(m_threads);
        m_wake.notify_all();
        m_idle.notify_all();
    }
    // Joined without the lock, which each worker needs to leave Run; a task under way finishes
    // first.
    for (std::thread& thread : threads) thread.join();
}

void WorkerPool::Restart() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_threads.empty()) m_stopping = false;
}

void WorkerPool::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_lock);
    // A stop also ends the wait, even with a task still running.
    m_idle.wait(lock, [this] { return m_stopping || (m_tasks.empty() && m_running == 0); });
}

size_t WorkerPool::GetPendingCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tasks.size();
}

size_t WorkerPool::GetThreadCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_threads.size();
}

} // namespace PL
