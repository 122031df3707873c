#pragma once

#include <optional>
#include <vector>

class AudioBuffer;

// The peak envelope of a sound for drawing its waveform: per bin of whole
// samples, the largest magnitude of the first two channels, each 0…1.
struct WaveformPeaks {
    std::vector<float> left;
    std::vector<float> right; // equal to left for a mono sound
    double binsPerSecond = 0; // sample rate ÷ samples per bin, so bins line up with real time
    double duration = 0; // seconds

    // The envelope of `buffer` at about `binsPerSecond` bins per second (each
    // bin at least one sample; the last may be short). Nothing for a buffer
    // without channels or frames, with a sample rate that is not a positive
    // number, or for a bin rate that is not one. A NaN sample never becomes a
    // peak; magnitudes above 1, infinities included, count as 1.
    //
    // One pass over at most two channels; safe on any thread.
    static std::optional<WaveformPeaks> make(const AudioBuffer& buffer, double binsPerSecond);

    bool operator==(const WaveformPeaks&) const = default;
};
