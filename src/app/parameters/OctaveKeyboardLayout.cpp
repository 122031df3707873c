/*
 * Works out key names and rectangles for the one-octave keyboard from the constant tables in its
 * header, and keeps no state between calls.
 */
#include "app/parameters/OctaveKeyboardLayout.h"

#include <algorithm>

namespace {

constexpr double blackShare = 0.62;

} // namespace

QString OctaveKeyboardLayout::keyLabel(int note)
{
    return note == 0 ? QStringLiteral("Original") : QStringLiteral("+%1").arg(note);
}

QString OctaveKeyboardLayout::toolTip()
{
    return QStringLiteral("Click the notes of your own scale. The left key is the original pitch; the others are "
                          "semitones above it, in every octave.");
}

QRectF OctaveKeyboardLayout::keyRect(int note, double width, double height)
{
    // With width 700 a white key takes 100. Note 3 has two white keys below it, so its black key
    // starts at 200 - 31 - 0.5 = 168.5 and centres on 199.5, the middle of the one-point gap.
    const double keyWidth = width / static_cast<double>(whiteKeys.size());
    // White keys below the note: its place, or the gap a black key covers.
    const auto below = static_cast<double>(
        std::count_if(whiteKeys.begin(), whiteKeys.end(), [note](int white) { return white < note; }));
    if (isBlackKey[static_cast<size_t>(note)])
        return { keyWidth * below - blackShare / 2 * keyWidth - 0.5, 0, blackShare * keyWidth, blackShare * height };
    return { below * keyWidth, 0, keyWidth - 1, height };
}
