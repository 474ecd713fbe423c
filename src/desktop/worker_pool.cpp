/*
 * Runs queued tasks on a fixed set of threads. submit adds a task and wakes one thread, which
 * takes it from the front in work. One mutex guards the queue, the running count and the stop
 * flag.
 */
#include "desktop/worker_pool.h"

namespace ferrolink::desktop {

WorkerPool::WorkerPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Joined by hand: libc++ 16 offers std::jthread only as an experimental library.
    for (std::thread& thread : m_threads) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void WorkerPool::wait_idle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && m_running == 0; });
}

void WorkerPool::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        // An empty queue here means the pool is stopping, so tasks still queued at destruction run
        // first.
        if (m_tasks.empty()) return;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_running;
        // The task runs unlocked, so that it may itself call submit.
        lock.unlock();
        task();
        lock.lock();
        --m_running;
        if (m_tasks.empty() && m_running == 0) m_idle.notify_all();
    }
}

}  // namespace ferrolink::desktop
