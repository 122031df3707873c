#pragma once

#include <functional>
#include <memory>
#include <utility>

// Runs `release` on the main thread: at once when called there (or when there is no
// application object), otherwise queued to the main thread's event loop.
// Safe on any thread.
void releaseOnMainThread(std::function<void()> release);

// A shared object bound to the main thread: whichever thread lets go of it last,
// it is destroyed on the main thread.
template <typename T, typename... Arguments>
std::shared_ptr<T> makeMainThreadOwned(Arguments&&... arguments)
{
    return std::shared_ptr<T>(new T(std::forward<Arguments>(arguments)...),
        [](T* object) { releaseOnMainThread([object] { delete object; }); });
}
