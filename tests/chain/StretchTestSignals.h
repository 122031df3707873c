/*
 * Makes repeatable audio, one float vector per channel, and boils results down to a bin, a flag or
 * a peak. The makers return fresh buffers and keep no state between calls, so equal arguments give
 * equal samples. Channel and frame counts must not be negative, as they are cast to size_t.
 */
#pragma once

// Signals made by the stretch tests and what they measure on the results.

#include "chain/modules/StretchProcessor.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace stretchtest {

inline StretchChannels sine(int channels, int64_t frames, double frequency, double sampleRate, float level = 0.5f)
{
    StretchChannels result(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c) {
        // Adding c shifts each channel by one radian so that channels differ: frame 0 holds 0 in
        // channel 0 and about 0.42 in channel 1 at the default level.
        for (int64_t i = 0; i < frames; ++i)
            result[c][i] = level
                * static_cast<float>(
                    std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate + c));
    }
    return result;
}

// Decaying 64-sample clicks at the given frames, on top of an optional quiet tone.
inline StretchChannels clicks(int channels, int64_t frames, const std::vector<int64_t>& positions, float toneLevel = 0)
{
    StretchChannels result(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c) {
        for (int64_t i = 0; i < frames; ++i)
            result[c][i] = toneLevel * static_cast<float>(std::sin(0.0371 * static_cast<double>(i)));
        for (int64_t position : positions) {
            // The upper bound cuts a click that runs past the end; a position must not be
            // negative. Signs alternate, 0.8, then about −0.74, and overlapping clicks add up.
            for (int64_t i = 0; i < 64 && position + i < frames; ++i)
                result[c][position + i]
                    += static_cast<float>((i % 2 ? -0.8 : 0.8) * std::exp(-static_cast<double>(i) / 12));
        }
    }
    return result;
}

// Uniform white noise in ±level from a fixed linear congruential sequence.
inline StretchChannels noise(int channels, int64_t frames, float level = 0.5f)
{
    StretchChannels result(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    // One state runs on through the channels, so each gets different noise.
    uint64_t state = 0x2545F4914F6CDD1DULL;
    for (auto& channel : result) {
        for (float& sample : channel) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            sample = level * (static_cast<float>(state >> 40) / static_cast<float>(1 << 24) * 2 - 1);
        }
    }
    return result;
}

// The strongest bin (1 … size/2 − 1) of a Hann-windowed DFT of `size` samples from
// `start`, by direct summation, independent of the code under test.
inline int peakBin(const std::vector<float>& samples, int64_t start, int size)
{
    std::vector<double> cosines(static_cast<size_t>(size)), sines(static_cast<size_t>(size)),
        windowed(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) {
        cosines[i] = std::cos(2 * std::numbers::pi * i / size);
        sines[i] = std::sin(2 * std::numbers::pi * i / size);
        windowed[i] = samples[start + i] * (0.5 - 0.5 * cosines[i]);
    }
    int best = 1;
    // Starting below zero lets bin 1 win on silence; ties keep the lower bin.
    double bestPower = -1;
    for (int k = 1; k < size / 2; ++k) {
        double re = 0, im = 0;
        // phase is k × i modulo size, kept by addition so that the two tables suffice: for size 8
        // and k 3 it runs 0, 3, 6, 1.
        for (int i = 0, phase = 0; i < size; ++i, phase = (phase + k) % size) {
            re += windowed[i] * cosines[phase];
            im -= windowed[i] * sines[phase];
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = k;
        }
    }
    return best;
}

inline bool allFinite(const StretchChannels& channels)
{
    for (const auto& channel : channels) {
        for (float sample : channel) {
            if (!std::isfinite(sample))
                return false;
        }
    }
    return true;
}

inline float peakLevel(const StretchChannels& channels)
{
    // std::max keeps peak when the sample is NaN, so a NaN shows only in allFinite.
    float peak = 0;
    for (const auto& channel : channels) {
        for (float sample : channel)
            peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

} // namespace stretchtest
