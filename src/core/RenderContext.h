#pragma once

#include "core/CancelToken.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>

// Thrown where a render looks at its cancel and finds it cancelled: the render
// unwinds to the top of its task, which drops what it made. No std::exception,
// so that code that turns failures into a fallback (a module handing its input
// back when memory runs out) lets it pass.
struct RenderCancelled { };

// What the render running on a render thread answers to, reachable from deep
// inside it without every signature carrying it: the run's cancel, which long
// work looks at between blocks (a module's sample loop, a plug-in's blocks, a
// wait for a plug-in instance), and the clock its calls into plug-in code
// stamp, which tells a plug-in that stopped answering from one that is merely
// slow. On a thread without a context nothing is cancelled and nothing is
// stamped.
class RenderContext {
public:
    using Clock = std::chrono::steady_clock;

    // When the call into plug-in code now under way began, in Clock ticks; 0
    // while the render is in its own code. Written by the render thread, read
    // by whoever watches it.
    class PluginCallClock {
    public:
        // Any thread.
        std::optional<Clock::time_point> callStart() const;
        bool isInCallSince(Clock::time_point start) const;

    private:
        friend class RenderContext;
        std::atomic<Clock::rep> start_ { 0 };
    };

    // The calling thread's context while this lives; the one before comes back
    // after it. Either part may be absent. Render thread.
    RenderContext(const CancelToken* cancel, PluginCallClock* calls);
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // Whether the calling thread's render was cancelled. A thread-local read
    // and an atomic load: cheap enough for every block.
    static bool isCancelled() noexcept;
    // Throws RenderCancelled when isCancelled.
    static void throwIfCancelled();
    // Stops a wait of the calling thread's render at its cancel; outside a
    // render, a token that never stops.
    static std::stop_token stopToken();

    // One call into plug-in code made by the calling thread's render: while it
    // lasts, the render's clock holds the time it began (a nested call counts
    // as part of the outer one). A clock read and two atomic stores; nothing
    // outside a render.
    class PluginCall {
    public:
        PluginCall() noexcept;
        ~PluginCall();
        PluginCall(const PluginCall&) = delete;
        PluginCall& operator=(const PluginCall&) = delete;

    private:
        PluginCallClock* clock_ = nullptr;
    };

private:
    const CancelToken* cancel_;
    PluginCallClock* calls_;
    RenderContext* previous_;
};
