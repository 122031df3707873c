#pragma once

#include "chain/ModulationRuntime.h"
#include "chain/ModulationSetup.h"
#include "hosting/VST3RenderPool.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class VST3PluginHost;
class VST3RenderJobSource;

// A failure of the host bridge while a render prepares on a render thread; its
// message is the bridge's reason.
class VST3PluginHostFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The render instance that one VST3 render job drives: checked out of its
// backend's pool, brought to the settings of the job's source and the job's
// moved values, and checked in again when the job goes (on whatever thread that
// is; the pool and the host see that the instance is released on the main
// thread).
//
// Made, prepared, moved and processed on the thread of the job that owns it, one
// thread at a time.
class VST3RenderInstance {
public:
    // Frames of an offline preparation, of a block and of the scratch buffers.
    static constexpr int32_t blockFrames = 4096;
    // With modulation a block is processed in pieces of at most this many frames,
    // each preceded by the modulated values.
    static constexpr int32_t modulationStepFrames = 128;

    // Why no instance could be made.
    enum class Failure { noComponentState, noInstance, stateRefused };

    // Brings a render instance of the source's pool to the source's settings,
    // whatever it rendered before: loads the component state, which leaves a
    // prepared instance with its running state cleared, switches its bypass off
    // and sets the touched values. Then moves each listed parameter (in list
    // order) within the deviation, records the moved values in `movedValues` and
    // builds the modulation around them. None, with the reason in `failure`, when
    // a step fails; an instance taken from the pool goes back to it. Any thread.
    static std::unique_ptr<VST3RenderInstance> make(const VST3RenderJobSource& source,
        const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation,
        std::map<uint64_t, double>& movedValues, Failure& failure);

    VST3RenderInstance(VST3RenderPool::Instance instance, std::shared_ptr<VST3RenderPool> pool,
        std::shared_ptr<ModulationRuntime> modulation);
    ~VST3RenderInstance();
    VST3RenderInstance(const VST3RenderInstance&) = delete;
    VST3RenderInstance& operator=(const VST3RenderInstance&) = delete;

    VST3PluginHost& host() const { return *instance_.host; }
    // The job's modulation when it has anything to apply; none otherwise.
    ModulationRuntime* activeModulation() const;

    // Offline preparation at the rate with the tempo, and the latency taken from
    // it: an instance prepared alike from an earlier render stays as it is. A
    // failure is kept quiet (the render tries again).
    void prepare(double sampleRate, double tempo);
    // Prepares the instance when nobody did (logging that it happens on a render
    // thread), with the tempo when given. Throws VST3PluginHostFailure when that
    // fails.
    void ensurePrepared(double sampleRate, std::optional<double> tempo);
    // The latency the preparation took, or the instance's latency now. Frames, at
    // least 0. Any thread.
    int64_t latencyFrames() const;

    // Moves each listed parameter that has a base in `bases` within the deviation
    // around that base (never around a previous move), after clearing the
    // instance's running state; modulated parameters swing around the new value.
    void moveAgain(const std::map<uint64_t, double>& bases, const std::vector<uint64_t>& parameterIDs,
        double deviation);

    // Walks `frames` frames in pieces: one piece without modulation, otherwise
    // pieces of at most modulationStepFrames frames, each preceded by the values at
    // its sample position (`position` + its offset). `process` gets the piece's
    // offset and length and answers whether the plug-in processed it; a false
    // answer throws renderFailed.
    void processPieces(int64_t position, int64_t frames, const std::function<bool(int64_t, int32_t)>& process,
        double sampleRate);

    // Queues the modulated values at a sample position.
    void queueModulatedValues(int64_t position, double sampleRate);

    // The plug-in stopped answering inside this instance: it is never called
    // again, not even to be released, and never goes back to the pool. Any thread.
    void abandon() { abandoned_.store(true, std::memory_order_release); }

private:
    // Prepares the instance unless it is prepared alike; false, with the bridge's
    // reason in `failure` when asked, when that fails.
    bool prepareNow(double sampleRate, std::string* failure);

    VST3RenderPool::Instance instance_;
    const std::shared_ptr<VST3RenderPool> pool_;
    const std::shared_ptr<ModulationRuntime> modulation_;
    // This job prepared the instance.
    bool prepared_ = false;
    mutable std::mutex latencyLock_;
    std::optional<int64_t> preparedLatency_;
    // Room for the modulated values, reused from piece to piece.
    std::vector<ModulationRuntime::Value> values_;
    std::atomic<bool> abandoned_ = false;
};
