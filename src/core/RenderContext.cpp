/*
 * Keeps a chain of contexts per thread, linked through previous_, whose newest one answers the
 * static cancel queries and lends its clock to PluginCall. The rendering thread publishes the
 * start tick of a plug-in call in one atomic with release order, and a watching thread reads it
 * with acquire; zero means no call is under way.
 */
#include "core/RenderContext.h"

namespace {

thread_local RenderContext* current = nullptr;

} // namespace

std::optional<RenderContext::Clock::time_point> RenderContext::PluginCallClock::callStart() const
{
    const Clock::rep start = start_.load(std::memory_order_acquire);
    if (start == 0)
        return std::nullopt;
    return Clock::time_point(Clock::duration(start));
}

bool RenderContext::PluginCallClock::isInCallSince(Clock::time_point start) const
{
    return start_.load(std::memory_order_acquire) == start.time_since_epoch().count();
}

RenderContext::RenderContext(const CancelToken* cancel, PluginCallClock* calls)
    : cancel_(cancel)
    , calls_(calls)
    , previous_(current)
{
    current = this;
}

RenderContext::~RenderContext()
{
    // Contexts must end in reverse order of their making, on the same thread, or current would be
    // left pointing at a destroyed one.
    current = previous_;
}

bool RenderContext::isCancelled() noexcept
{
    const RenderContext* context = current;
    return context && context->cancel_ && context->cancel_->isCancelled();
}

void RenderContext::throwIfCancelled()
{
    if (isCancelled())
        throw RenderCancelled();
}

std::stop_token RenderContext::stopToken()
{
    const RenderContext* context = current;
    return context && context->cancel_ ? context->cancel_->stopToken() : std::stop_token();
}

RenderContext::PluginCall::PluginCall() noexcept
{
    const RenderContext* context = current;
    if (!context || !context->calls_)
        return;
    // Only the outermost call stamps and clears: it is the one the watch times.
    std::atomic<Clock::rep>& start = context->calls_->start_;
    // A nested call returns with clock_ still null, so its destructor leaves the outer call's
    // stamp alone.
    if (start.load(std::memory_order_relaxed) != 0)
        return;
    clock_ = context->calls_;
    start.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
}

RenderContext::PluginCall::~PluginCall()
{
    if (clock_)
        clock_->start_.store(0, std::memory_order_release);
}
