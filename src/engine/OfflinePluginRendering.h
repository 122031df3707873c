#pragma once

#include "core/AudioBuffer.h"
#include "engine/BufferConversion.h"
#include "engine/PluginRenderError.h"
#include "midi/NoteEvent.h"

#include <cstdint>
#include <functional>
#include <vector>

// The two block renderers that every hosted plug-in render goes through, VST3 or
// Audio Unit, effect or instrument. They own the tail rule: the plug-in's latency
// is dropped from the front, the tail after the input is asked for in growing
// amounts (up to 1 s, then 2 s, 4 s … in all) until input and tail reach the
// maxFileSeconds preference, and the result is cut at the first run of
// trimSilenceSeconds of samples at or below about −85 dBFS after the input, with
// a 0.05 s fade-out. What a block is made of belongs to the caller's closures.
//
// Both run on the caller's thread (a render thread), take no locks themselves
// and call the closures strictly one after another. Before each block they look
// at the render's cancel (RenderContext) and throw RenderCancelled when it is
// set. Memory is taken up front:
// one block buffer of `blockSize` frames and one output buffer for input,
// latency and the longest allowed tail.

// Renders the next `frameCount` frames of the effect's output into `block` from
// its frame 0, sets the block's frame length to the frames it produced, and
// answers whether rendering is finished (no further block is asked for). Beyond
// the end of the input the effect is fed silence. May throw.
using EffectBlockRenderer = std::function<bool(int64_t frameCount, AudioBuffer& block)>;

// Renders the next `frameCount` frames of the instrument into the two sample
// arrays. May throw.
using InstrumentSegmentRenderer = std::function<void(int64_t frameCount, float* left, float* right)>;

// Sends one note message to the instrument at once.
using NoteMessageSender = std::function<void(int64_t pitch, int64_t velocity)>;

// A note event at a whole frame from the start of the render (not negative).
struct TimedNoteEvent {
    int64_t frame = 0;
    NoteEvent event;
};

// Renders an effect over `inputFrames` frames of input and its tail, in blocks of
// at most `blockSize` frames, in `format` (rate and channel count of block and
// result). `latencyFrames` of the plug-in's output are dropped from the front.
// Throws couldNotAllocateOutputBuffer when a buffer cannot be made or the request
// is out of bounds (a block size below 1 or from 2^32 on, an output of 2^32 frames
// or more, a latency longer than the longest sound the render may make, no
// channels, no sample rate); the closure's errors are passed on unchanged.
AudioBufferPtr renderEffectInBlocks(const AudioFormat& format, int64_t inputFrames, int64_t latencyFrames,
    int64_t blockSize, const EffectBlockRenderer& renderBlock);

// Renders an instrument for `frames` frames (the note or sequence) and its tail,
// played by `events` in list order (a maker sorts them by frame): before each
// segment every event whose frame has been reached is sent (velocity above 0: a
// note on, else a note off). `position` and `nextEvent` are the caller's
// counters of frames rendered and events sent; both advance. `format` needs at
// least two channels (renderFailed otherwise). Errors as renderEffectInBlocks.
AudioBufferPtr renderInstrumentInBlocks(const AudioFormat& format, int64_t frames, int64_t latencyFrames,
    int64_t blockSize, int64_t& position, size_t& nextEvent, const std::vector<TimedNoteEvent>& events,
    const NoteMessageSender& noteOn, const NoteMessageSender& noteOff, const InstrumentSegmentRenderer& renderSegment);

// Seconds of silence an instrument renders and discards before its first note
// (0.15 unless the hosting test harness set another). Any thread.
double notePreRollSeconds();
void setNotePreRollSeconds(double seconds);
