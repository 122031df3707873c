#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one thread that keeps plug-in editor instances processing while their
// windows are open, whatever their format. Each open editor registers a pump (a
// closure that processes one silent block on its instance); the thread calls
// every pump about every 10 ms, on a grid of planned times so that short delays
// do not add up (after an overrun the grid restarts 5 ms after the late cycle).
// The same thread runs one-off work items, so that work on an editor instance
// happens on the thread that processes it while the caller waits.
//
// The thread starts with the first pump or work item. The shared instance runs
// until the process ends; an instance of one's own stops when it is destroyed.
// Every operation may be called from any thread except the editor audio thread
// itself. Pumps and work items are run on the editor audio thread; the thread
// never destroys a pump (unregister does, on its caller's thread), and a work item
// is destroyed on the main thread, so that neither makes the thread the last
// owner of a plug-in object.
class EditorAudioThread {
public:
    using Pump = std::function<void()>;

    // One registration. The caller keeps it to unregister it.
    class Client {
    public:
        explicit Client(Pump pump) : pump_(std::move(pump)) { }

    private:
        friend class EditorAudioThread;
        std::mutex lock_; // held while the pump runs and while it is cleared
        Pump pump_;
    };

    // Milliseconds between pump cycles, and the restart after an overrun.
    static constexpr int64_t periodMilliseconds = 10;
    static constexpr int64_t overrunRestartMilliseconds = 5;
    // The niceness the thread asks for (lower runs first; 0 is normal).
    static constexpr int raisedNiceness = -10;

    EditorAudioThread();
    ~EditorAudioThread();
    EditorAudioThread(const EditorAudioThread&) = delete;
    EditorAudioThread& operator=(const EditorAudioThread&) = delete;

    // The application's instance, made on first use and never released.
    static EditorAudioThread& shared();

    // Starts calling `pump` once per cycle, after the pumps registered before it.
    // Registering the same closure twice gives two clients.
    std::shared_ptr<Client> registerPump(Pump pump);
    // When this returns, the client's pump is not running and never runs again.
    void unregister(const std::shared_ptr<Client>& client);
    // Runs `work` on the thread and waits until it has finished or
    // `timeoutSeconds` have passed. After a time-out the caller goes on and the
    // work still runs later.
    void performAndWait(std::function<void()> work, double timeoutSeconds);

    // Number of registered clients. Any thread.
    size_t clientCount() const;

private:
    void startThreadIfNeeded(); // with lock_ held
    void run();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<Client>> clients_;
    std::vector<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};
