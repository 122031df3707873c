#pragma once

#include "core/AudioBuffer.h"

#include <cstdint>

// Whether there are samples to read: a buffer with at least one channel.
bool hasFloatChannelData(const AudioBufferPtr& buffer);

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

// A new buffer with the first `frameCount` frames (at most the buffer's frame
// length), the last `fadeSeconds` of them faded linearly from full level to one
// step above silence. The input itself when there is nothing to read.
// Safe on any thread.
AudioBufferPtr truncateWithFade(const AudioBufferPtr& buffer, int64_t frameCount, double fadeSeconds);
