#include "hosting/EditorAudioThread.h"

#include "core/MainThreadRelease.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The end of one performAndWait: signalled once its work item has run.
struct Completion {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

} // namespace

EditorAudioThread::EditorAudioThread() = default;

EditorAudioThread::~EditorAudioThread()
{
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

EditorAudioThread& EditorAudioThread::shared()
{
    // Never released: pumps and waiting callers may still use it while the
    // process ends.
    static EditorAudioThread* const instance = new EditorAudioThread;
    return *instance;
}

void EditorAudioThread::startThreadIfNeeded()
{
    if (thread_.joinable() || stopping_)
        return;
    thread_ = std::thread([this] { run(); });
    // Linux keeps at most 15 characters of a thread's name.
    pthread_setname_np(thread_.native_handle(), "editor audio");
}

std::shared_ptr<EditorAudioThread::Client> EditorAudioThread::registerPump(Pump pump)
{
    auto client = std::make_shared<Client>(std::move(pump));
    {
        std::lock_guard guard(lock_);
        clients_.push_back(client);
        startThreadIfNeeded();
    }
    wake_.notify_all();
    return client;
}

void EditorAudioThread::unregister(const std::shared_ptr<Client>& client)
{
    if (!client)
        return;
    {
        std::lock_guard guard(lock_);
        std::erase(clients_, client);
    }
    // Waits for a pump that is running now; the closure dies here, on the
    // caller's thread.
    Pump released;
    {
        std::lock_guard guard(client->lock_);
        released = std::move(client->pump_);
        client->pump_ = nullptr;
    }
}

void EditorAudioThread::performAndWait(std::function<void()> work, double timeoutSeconds)
{
    const auto completion = std::make_shared<Completion>();
    {
        std::lock_guard guard(lock_);
        work_.push_back([work = std::move(work), completion]() mutable {
            work();
            // What the work holds may be the last reference to a plug-in object.
            releaseOnMainThread([finished = std::move(work)] { });
            {
                std::lock_guard doneGuard(completion->lock);
                completion->done = true;
            }
            completion->finished.notify_all();
        });
        startThreadIfNeeded();
    }
    wake_.notify_all();
    std::unique_lock wait(completion->lock);
    completion->finished.wait_for(wait, std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)),
        [&] { return completion->done; });
}

size_t EditorAudioThread::clientCount() const
{
    std::lock_guard guard(lock_);
    return clients_.size();
}

void EditorAudioThread::run()
{
    // Editor meters and the controller-to-processor traffic stay smooth when the
    // thread is ahead of ordinary work: it asks for a high (not real-time)
    // priority. The system grants it only where the user may raise priorities;
    // otherwise the thread keeps the normal one.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), raisedNiceness);
    Clock::time_point next = Clock::now();
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || !clients_.empty() || !work_.empty(); });
        if (stopping_ && work_.empty())
            return;
        std::vector<std::function<void()>> work;
        work.swap(work_);
        std::vector<std::shared_ptr<Client>> clients = clients_;
        guard.unlock();

        for (std::function<void()>& item : work)
            item();
        work.clear();
        if (clients.empty()) {
            next = Clock::now();
            guard.lock();
            continue;
        }
        for (const std::shared_ptr<Client>& client : clients) {
            std::lock_guard clientGuard(client->lock_);
            if (client->pump_)
                client->pump_();
        }
        clients.clear();
        next += std::chrono::milliseconds(periodMilliseconds);
        if (const Clock::time_point now = Clock::now(); now >= next)
            next = now + std::chrono::milliseconds(overrunRestartMilliseconds);

        guard.lock();
        if (work_.empty() && !stopping_)
            wake_.wait_until(guard, next);
    }
}
