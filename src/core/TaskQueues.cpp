/*
 * Implements both queue flavours behind TaskQueues. QtTaskQueues sends main tasks as queued calls
 * to a QObject on the creating thread and runs background tasks one at a time on a one-thread
 * pool. ThreadTaskQueues keeps both queues in deques under one mutex, with a single worker thread
 * that drains the background queue. Main tasks run only when the owner calls runNextMainTask,
 * runPendingMainTasks or runMainUntil. m_backgroundChanged is shared by the worker,
 * waitForBackground and the destructor, so it is always notified with notify_all.
 */
#include "TaskQueues.h"

#include "platform/ThreadPriority.h"

#include <QMetaObject>

QtTaskQueues::QtTaskQueues() {
    // One thread, so background tasks never overlap.
    m_pool.setMaxThreadCount(1);
}

QtTaskQueues::~QtTaskQueues() {
    m_pool.waitForDone();
}

void QtTaskQueues::postMain(Task task) {
    // The task runs later on m_mainContext's thread, never inside postMain.
    QMetaObject::invokeMethod(&m_mainContext, std::move(task), Qt::QueuedConnection);
}

void QtTaskQueues::postBackground(Task task) {
    m_pool.start([task = std::move(task)] {
        // Install work yields to the window.
        lowerThisThreadsPriority();
        task();
    });
}

void QtTaskQueues::waitForBackground() {
    m_pool.waitForDone();
}

ThreadTaskQueues::ThreadTaskQueues()
    : m_worker([this] { backgroundLoop(); }) {}

ThreadTaskQueues::~ThreadTaskQueues() {
    {
        std::lock_guard lock(m_mutex);
        // The worker still runs every queued task before it returns.
        m_stopping = true;
    }
    m_backgroundChanged.notify_all();
    m_worker.join();
}

void ThreadTaskQueues::postMain(Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_main.push_back(std::move(task));
    }
    m_mainPosted.notify_all();
}

void ThreadTaskQueues::postBackground(Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_background.push_back(std::move(task));
    }
    m_backgroundChanged.notify_all();
}

void ThreadTaskQueues::waitForBackground() {
    std::unique_lock lock(m_mutex);
    // A task already popped but still running keeps m_backgroundRunning true, so an empty deque
    // alone is not enough.
    m_backgroundChanged.wait(lock, [this] { return m_background.empty() && !m_backgroundRunning; });
}

void ThreadTaskQueues::backgroundLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_backgroundChanged.wait(lock, [this] { return m_stopping || !m_background.empty(); });
        if (m_background.empty())
            return; // stopping, and nothing left to run
        Task task = std::move(m_background.front());
        m_background.pop_front();
        m_backgroundRunning = true;
        lock.unlock();
        task();
        // The task's captures are destroyed before waiters learn it finished.
        task = nullptr;
        lock.lock();
        m_backgroundRunning = false;
        m_backgroundChanged.notify_all();
    }
}

bool ThreadTaskQueues::runNextMainTask() {
    Task task;
    {
        std::lock_guard lock(m_mutex);
        if (m_main.empty())
            return false;
        task = std::move(m_main.front());
        m_main.pop_front();
    }
    task();
    return true;
}

int ThreadTaskQueues::runPendingMainTasks() {
    int count = 0;
    while (runNextMainTask())
        ++count;
    return count;
}

bool ThreadTaskQueues::runMainUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runPendingMainTasks();
        if (done())
            return true;
        std::unique_lock lock(m_mutex);
        // False means the deadline passed with nothing queued.
        if (!m_mainPosted.wait_until(lock, deadline, [this] { return !m_main.empty(); }))
            break;
    }
    // A task posted right at the deadline still runs before done() is checked once more.
    runPendingMainTasks();
    return done();
}

std::size_t ThreadTaskQueues::pendingMainTasks() const {
    std::lock_guard lock(m_mutex);
    return m_main.size();
}
