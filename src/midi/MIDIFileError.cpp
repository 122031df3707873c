/*
 * Gives each kind of failure a fixed message; the texts are string literals, so the returned
 * pointer stays valid after the error is gone.
 */
#include "midi/MIDIFileError.h"

const char* MIDIFileError::what() const noexcept
{
    switch (kind_) {
    case Kind::notAMIDIFile:
        return "This is not a standard MIDI file.";
    case Kind::unsupportedTiming:
        return "This MIDI file uses SMPTE timing, which is not supported.";
    case Kind::noNotes:
        return "This MIDI file has no notes.";
    case Kind::tooLarge:
        return "This MIDI file is too large.";
    }
    return "This is not a standard MIDI file.";
}
