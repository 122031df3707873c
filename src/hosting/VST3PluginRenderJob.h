#pragma once

#include "chain/PluginRenderJob.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class VST3RenderInstance;
class VST3RenderJobSource;
struct ModulationSetup;

// One effect slot's render of a VST3 plug-in on a render instance of its own
// (never the editor instance), with the listed parameters moved within the
// Deviation when it was made. Each render runs the instance offline in blocks of
// 4096 frames through renderEffectInBlocks, which drops the latency and rings out
// the tail.
//
// Made, prepared, moved and rendered on one render thread at a time, never the
// main thread's business. Its render instance goes back to the pool when the job
// goes, on any thread.
class VST3PluginRenderJob final : public PluginRenderJob {
public:
    // None when the editor instance gave no state, no render instance can be had,
    // or the instance refuses the state. Any thread.
    static std::shared_ptr<VST3PluginRenderJob> make(const VST3RenderJobSource& source,
        const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation);

    // `tempo`: the project tempo the instance is prepared with.
    VST3PluginRenderJob(std::unique_ptr<VST3RenderInstance> instance, std::map<uint64_t, double> parameterBases,
        double tempo);
    ~VST3PluginRenderJob() override;

    // Throws renderFailed when the plug-in refuses a block or the input cannot be
    // converted, the bridge's failure when a late preparation fails, and the block
    // renderer's errors. Render thread.
    AudioBufferPtr render(const AudioBufferPtr& input) override;
    std::map<uint64_t, double> normalizedValues() const override { return parameterBases_; }
    // A fresh move around the values the job was made with (deviation 0 restores
    // them).
    void mutate(const std::vector<uint64_t>& parameterIDs, double deviation) override;
    // Offline preparation at the rate with the tempo of the job's source.
    void prepareToRender(double sampleRate) override;
    // The render instance never goes back to the pool.
    void abandon() override;

    const VST3RenderInstance& instance() const { return *instance_; }

private:
    const std::unique_ptr<VST3RenderInstance> instance_;
    const std::map<uint64_t, double> parameterBases_;
    const double tempo_;
};
