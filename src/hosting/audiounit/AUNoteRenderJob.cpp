/*
 * Renders notes on a shared unit instance by handing its modulation and events to the offline
 * renderer.
 */
#include "hosting/audiounit/AUNoteRenderJob.h"

#include "hosting/audiounit/AudioUnitOfflineRendering.h"

AUNoteRenderJob::AUNoteRenderJob(std::shared_ptr<AudioUnit> renderAudioUnit, std::shared_ptr<std::mutex> lock,
    std::optional<AUModulationContext> modulation, std::map<uint64_t, double> startingValues)
    : renderAudioUnit_(std::move(renderAudioUnit))
    , lock_(std::move(lock))
    , modulation_(std::move(modulation))
    , startingValues_(std::move(startingValues))
{
}

AudioBufferPtr AUNoteRenderJob::renderEvents(const std::vector<NoteEvent>& events, double seconds, double tempo,
    double sampleRate)
{
    // The lock is shared with the other jobs of the backend, so a second render waits here instead
    // of entering the same unit.
    std::lock_guard guard(*lock_);
    return renderAudioUnitNoteOffline(*renderAudioUnit_, events, modulation_ ? &*modulation_ : nullptr, seconds,
        sampleRate, tempo);
}
