#pragma once

#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The two queues the model works with: the main queue, whose tasks run one
// at a time on the main thread in the order posted, and the background queue
// on which install steps run.
class TaskQueues {
public:
    using Task = std::function<void()>;

    virtual ~TaskQueues() = default;

    virtual void postMain(Task task) = 0;
    virtual void postBackground(Task task) = 0;

    // Blocks until no background task is queued or running.
    virtual void waitForBackground() = 0;
};

// The program's queues: the main thread's event loop and a thread pool.
// Create it on the main thread.
class QtTaskQueues final : public TaskQueues {
public:
    QtTaskQueues();
    ~QtTaskQueues() override;

    void postMain(Task task) override;
    void postBackground(Task task) override;
    void waitForBackground() override;

private:
    QObject m_mainContext;
    QThreadPool m_pool;
};

// Queues built on std::thread, std::mutex and std::condition_variable only.
// The main queue runs only when the owner asks, task by task, so a test can
// watch the exact order of effects; ThreadSanitizer sees every hand-off.
class ThreadTaskQueues final : public TaskQueues {
public:
    ThreadTaskQueues();
    ~ThreadTaskQueues() override;

    void postMain(Task task) override;
    void postBackground(Task task) override;
    void waitForBackground() override;

    // Runs the oldest queued main task on the calling thread; false when none.
    bool runNextMainTask();
    // Runs main tasks, including ones they post, until none is queued.
    int runPendingMainTasks();
    // Runs main tasks as they arrive until done() holds or the timeout passes;
    // returns done().
    bool runMainUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::size_t pendingMainTasks() const;

private:
    void backgroundLoop();

    mutable std::mutex m_mutex;
    std::condition_variable m_mainPosted;
    std::condition_variable m_backgroundChanged;
    std::deque<Task> m_main;
    std::deque<Task> m_background;
    bool m_backgroundRunning = false;
    bool m_stopping = false;
    std::thread m_worker;
};
