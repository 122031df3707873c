#pragma once

#include <QRectF>
#include <QString>

#include <array>

// The geometry and the rule of a one-octave keyboard that edits a 12-bit note
// mask, without a widget. Bit n (0…11) allows the note n semitones above the
// original pitch; the leftmost key is note 0. Seven white keys share the width
// (1 pt apart); five black keys, 0.62 of a white key wide and 0.62 of the
// height high, hang from the top, each centred on the gap after the white key
// below it, and lie on top of the white keys they cover.
struct OctaveKeyboardLayout {
    static constexpr int noteCount = 12;
    static constexpr double height = 64;
    static constexpr std::array<bool, noteCount> isBlackKey { false, true, false, true, false, false, true, false,
        true, false, true, false };
    static constexpr std::array<int, 7> whiteKeys { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr std::array<int, 5> blackKeys { 1, 3, 6, 8, 10 };

    // "Original" for note 0, "+1" … "+11" for the others.
    static QString keyLabel(int note);
    static QString toolTip();

    // The key of `note` in a keyboard of `width` × `height`.
    static QRectF keyRect(int note, double width, double height);
    static bool isLit(int mask, int note) { return (mask >> note & 1) != 0; }
    // Switches bit `note` only; bits above 11 stay as they are.
    static int toggled(int mask, int note) { return mask ^ (1 << note); }
};
