#include "app/services/ExitDeadline.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

void ExitDeadline::arm(std::chrono::milliseconds limit, std::function<void()> lastAct, int status)
{
    static std::atomic<bool> armed { false };
    if (armed.exchange(true))
        return;
    // Detached: a process that ends by itself takes the thread along.
    std::thread([limit, lastAct = std::move(lastAct), status] {
        std::this_thread::sleep_for(limit);
        if (lastAct)
            lastAct();
        std::fflush(nullptr);
        ::_exit(status);
    }).detach();
}
