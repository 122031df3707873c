#pragma once

#include "core/AudioBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A sound for the preview player, at the output's format, that may start to
// play while its later frames are still being written: the frames below
// readyFrames are final, and once it is complete the sound ends there.
//
// One thread writes (publish, complete); any thread reads, the audio threads
// included: progress is one atomic load, and the frames it counts ready are
// written before it says so.
class PreviewBuffer {
public:
    // Frames are written into `storage`, which has room for the whole sound;
    // `expectedFrames` is how long the sound is expected to be.
    PreviewBuffer(AudioBufferPtr storage, int64_t expectedFrames);

    // A sound complete from the start: `buffer` itself, not a copy.
    static std::shared_ptr<PreviewBuffer> whole(AudioBufferPtr buffer);

    struct Progress {
        int64_t readyFrames = 0;
        bool complete = false; // readyFrames is the whole sound
    };
    Progress progress() const
    {
        const uint64_t state = progress_.load(std::memory_order_acquire);
        return { static_cast<int64_t>(state >> 1), (state & 1) != 0 };
    }
    // The sound's length once complete; until then the length expected.
    int64_t expectedFrames() const;
    // The frames; only those below readyFrames may be read.
    const AudioBuffer* samples() const { return storage_.get(); }
    int channelCount() const { return storage_ ? storage_->channelCount() : 0; }
    double sampleRate() const { return storage_ ? storage_->sampleRate() : 0; }

    // The writer's side. Frames below `readyFrames` are final (never less than
    // published before).
    float* channel(int index) { return storage_->channel(index); }
    void publish(int64_t readyFrames);
    // The sound is `frames` long (at least what was published).
    void complete(int64_t frames);

    // The whole sound as a buffer of `frames` frames; none until complete.
    AudioBufferPtr buffer() const;

private:
    static uint64_t pack(int64_t frames, bool complete) { return static_cast<uint64_t>(frames) << 1 | (complete ? 1 : 0); }

    AudioBufferPtr storage_;
    int64_t expectedFrames_ = 0;
    std::atomic<uint64_t> progress_ { 0 };
};

using PreviewBufferPtr = std::shared_ptr<const PreviewBuffer>;
