#pragma once

#include "midi/MIDINote.h"
#include "midi/NoteEvent.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

// The lowest and highest pitch of a sequence, both included.
struct MIDIPitchRange {
    int64_t lowest = 60;
    int64_t highest = 60;

    friend bool operator==(const MIDIPitchRange&, const MIDIPitchRange&) = default;
};

// A named list of notes with a length in beats: what an instrument slot plays
// instead of its single note. A plain value; every operation is a pure function
// of its arguments and may run on any thread.
struct MIDISequence {
    QString name;
    std::vector<MIDINote> notes; // in canonical order (see sortNotes)
    double lengthBeats = 0;      // one loop pass lasts this long

    friend bool operator==(const MIDISequence&, const MIDISequence&) = default;

    // One render schedules at most this many notes (passes × notes), so it
    // never holds more than twice as many events; later notes are left out.
    static constexpr int64_t maxScheduledNotes = 500'000;

    // The reader refuses files larger than this many bytes, or holding more
    // than maxFileNotes notes, with MIDIFileError::Kind::tooLarge.
    static constexpr qsizetype maxFileBytes = qsizetype(16) * 1024 * 1024;
    static constexpr int64_t maxFileNotes = 1'000'000;

    // Ticks per quarter note of the files that midiFileData writes.
    static constexpr int64_t writtenTicksPerBeat = 480;

    // Canonical note order: by start, then by pitch; ties keep their order.
    static void sortNotes(std::vector<MIDINote>& notes);

    // The timed events of one render at the given transposition (semitones) and
    // tempo, repeating the sequence until totalSeconds when loop is set.
    // Events are sorted by time, note-offs first at equal times. A note whose
    // transposed pitch leaves 0…127 is left out. Non-finite secondsPerBeat or
    // totalSeconds give no events and 0 seconds. May run on any thread.
    NoteEventList noteEvents(int64_t transpose, bool loop, double secondsPerBeat, double totalSeconds) const;

    // 60…60 when there are no notes. May run on any thread.
    MIDIPitchRange pitchRange() const;

    // Reads a standard MIDI file (format 0, 1 or 2; ticks per quarter note
    // only) into a sequence called name. Keeps only the notes; a damaged track
    // ends where it stops making sense and keeps the notes read so far.
    // Throws MIDIFileError. May run on any thread.
    static MIDISequence readMIDIFile(const QByteArray& data, const QString& name);

    // The sequence as a format-0 standard MIDI file at 480 ticks per quarter
    // note with the given tempo. None when it cannot be written so that a
    // reader gets the same notes back (a time beyond what a file can express,
    // a value that is not a finite number); the exporting code then reports
    // "The MIDI file could not be saved.". May run on any thread.
    std::optional<QByteArray> midiFileData(double bpm) const;
};

// Stored form: an object with the keys "name" (text), "notes" (array of notes)
// and "lengthBeats" (number), all required; decoding throws nlohmann::json's
// own exceptions when one is missing or of another type.
void to_json(nlohmann::json& json, const MIDISequence& sequence);
void from_json(const nlohmann::json& json, MIDISequence& sequence);
