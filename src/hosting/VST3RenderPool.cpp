#include "hosting/VST3RenderPool.h"

#include "core/RenderContext.h"
#include "hosting/VST3PluginHost.h"

VST3RenderPool::VST3RenderPool(Make make, bool keepsInstances)
    : make_(std::move(make))
    , keepsInstances_(keepsInstances)
{
}

VST3RenderPool::Instance VST3RenderPool::checkOut()
{
    std::unique_lock guard(lock_);
    if (!changed_.wait(guard, RenderContext::stopToken(), [this] { return !free_.empty() || !isMaking_; }))
        throw RenderCancelled();
    if (!free_.empty()) {
        Instance taken = std::move(free_.back());
        free_.pop_back();
        return taken;
    }
    // Made outside the lock: a plug-in can take a while to make, and instances
    // handed back meanwhile go to the check-outs waiting.
    isMaking_ = true;
    guard.unlock();
    Instance made;
    try {
        const RenderContext::PluginCall making;
        made.host = make_ ? make_() : nullptr;
    } catch (...) {
        // Counted as an instance that could not be made; the waiting check-outs go on.
        made.host = nullptr;
    }
    guard.lock();
    isMaking_ = false;
    changed_.notify_all();
    return made;
}

void VST3RenderPool::checkIn(Instance instance)
{
    if (!instance.host || !keepsInstances_)
        return;
    {
        std::lock_guard guard(lock_);
        free_.push_back(std::move(instance));
    }
    changed_.notify_all();
}

size_t VST3RenderPool::spareCount() const
{
    std::lock_guard guard(lock_);
    return free_.size();
}
