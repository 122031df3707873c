#pragma once

#include "chain/NoteRenderJob.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class VST3RenderInstance;
class VST3RenderJobSource;
struct ModulationSetup;

// One render of a VST3 instrument playing a note or a list of note events, on a
// render instance of its own with the listed parameters moved within the
// Deviation when it was made. The instrument plays notePreRollSeconds of silence
// first, then the events through renderInstrumentInBlocks in blocks of 4096
// frames, which drops the latency and rings out the tail.
//
// Made on a render thread, prepared on one and rendered on one, one at a time;
// the main thread only awaits it. Its render instance goes back to the pool when
// the job goes, on any thread.
class VST3NoteRenderJob final : public NoteRenderJob {
public:
    // None, with a line in the "instrument-render" diagnostics saying why, when the
    // source is not an instrument's, the editor instance gave no state, no render
    // instance can be had, or the instance refuses the state. Any thread.
    static std::shared_ptr<VST3NoteRenderJob> make(const VST3RenderJobSource& source,
        const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation);

    VST3NoteRenderJob(std::unique_ptr<VST3RenderInstance> instance, std::map<uint64_t, double> startingValues);
    ~VST3NoteRenderJob() override;

    std::map<uint64_t, double> startingValues() const override { return startingValues_; }
    // Pitches are clamped to 0…127, and velocities (÷ 127) to 0…1, before they
    // reach the plug-in. Throws renderFailed when the plug-in refuses a
    // block, couldNotAllocateOutputBuffer for a rate that is not positive, the
    // bridge's failure when a late preparation fails, and the block renderer's
    // errors. Render thread.
    AudioBufferPtr renderEvents(const std::vector<NoteEvent>& events, double seconds, double tempo,
        double sampleRate) override;
    // Offline preparation at the rate with the tempo, on a render thread while
    // the caller waits. The job must outlive the returned task.
    QCoro::Task<> prepareToRender(double sampleRate, double tempo) override;

    const VST3RenderInstance& instance() const { return *instance_; }

private:
    const std::unique_ptr<VST3RenderInstance> instance_;
    const std::map<uint64_t, double> startingValues_;
};
