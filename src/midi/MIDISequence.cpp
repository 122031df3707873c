/*
 * Turns notes timed in beats into a list of note-on and note-off events in seconds, and converts
 * sequences to and from JSON. noteEvents first fixes how long the render lasts, then settles pitch
 * and velocity once per note, then lays the remaining notes out pass by pass under a fixed budget
 * and sorts the result. No state is kept between calls.
 */
#include "midi/MIDISequence.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

void MIDISequence::sortNotes(std::vector<MIDINote>& notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const MIDINote& a, const MIDINote& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.pitch < b.pitch;
    });
}

NoteEventList MIDISequence::noteEvents(int64_t transpose, bool loop, double secondsPerBeat, double totalSeconds) const
{
    NoteEventList result;
    if (!std::isfinite(secondsPerBeat) || !std::isfinite(totalSeconds))
        return result;
    const double passSeconds = lengthBeats * secondsPerBeat;
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones; passSeconds is a divisor below.
    if (!(passSeconds > 0) || notes.empty())
        return result;

    double passCount = 1;
    double span = std::min(totalSeconds, passSeconds);
    if (loop) {
        // With 5 seconds to fill and passes of 2, ceil(2.5) gives 3 passes; the last one is cut at
        // 5 by span.
        passCount = std::max(1.0, std::ceil(totalSeconds / passSeconds));
        span = totalSeconds;
    }
    // Set before the notes are filtered, so a render whose notes are all transposed out of range
    // still reports its length.
    result.seconds = span;

    // Transposition and velocity do not change from pass to pass: settle them
    // once, so that notes transposed out of range cost nothing per pass.
    struct Playable {
        double onSeconds;
        double durationSeconds;
        int64_t pitch;
        int64_t velocity;
    };
    std::vector<Playable> playable;
    playable.reserve(notes.size());
    for (const MIDINote& note : notes) {
        int64_t pitch = 0;
        // The overflow test comes first, so an extreme transposition cannot wrap round to a pitch
        // that looks valid.
        if (__builtin_add_overflow(note.pitch, transpose, &pitch) || pitch < 0 || pitch > 127)
            continue;
        playable.push_back({ note.start * secondsPerBeat, note.duration * secondsPerBeat, pitch,
            std::clamp<int64_t>(note.velocity, 1, 127) });
    }
    if (playable.empty())
        return result;

    // Every pass visits at least one note, so the note budget bounds the passes
    // too, however short a pass is against totalSeconds.
    const auto passes = static_cast<int64_t>(std::min(passCount, static_cast<double>(maxScheduledNotes)));
    const double mostEvents = 2 * std::min(static_cast<double>(passes) * static_cast<double>(playable.size()),
                                      static_cast<double>(maxScheduledNotes));
    result.events.reserve(static_cast<size_t>(mostEvents));
    int64_t scheduled = 0;
    for (int64_t pass = 0; pass < passes && scheduled < maxScheduledNotes; ++pass) {
        // Multiplied afresh for each pass rather than summed, so rounding errors do not build up
        // over many passes.
        const double offset = static_cast<double>(pass) * passSeconds;
        const double passEnd = offset + passSeconds;
        for (const Playable& note : playable) {
            if (scheduled == maxScheduledNotes)
                break;
            // Counts notes visited, including those skipped below, so the budget limits the work
            // and not just the output.
            ++scheduled;
            const double on = note.onSeconds + offset;
            if (!(on < span) || !std::isfinite(on))
                continue;
            // A note ends at its own end, the pass's end or the render's end, whichever is first.
            // In a 2-second pass, a note at 1.5 lasting 1 second stops at 2, not 2.5.
            const double off = std::min({ span, passEnd, on + note.durationSeconds });
            // Drops notes left without length, such as one that starts at or after the end of its
            // pass.
            if (!(off > on))
                continue;
            result.events.push_back({ on, note.pitch, note.velocity });
            result.events.push_back({ off, note.pitch, 0 });
        }
    }

    // Passes can overlap in time order only at their seams: a note cut at 2 seconds must be
    // released before the next pass starts the same pitch at 2, or the release would end the new
    // note.
    std::stable_sort(result.events.begin(), result.events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        if (a.time != b.time)
            return a.time < b.time;
        return a.velocity == 0 && b.velocity != 0;
    });
    return result;
}

MIDIPitchRange MIDISequence::pitchRange() const
{
    if (notes.empty())
        return {};
    // Notes are ordered by start, so finding the pitches takes a full scan. The results are
    // iterators, which the empty check above makes valid to dereference.
    const auto [lowest, highest] = std::minmax_element(
        notes.begin(), notes.end(), [](const MIDINote& a, const MIDINote& b) { return a.pitch < b.pitch; });
    return { lowest->pitch, highest->pitch };
}

void to_json(nlohmann::json& json, const MIDISequence& sequence)
{
    json = nlohmann::json {
        { "name", sequence.name.toStdString() },
        { "notes", sequence.notes },
        { "lengthBeats", sequence.lengthBeats },
    };
}

void from_json(const nlohmann::json& json, MIDISequence& sequence)
{
    if (!json.is_object())
        throw nlohmann::json::type_error::create(
            302, std::string("a MIDI sequence must be an object, but is ") + json.type_name(), &json);
    const nlohmann::json& length = json.at("lengthBeats");
    if (!length.is_number())
        throw nlohmann::json::type_error::create(
            302, std::string("\"lengthBeats\" must be a number, but is ") + length.type_name(), &length);
    // Decoded into a temporary, so an exception halfway leaves the caller's sequence unchanged.
    MIDISequence decoded;
    decoded.name = QString::fromStdString(json.at("name").get<std::string>());
    decoded.notes = json.at("notes").get<std::vector<MIDINote>>();
    decoded.lengthBeats = length.get<double>();
    sequence = std::move(decoded);
}
