#pragma once

#include "core/AudioBuffer.h"

#include <QCoro/QCoroTask>

// The last step of every render: cut to the maxFileSeconds preference with a
// 0.05 s fade-out and, when normalizeRenders is on, scaled to a peak of 0.891
// (gain at most 1000). A missing buffer gives a missing result. The caller's
// buffer is never written: a buffer that was not cut is copied before it is
// scaled, and comes back as the very same object when nothing changes. Any
// thread (a render thread).
AudioBufferPtr postProcessedRender(AudioBufferPtr buffer);

// postProcessedRender on a render thread while the caller's coroutine waits.
// Main thread.
QCoro::Task<AudioBufferPtr> postProcessRender(AudioBufferPtr buffer);

// The largest absolute sample over all channels and frames; a NaN sample never
// counts. Any thread; only reads the buffer.
float peakLevel(const AudioBuffer& buffer);

// Scales the buffer in place so its peak reaches `target`, with a gain of at
// most `maxGain` (below 1 too: a loud buffer is turned down). The peak is taken
// over finite samples only, so one infinite sample cannot silence the rest.
// Nothing happens for silence or a gain of exactly 1. Any thread, one buffer
// per call.
void normalizePeak(AudioBuffer& buffer, float target, float maxGain);

// The post-processing target peak (about −1 dBFS) and gain limit.
inline constexpr float renderPeakTarget = 0.891f;
inline constexpr float renderMaxGain = 1000.0f;
