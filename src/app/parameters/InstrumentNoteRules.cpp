/*
 * Turns the numbers behind an instrument slot's note controls into stored values and display
 * texts. The note length knob works in positions of one shared list: noteLengthIndex maps a length
 * to its position and noteLengthAt maps a position back, so both must use the same list. The
 * integer texts go through roundedInteger, which accepts non-finite input, while the functions
 * that yield a value to store refuse it with an empty optional.
 */
#include "app/parameters/InstrumentNoteRules.h"

#include "midi/MIDINoteName.h"

#include <algorithm>
#include <cmath>

namespace {

// Half away from zero, within int; a value that is not a number gives 0.
int roundedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined; infinities end at ±1e9 as well.
    return static_cast<int>(std::clamp(std::round(value), -1e9, 1e9));
}

} // namespace

const std::vector<LFOSyncValue>& InstrumentNoteRules::noteLengthOptions()
{
    static const std::vector<LFOSyncValue> options = LFOSyncValue::options(false, false);
    return options;
}

double InstrumentNoteRules::noteLengthIndex(const LFOSyncValue& length)
{
    const std::vector<LFOSyncValue>& options = noteLengthOptions();
    const auto found = std::find(options.begin(), options.end(), length);
    // An unknown length lands on position 0, the same answer as for the first entry, so callers
    // can't tell the two apart.
    return found == options.end() ? 0.0 : static_cast<double>(found - options.begin());
}

std::optional<LFOSyncValue> InstrumentNoteRules::noteLengthAt(double knobValue)
{
    if (!std::isfinite(knobValue))
        return std::nullopt;
    const std::vector<LFOSyncValue>& options = noteLengthOptions();
    const int last = static_cast<int>(options.size()) - 1;
    // With 14 lengths, 6.5 rounds to 7, and 20 is held at 13. The list must not be empty, since
    // the clamp needs 0 <= last.
    return options[static_cast<size_t>(std::clamp(roundedInteger(knobValue), 0, last))];
}

std::optional<double> InstrumentNoteRules::wholeNumber(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Stays a double, so unlike roundedInteger it has no ±1e9 limit.
    return std::round(value);
}

QString InstrumentNoteRules::pitchText(double pitch)
{
    return QString::fromStdString(midiNoteName(roundedInteger(pitch)));
}

QString InstrumentNoteRules::wholeText(double value) { return QString::number(roundedInteger(value)); }

QString InstrumentNoteRules::transposeText(double semitones)
{
    // The plus flag also signs zero: -0.4 rounds to 0 and reads "+0".
    return QString::asprintf("%+d", roundedInteger(semitones));
}

QString InstrumentNoteRules::modeTitle(bool playsMIDIFile)
{
    return playsMIDIFile ? QStringLiteral("MIDI") : QStringLiteral("Note");
}

QString InstrumentNoteRules::modeHelp(bool playsMIDIFile)
{
    return playsMIDIFile ? QStringLiteral("Renders play the notes of the MIDI file (click for a single note)")
                         : QStringLiteral("Renders play one note (click for a MIDI file)");
}

QString InstrumentNoteRules::editorHelp(bool isOpen)
{
    return isOpen ? QStringLiteral("Close the MIDI editor")
                  : QStringLiteral(
                        "Open the MIDI editor in its own window: write or change the notes this instrument plays");
}

QString InstrumentNoteRules::loopTitle(bool loops)
{
    return loops ? QStringLiteral("Loop") : QStringLiteral("One-shot");
}

QString InstrumentNoteRules::loopHelp(bool loops)
{
    return loops ? QStringLiteral("The file repeats until the maximum file length (click for one-shot)")
                 : QStringLiteral("The file plays once (click for loop)");
}
