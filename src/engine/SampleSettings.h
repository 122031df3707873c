#pragma once

#include "core/AudioBuffer.h"

#include <optional>

// Which part of the loaded sample the sampler plays and how. Times are seconds
// from the start of the sample; when reversed, from the start of the reversed
// sound. A value.
struct SampleSettings {
    double start = 0;
    double end = 0;
    double fadeIn = 0;
    double fadeOut = 0;
    bool reversed = false;

    bool operator==(const SampleSettings&) const = default;

    // The whole sample, no fades, forwards.
    static SampleSettings neutral(double duration);

    // Settings that fit a sample of `duration` seconds: a used part of at least
    // 10 ms (unless the sample is shorter) and fades that together fit in it,
    // the fade-in served first.
    SampleSettings clamped(double duration) const;

    // The buffer to play: the input itself when nothing is to be done, else a
    // new buffer cut, reversed and faded. Safe on any thread.
    AudioBufferPtr apply(const AudioBufferPtr& buffer) const;

    // Seconds to the first sample above −70 dBFS, or nothing. Safe on any thread.
    static std::optional<double> firstOnset(const AudioBuffer* buffer);
    // Seconds from the first frame to the end of the last frame above −70 dBFS
    // (that frame's index + 1 over the rate), or nothing: where the sound
    // ends, so where it begins when played backwards. Safe on any thread.
    static std::optional<double> lastSoundEnd(const AudioBuffer* buffer);

    // Auto Start: `start` moved to the onset of the sample, but no later than
    // 10 ms before `end`, then clamped; unchanged when there is no onset.
    SampleSettings withAutoStart(const AudioBuffer* buffer, double duration) const;
};
