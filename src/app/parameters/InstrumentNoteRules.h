#pragma once

#include "chain/LFOSyncValue.h"

#include <QString>

#include <optional>
#include <vector>

// The values and texts of an instrument slot's note controls, without
// widgets: the note lengths the Note length knob steps through, the knobs'
// rounding and their texts, and the help of the pills.
struct InstrumentNoteRules {
    // The straight note lengths from 32 bars down to 1/256 bar, longest first
    // (14; the quarter at index 7). Made once.
    static const std::vector<LFOSyncValue>& noteLengthOptions();
    // The place of `length` in noteLengthOptions; 0 when it is not there (a
    // triplet or dotted length from an older document).
    static double noteLengthIndex(const LFOSyncValue& length);
    // The length at a knob value, rounded half away from zero and clamped to
    // the list; nothing for a value that is not finite.
    static std::optional<LFOSyncValue> noteLengthAt(double knobValue);

    // A knob's write rounded half away from zero; nothing when not finite.
    static std::optional<double> wholeNumber(double value);

    // "C3" for 60: the note name of the rounded pitch.
    static QString pitchText(double pitch);
    // The rounded value in decimal (Velocity, BPM).
    static QString wholeText(double value);
    // "+0", "+12", "-7".
    static QString transposeText(double semitones);

    static QString modeTitle(bool playsMIDIFile);
    static QString modeHelp(bool playsMIDIFile);
    static QString editorHelp(bool isOpen);
    static QString loopTitle(bool loops);
    static QString loopHelp(bool loops);
};
