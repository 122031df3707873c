#include "midi/MIDIFileError.h"

const char* MIDIFileError::what() const noexcept
{
    switch (case_) {
    case Case::notAMIDIFile:
        return "This is not a standard MIDI file.";
    case Case::unsupportedTiming:
        return "This MIDI file uses SMPTE timing, which is not supported.";
    case Case::noNotes:
        return "This MIDI file has no notes.";
    case Case::tooLarge:
        return "This MIDI file is too large.";
    }
    return "This is not a standard MIDI file.";
}
