#pragma once

#include "chain/ParameterCurve.h"
#include "chain/modules/GranularEnvelope.h"
#include "chain/modules/GranularKernel.h"
#include "chain/modules/GranularScale.h"
#include "core/AudioBuffer.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class ModuleParameters;

// Cuts a sound into short grains and scatters them into a new stereo sound of a
// chosen length. Each grain comes from a position in the source (moved along by
// Scan), has its own length, pitch (optionally snapped to a scale), direction,
// envelope, gain and place in the output; randomness loosens every choice.
namespace GranularProcessor {

// Which way a grain plays its source; `random` lets each grain choose. The raw
// values are the indices of the "Direction" choice.
enum class Direction : uint8_t {
    forward = 0,
    reverse = 1,
    random = 2,
};

// Channels of samples, one array per channel.
using Channels = std::vector<std::vector<float>>;

// One render's settings. Grain curves are read at the grain's nominal onset frame,
// Width and Level at every output frame. The defaults are the module's own.
struct Settings {
    // 0 (start) to 1 (end of the source).
    ParameterCurve position { 0.5, std::nullopt };
    // 0…1: pull of each grain's position towards a random one.
    ParameterCurve positionRandom { 0.1, std::nullopt };
    // Grains per second, 1…200.
    ParameterCurve grainsPerSecond { 20, std::nullopt };
    // 0…1; at 1 the density spreads evenly on a log scale from 1 to 200 per second.
    ParameterCurve grainsRandom { 0.2, std::nullopt };
    // Grain length in milliseconds, 5…1000.
    ParameterCurve lengthMilliseconds { 100, std::nullopt };
    // 0…1; at 1 the length spreads evenly on a log scale from 5 to 1000 ms.
    ParameterCurve lengthRandom { 0.2, std::nullopt };
    // Pitch shift in semitones.
    ParameterCurve tune { 0, std::nullopt };
    // 0…1: random pitch range, cubic, up to ±24 semitones.
    ParameterCurve tuneRandom { 0.15, std::nullopt };
    Quantize quantize = Quantize::off;
    Scale scale = Scale::major;
    // Note mask for Quantize::custom (see customNoteList).
    int64_t customNotes = 2741;
    Direction direction = Direction::random;
    // Speed of the position's travel: 1 moves through the source in real time,
    // 0 stands still, negative values move backwards.
    ParameterCurve scan { 0, std::nullopt };
    Envelope envelope = Envelope::rampDown;
    // 0…1: stereo width of the mix.
    ParameterCurve width { 0.6, std::nullopt };
    // Output gain in dB.
    ParameterCurve level { 0, std::nullopt };
    // 0…1: random gain per grain, up to ±18 dB.
    ParameterCurve levelRandom { 0.2, std::nullopt };
    // Output length in seconds.
    double durationSeconds = 4;
    // Upper bound of the output length in frames.
    int64_t maxFrames = std::numeric_limits<int64_t>::max();
    // Without a seed every render draws one from the system random source.
    std::optional<uint64_t> seed;
    // Adds ±1.5 ms onset jitter and ±1 ms source jitter to every grain.
    bool minimumJitter = true;
    // Band-limited kernels for grains pitched up.
    bool antiAlias = true;
    // Fades at the start and end of the result.
    double fadeInSeconds = 0;
    double fadeOutSeconds = 0;
};

// A new two-channel buffer of the settings' length, or the input itself (the same
// object) when there is nothing to do: 16 frames or fewer, no channels, no sample
// rate, or no memory for the result. Called on a render thread; renders may run at
// once and share only the kernel cache.
AudioBufferPtr process(const AudioBufferPtr& input, const Settings& settings);

// Left and right channels of the output length, mixed by mixStereo. Channels
// shorter than 2 frames, or a sample rate that is not positive, come back as they
// are. Called on a render thread.
Channels renderGrains(Channels channels, const Settings& settings, double sampleRate);

// The channels scaled so that their common peak is 0.9; silence (a peak of 1e-9
// or less) stays as it is.
Channels normalizeSource(Channels channels);

// The final mix: Width narrows the stereo image, Level sets the gain, a peak above
// 0.98 is scaled down to 0.98, then the fades and a 10 ms fade-out that ends on 0.
// Called on a render thread.
void mixStereo(std::vector<float>& left, std::vector<float>& right, const Settings& settings, double sampleRate);

// Linear fades at the start and end of both channels; fades longer than the sound
// together shrink in proportion.
void applyFades(std::vector<float>& left, std::vector<float>& right, double sampleRate, double fadeInSeconds,
    double fadeOutSeconds);

} // namespace GranularProcessor

// The settings of a render through the module signal dispatch: every curve with its
// modulation, the choices from the rounded values (unknown ones fall back to Off,
// Major, Forward and Sine²), the render's length limit, no seed, jitter and
// anti-aliasing on. Called on a render thread.
GranularProcessor::Settings granularSettings(const ModuleParameters& parameters);
