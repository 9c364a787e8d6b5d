#pragma once

// How the server holds its connections: a deadline for each whole request, and workers that grow in number
// when every one is busy, so that clients which send slowly cost a thread each for a bounded time instead of
// stalling everyone queued behind them.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace smscenter {

// Runs connections: `core` workers that stay, and more (up to `ceiling` in all) while queued work finds no
// idle worker and fewer than `core` are doing anything but wait for a client or a delay (see WorkerWaiting).
// So the processor is shared among about `core` workers however many connections sit waiting, and the extra
// ones end after `idleEnd` without work.
class ElasticPool : public httplib::TaskQueue {
public:
    ElasticPool(std::size_t core, std::size_t ceiling, std::chrono::milliseconds idleEnd);
    ~ElasticPool() override;
    ElasticPool(const ElasticPool&) = delete;
    ElasticPool& operator=(const ElasticPool&) = delete;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then waits for every worker to end.
    void shutdown() override;
    // Workers alive now.
    std::size_t workers() const;

private:
    friend class WorkerWaiting;

    // Starts a worker; false when the system refuses a thread. Called with m_mutex held.
    bool startWorker(bool extra);
    // Starts an extra worker when queued work needs one. Called with m_mutex held.
    void growForQueuedWork();
    void work(bool extra);
    void waitBegins();
    void waitEnds();

    const std::size_t m_core;
    const std::size_t m_ceiling;
    const std::chrono::milliseconds m_idleEnd;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_allEnded;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_live = 0;
    std::size_t m_idle = 0;
    std::size_t m_waiting = 0; // workers inside a WorkerWaiting
    bool m_shutdown = false;
};

// While it lives, counts the worker of an ElasticPool running on this thread as waiting rather than working:
// on a client that sends or reads slowly, or on an injected delay. Does nothing on other threads.
class WorkerWaiting {
public:
    WorkerWaiting();
    ~WorkerWaiting();
    WorkerWaiting(const WorkerWaiting&) = delete;
    WorkerWaiting& operator=(const WorkerWaiting&) = delete;

private:
    ElasticPool* m_pool;
};

// Whether the request being read on this thread ran out of time: a body reader that stops short tells a slow
// client from a broken one by it.
bool requestDeadlinePassed();

// An HTTP server that gives each request a deadline: from the moment it waits for the request until the last
// byte of its body is read. A connection that has not sent a whole request by then is answered 408 and
// closed, however steadily it trickles bytes; each read also keeps its own timeout. Waits end early when the
// server stops.
class DeadlineHttpServer : public httplib::Server {
public:
    explicit DeadlineHttpServer(std::chrono::milliseconds requestLimit);

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds m_requestLimit;
};

} // namespace smscenter
