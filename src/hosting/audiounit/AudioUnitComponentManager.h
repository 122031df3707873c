#pragma once

#include "hosting/audiounit/AudioUnitComponent.h"

#include <memory>
#include <mutex>
#include <vector>

// The Audio Unit components there are: those the system has installed and those
// registered by this process. Linux has no Audio Units, so the system side lists
// none; components living inside this process (our tests' own) are registered.
// Any thread.
class AudioUnitComponentManager {
public:
    static AudioUnitComponentManager& shared();

    // Every component matching the pattern (zero fields match anything): the
    // system's first, then the registered ones in registration order.
    std::vector<std::shared_ptr<const AudioUnitComponent>> components(
        const AudioComponentDescription& pattern = {}) const;

    void registerComponent(std::shared_ptr<const AudioUnitComponent> component);
    void unregisterComponent(const std::shared_ptr<const AudioUnitComponent>& component);

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<const AudioUnitComponent>> registered_;
};
