#pragma once

#include "chain/PluginRenderJob.h"
#include "hosting/audiounit/AUModulationContext.h"
#include "hosting/audiounit/AUParameterScale.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class AudioUnit;

// The value a job's factory gave one parameter of the render instance (plain,
// before narrowing to float), with the parameter's scale.
struct AUParameterBase {
    double value = 0;
    AUParameterScale scale;
};

// One render of an Audio Unit effect for one sound's pass through its slot, on
// its backend's render instance, whose state and moved parameters the factory
// set. Every job of a backend shares that instance, so a backend's jobs are made
// and rendered one at a time, and a job keeps the instance alive.
//
// Made on the main thread; `mutate` runs on the render task's executor, `render`
// on a render thread.
class AUPluginRenderJob final : public PluginRenderJob {
public:
    AUPluginRenderJob(std::shared_ptr<AudioUnit> renderAudioUnit, std::map<uint64_t, AUParameterBase> parameterBases,
        std::optional<AUModulationContext> modulation, double tempo);

    // Renders offline with the job's modulation at the tempo it was made with.
    AudioBufferPtr render(const AudioBufferPtr& input) override;
    // Each moved parameter's starting value, normalised.
    std::map<uint64_t, double> normalizedValues() const override;
    // A fresh draw within the deviation around each listed parameter's starting
    // value (deviation 0 restores it); modulated parameters swing around the new
    // value.
    QCoro::Task<> mutate(std::vector<uint64_t> parameterIDs, double deviation) override;

    const std::optional<AUModulationContext>& modulation() const { return modulation_; }
    double tempo() const { return tempo_; }

private:
    const std::shared_ptr<AudioUnit> renderAudioUnit_;
    const std::map<uint64_t, AUParameterBase> parameterBases_;
    const std::optional<AUModulationContext> modulation_;
    const double tempo_;
};
