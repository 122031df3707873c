#pragma once

#include "core/AudioBuffer.h"
#include "midi/NoteEvent.h"

#include <cstdint>
#include <string>
#include <vector>

class AudioUnit;
struct AUModulationContext;

// Offline rendering of an Audio Unit: the unit is pulled block by block, faster
// than real time, through the block renderers that every hosted plug-in shares
// (latency dropped, tail rendered and trimmed by the tail rule). Each call resets
// the unit, switches it to offline rendering, installs a host transport of its own
// that follows the render position, finds a channel layout the unit accepts,
// prepares the unit, renders, and releases the unit's render resources again on
// every path. With modulation, parameter values are scheduled every 128 frames.
//
// Both run on a render thread and use the unit exclusively for the call. Errors:
// PluginRenderError, and AudioUnitError when the unit cannot be prepared.

// An effect over an input buffer. The render format is the input's sample rate
// with 2 channels (or the input's count from 3 on); the input is converted to the
// channel count of the layout the unit accepted.
AudioBufferPtr renderAudioUnitOffline(AudioUnit& unit, const AudioBufferPtr& input,
    const AUModulationContext* modulation, double tempo);

// An instrument played by note events (seconds from the start, velocity 0 a note
// off) for `seconds`, in stereo at `sampleRate`, after a silent pre-roll of
// notePreRollSeconds(). Events are kept in the given order.
AudioBufferPtr renderAudioUnitNoteOffline(AudioUnit& unit, const std::vector<NoteEvent>& events,
    const AUModulationContext* modulation, double seconds, double sampleRate, double tempo);

// A channel layout an offline render may connect the unit with.
struct ChannelLayout {
    int inputs = 0;
    int outputs = 0;
    bool operator==(const ChannelLayout&) const = default;
};

// The layouts to try, in order: for an effect (2, 2), (1, 1), (1, 2), (2, 1); for
// an instrument (0, 2), (0, 1); those the unit's channel capabilities accept come
// first, each group in that order.
std::vector<ChannelLayout> orderChannelCandidates(const AudioUnit& unit, bool hasInput);

// One MIDI message on channel 1, effective at once: a note on (0x90, pitch,
// velocity) or a note off (0x80, pitch, 0). Pitch and velocity are clamped into
// the data byte range 0…127. Rendering thread.
void sendNoteOn(AudioUnit& unit, int64_t pitch, int64_t velocity);
void sendNoteOff(AudioUnit& unit, int64_t pitch);
