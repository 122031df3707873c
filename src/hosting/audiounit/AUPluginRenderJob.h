#pragma once

#include "chain/PluginRenderJob.h"
#include "hosting/audiounit/AUModulationContext.h"
#include "hosting/audiounit/AUParameterScale.h"
#include "hosting/audiounit/PropertyList.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioUnit;

// The value a job's factory gave one parameter of the render instance (plain,
// before narrowing to float), with the parameter's scale.
struct AUParameterBase {
    double value = 0;
    AUParameterScale scale;
};

// Gives a backend's one render instance to one effect job at a time: a job takes
// it when it is made and gives it back when it goes, on whatever thread that is.
// Jobs of one chain render take the instances of their slots in chain order, so
// renders running side by side never wait on each other in a circle.
class AURenderInstanceGate {
public:
    // Waits until no other job has the instance; throws RenderCancelled when the
    // calling thread's render is cancelled meanwhile (RenderContext).
    void take();
    void giveBack();

private:
    std::mutex lock_;
    std::condition_variable_any givenBack_;
    bool isTaken_ = false;
};

// Brings the render instance to `state` (the editor instance's full state) and
// moves each listed parameter the unit has (in list order) within the deviation;
// answers the value each moved parameter was given. The caller has the instance.
std::map<uint64_t, AUParameterBase> moveRenderInstance(AudioUnit& renderAudioUnit,
    const std::optional<PropertyList::Dictionary>& state, const std::vector<uint64_t>& parameterIDs, double deviation);

// One render of an Audio Unit effect for one sound's pass through its slot, on
// its backend's render instance, whose state and moved parameters the factory
// set. Every job of a backend shares that instance: a job has it, through the
// backend's gate, from when it is made until it goes, and keeps it alive.
//
// Made on any thread; then used by one thread at a time.
class AUPluginRenderJob final : public PluginRenderJob {
public:
    // Waits for the gate, then brings the instance to the state and moves the
    // listed parameters. Any thread.
    static std::shared_ptr<AUPluginRenderJob> make(std::shared_ptr<AudioUnit> renderAudioUnit,
        std::shared_ptr<AURenderInstanceGate> gate, const std::optional<PropertyList::Dictionary>& state,
        const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation, double tempo);

    // The caller has taken the gate for the job, which gives it back when it goes.
    AUPluginRenderJob(std::shared_ptr<AudioUnit> renderAudioUnit, std::shared_ptr<AURenderInstanceGate> gate,
        std::map<uint64_t, AUParameterBase> parameterBases, std::optional<AUModulationContext> modulation, double tempo);
    ~AUPluginRenderJob() override;

    // Renders offline with the job's modulation at the tempo it was made with.
    AudioBufferPtr render(const AudioBufferPtr& input) override;
    // Each moved parameter's starting value, normalised.
    std::map<uint64_t, double> normalizedValues() const override;
    // A fresh draw within the deviation around each listed parameter's starting
    // value (deviation 0 restores it); modulated parameters swing around the new
    // value.
    void mutate(const std::vector<uint64_t>& parameterIDs, double deviation) override;

    const std::optional<AUModulationContext>& modulation() const { return modulation_; }
    double tempo() const { return tempo_; }

private:
    const std::shared_ptr<AudioUnit> renderAudioUnit_;
    const std::shared_ptr<AURenderInstanceGate> gate_;
    const std::map<uint64_t, AUParameterBase> parameterBases_;
    const std::optional<AUModulationContext> modulation_;
    const double tempo_;
};
