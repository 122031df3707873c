#pragma once

#include "core/AudioBuffer.h"

#include <cstdint>

// Whether there are samples to read: a buffer with at least one channel.
bool hasFloatChannelData(const AudioBufferPtr& buffer);

// Whether every sample within the frame length is finite (no NaN, no infinity).
// Safe on any thread.
bool allSamplesFinite(const AudioBuffer& buffer);

// Seconds × rate truncated toward zero; 0 for anything that is not a positive,
// finite count. Safe on any thread.
int64_t wholeFrames(double seconds, double sampleRate);

// A new buffer holding the input followed by `seconds` of silence (truncated to
// whole frames). The input itself when there is nothing to read.
// Safe on any thread.
AudioBufferPtr padWithSilence(const AudioBufferPtr& buffer, double seconds);

// The fade-out that ends a sound cut short: at the length cap, or where a tail
// is trimmed.
inline constexpr double cutFadeSeconds = 0.05;

// Fades the last `fadeSeconds` of the buffer's frame length (truncated to whole
// frames, at most all of it) in place, linearly from full level to one step
// above silence. Safe on any thread.
void fadeOutEnd(AudioBuffer& buffer, double fadeSeconds);

// A frame is silent when no channel rises above this level (about −85 dBFS).
inline constexpr float silenceThreshold = 5.6234134e-5f;

// The first frame of `run` consecutive silent frames within [begin, end), or −1
// when there is no such run. A sample that is not a number is not silent.
// Safe on any thread.
int64_t firstSilentRun(const AudioBuffer& buffer, int64_t begin, int64_t end, int64_t run);

// A new buffer with the first `frameCount` frames (at most the buffer's frame
// length), the last `fadeSeconds` of them faded linearly from full level to one
// step above silence. The input itself when there is nothing to read.
// Safe on any thread.
AudioBufferPtr truncateWithFade(const AudioBufferPtr& buffer, int64_t frameCount, double fadeSeconds);
