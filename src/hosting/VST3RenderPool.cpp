#include "hosting/VST3RenderPool.h"

#include "hosting/VST3PluginHost.h"

VST3RenderPool::VST3RenderPool(Make make, bool keepsInstances)
    : make_(std::move(make))
    , keepsInstances_(keepsInstances)
{
}

std::shared_ptr<VST3PluginHost> VST3RenderPool::checkOut()
{
    std::shared_ptr<VST3PluginHost> instance;
    {
        std::lock_guard guard(lock_);
        if (!free_.empty()) {
            instance = std::move(free_.back());
            free_.pop_back();
        }
    }
    if (!instance)
        return make_ ? make_() : nullptr;
    instance->stopProcessing();
    return instance;
}

void VST3RenderPool::checkIn(std::shared_ptr<VST3PluginHost> instance)
{
    if (!instance || !keepsInstances_)
        return;
    std::lock_guard guard(lock_);
    free_.push_back(std::move(instance));
}

size_t VST3RenderPool::spareCount() const
{
    std::lock_guard guard(lock_);
    return free_.size();
}
