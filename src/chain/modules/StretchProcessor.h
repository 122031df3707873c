#pragma once

#include "chain/ParameterCurve.h"
#include "core/AudioBuffer.h"
#include "core/SplitMix64Generator.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class ModuleParameters;

// The stretch algorithms, by their raw values.
enum class StretchMode : uint8_t {
    spectral = 0,
    vocoder = 1,
    granular = 2,
    beats = 3,
};

// The mode of a raw value; none outside 0…3.
std::optional<StretchMode> stretchModeFromRawValue(long long raw);

struct StretchSettings {
    StretchMode mode = StretchMode::spectral;
    // Output duration ÷ input duration, read at input positions.
    ParameterCurve stretch { 4, std::nullopt };
    // Frame length (spectral, vocoder), grain length (granular) or longest kept
    // attack (beats).
    double windowMilliseconds = 100;
    // 0…1: random phase amount (spectral, vocoder), randomness of grain placement
    // (granular, beats).
    double smear = 0.5;
    // 0…1: how independent the channels' random phase offsets are (spectral, vocoder).
    double stereoWidth = 0.7;
    // Upper bound of the output length.
    int64_t maxFrames = 1;
    // Absent: a fresh seed from the system random source on every call.
    std::optional<uint64_t> seed;
};

// One array of samples per channel, all of one length on input.
using StretchChannels = std::vector<std::vector<float>>;
// Read-only views of channels, all of one length: what the algorithms read, so a
// buffer's samples are read where they lie.
using StretchChannelViews = std::span<const std::span<const float>>;

std::vector<std::span<const float>> viewsOf(const StretchChannels& channels);

// The settings a render uses: "Stretch" as its (modulated) curve, "Mode" rounded
// (anything outside 0…3 is spectral), "Window", "Smear" and "Stereo Width" as
// plain values, the render's maximum length and no seed, so every render differs.
// Called on a render thread.
StretchSettings stretchSettings(const ModuleParameters& parameters);

// A new buffer of the input's channel count and sample rate holding the stretched
// sound, cut to `maxFrames` and faded out over its last 10 ms. The input itself
// when it holds 16 frames or fewer, has no channels, or memory runs out.
// Called on a render thread; owns all its state, so renders may run at once.
AudioBufferPtr timeStretch(const AudioBufferPtr& input, const StretchSettings& settings);

// Seeds the generator, runs the mode's algorithm and finishes the result. Channels
// that are empty come back unchanged. Called on a render thread.
StretchChannels stretchChannels(StretchChannelViews channels, const StretchSettings& settings, double sampleRate);
StretchChannels stretchChannels(const StretchChannels& channels, const StretchSettings& settings, double sampleRate);

// Every channel cut or padded with zeros to max(1, min(maxFrames, shortest length)),
// then faded out linearly over min(length/2, 10 ms) so the last frame is 0.
// Any thread.
StretchChannels finishStretch(StretchChannels channels, int64_t maxFrames, double sampleRate);

// The periodic Hann window of `length` values. Any thread.
std::vector<float> hannWindow(int64_t length);

// Fills `frame` with the channel's samples from `start` on (which may be negative),
// zeros where the frame reaches outside the channel. Allocates nothing; any thread.
void extractFrame(std::span<const float> channel, int64_t start, std::span<float> frame);

// A uniform phase over the closed range −π…π from 24 random bits.
float phaseDraw(SplitMix64Generator& generator);
// A uniform value over the closed range −1…1 from 53 random bits. Both draws run
// on the render thread that owns the generator.
double jitterDraw(SplitMix64Generator& generator);

// The stretch at an input position (in frames; below 1 reads frame 0), as the
// curve gives it; divide by stretchDivisor of it.
inline double stretchAt(const ParameterCurve& stretch, double position)
{
    return stretch.value(position >= 1 ? static_cast<int64_t>(position) : 0);
}

// Stretch values of 0.01 or less (and values that are not numbers) count as 0.01.
inline double stretchDivisor(double stretch)
{
    return stretch > 0.01 ? stretch : 0.01;
}

// The overlap-add normalisation at frame `position` of `count` windows laid `hop`
// frames apart from frame 0: the window values that cover it, summed in the
// order the windows were laid, which is the sum an accumulator would hold, without
// the accumulator.
inline float overlapSum(std::span<const float> window, int64_t hop, int64_t count, int64_t position)
{
    const auto length = static_cast<int64_t>(window.size());
    const int64_t first = position >= length ? (position - length) / hop + 1 : 0;
    const int64_t last = std::min(count - 1, position / hop);
    float sum = 0;
    for (int64_t j = first; j <= last; ++j)
        sum += window[position - j * hop];
    return sum;
}
