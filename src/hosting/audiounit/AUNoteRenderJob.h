#pragma once

#include "chain/NoteRenderJob.h"
#include "hosting/audiounit/AUModulationContext.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class AudioUnit;

// One instrument render of an Audio Unit on its backend's render instance, whose
// state and moved parameters the factory set. Note renders of one backend are
// serialised by the backend's lock, held for the whole of each render.
//
// Made on the main thread; the renders run on a render thread.
class AUNoteRenderJob final : public NoteRenderJob {
public:
    AUNoteRenderJob(std::shared_ptr<AudioUnit> renderAudioUnit, std::shared_ptr<std::mutex> lock,
        std::optional<AUModulationContext> modulation, std::map<uint64_t, double> startingValues);

    std::map<uint64_t, double> startingValues() const override { return startingValues_; }
    AudioBufferPtr renderEvents(const std::vector<NoteEvent>& events, double seconds, double tempo,
        double sampleRate) override;

    const std::optional<AUModulationContext>& modulation() const { return modulation_; }

private:
    const std::shared_ptr<AudioUnit> renderAudioUnit_;
    const std::shared_ptr<std::mutex> lock_;
    const std::optional<AUModulationContext> modulation_;
    const std::map<uint64_t, double> startingValues_;
};
