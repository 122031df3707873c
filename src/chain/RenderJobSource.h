#pragma once

#include "chain/ModulationSetup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PluginRenderJob;

// What a backend's render jobs are made from: its settings as they were when
// the backend gave the source (PluginBackend::renderJobSource, main thread).
// Jobs are made from it afterwards on any thread, several at a time, each for
// one render; a job never sees a change made to the backend after the source
// was taken.
class RenderJobSource {
public:
    virtual ~RenderJobSource() = default;

    // An effect job with the listed parameters moved within the deviation (0…1),
    // or none. Any thread: the job is made, prepared and rendered on the thread
    // that asks for it, or handed on to one other thread at a time.
    virtual std::shared_ptr<PluginRenderJob> makeRenderJob(const std::vector<uint64_t>& parameterIDs,
        double deviation, const ModulationSetup& modulation) const = 0;
};

// A source that makes its jobs with a function, for backends whose jobs need
// nothing taken from the backend. The function is called on the asking thread.
class FunctionRenderJobSource final : public RenderJobSource {
public:
    using MakeJob = std::function<std::shared_ptr<PluginRenderJob>(const std::vector<uint64_t>& parameterIDs,
        double deviation, const ModulationSetup& modulation)>;

    explicit FunctionRenderJobSource(MakeJob make) : make_(std::move(make)) { }

    std::shared_ptr<PluginRenderJob> makeRenderJob(const std::vector<uint64_t>& parameterIDs, double deviation,
        const ModulationSetup& modulation) const override
    {
        return make_ ? make_(parameterIDs, deviation, modulation) : nullptr;
    }

private:
    MakeJob make_;
};
