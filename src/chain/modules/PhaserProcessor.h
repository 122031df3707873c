#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

// The phaser module's processor: a chain of first-order all-pass stages (2, 4, 6, 8
// or 12, chosen by the rounded `stages` index) whose break frequency a sine LFO of
// "Rate" hertz sweeps up to two octaves either side of "Frequency" ("Depth" 0…1),
// with "Feedback" (held within ±0.95) from the chain's output into its input, mixed
// with the dry input by "Dry/Wet". Each further channel's sweep runs a quarter cycle
// ahead of the previous one. Every curve is read at every frame. Each channel runs
// through its own state, all starting at rest.
// Returns a new buffer of the input's shape, or the input itself when it has no
// channels or no buffer can be made. Called on a render thread.
AudioBufferPtr processPhaser(const AudioBufferPtr& input, const ParameterCurve& rate, const ParameterCurve& depth,
    const ParameterCurve& frequency, const ParameterCurve& feedback, const ParameterCurve& mix, double stages);

namespace PhaserDetail {
class Lanes;
}

// The same phaser over a sound that comes a piece at a time: every channel's
// state carries on from one piece to the next, so the pieces give exactly what
// processPhaser gives for the whole sound, however the sound is cut. The curves
// are read at the frame's place in the whole sound. Used on one thread;
// allocates only when made.
class PhaserStream {
public:
    // `sampleRate` positive.
    PhaserStream(int channels, double sampleRate, const ParameterCurve& rate, const ParameterCurve& depth,
        const ParameterCurve& frequency, const ParameterCurve& feedback, const ParameterCurve& mix, double stages);
    ~PhaserStream();

    // The next `frames` frames of every channel from `input` into `output`; an
    // output channel may be its input channel.
    void process(const float* const* input, float* const* output, int64_t frames);

private:
    const int channels_;
    std::vector<std::unique_ptr<PhaserDetail::Lanes>> groups_;
    int64_t position_ = 0;
};
