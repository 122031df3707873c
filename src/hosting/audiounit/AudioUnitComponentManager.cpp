/*
 * Keeps registered components behind a mutex and answers pattern queries from a copy of the list.
 */
#include "hosting/audiounit/AudioUnitComponentManager.h"

#include <algorithm>

namespace {

// The components the system has installed. Audio Units exist only on macOS.
std::vector<std::shared_ptr<const AudioUnitComponent>> systemComponents()
{
    return {};
}

} // namespace

AudioUnitComponentManager& AudioUnitComponentManager::shared()
{
    static AudioUnitComponentManager manager;
    return manager;
}

std::vector<std::shared_ptr<const AudioUnitComponent>> AudioUnitComponentManager::components(
    const AudioComponentDescription& pattern) const
{
    std::vector<std::shared_ptr<const AudioUnitComponent>> all = systemComponents();
    {
        // The lock covers only the copying; filtering then works on shared pointers that keep the
        // components alive even if they are unregistered meanwhile.
        std::lock_guard guard(lock_);
        all.insert(all.end(), registered_.begin(), registered_.end());
    }
    std::erase_if(all, [&pattern](const auto& component) {
        return !component->audioComponentDescription().matches(pattern);
    });
    return all;
}

void AudioUnitComponentManager::registerComponent(std::shared_ptr<const AudioUnitComponent> component)
{
    // Null is dropped here because components() dereferences every entry.
    if (!component)
        return;
    std::lock_guard guard(lock_);
    registered_.push_back(std::move(component));
}

void AudioUnitComponentManager::unregisterComponent(const std::shared_ptr<const AudioUnitComponent>& component)
{
    std::lock_guard guard(lock_);
    // Compares pointers, so a component registered twice loses both entries and an unknown one
    // changes nothing.
    std::erase(registered_, component);
}
