// The standard MIDI file side of MIDISequence: readMIDIFile and midiFileData.

#include "midi/MIDIFileError.h"
#include "midi/MIDISequence.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

namespace {

// A variable-length quantity is limited to four bytes, 28 bits of value.
constexpr int64_t largestQuantity = 0x0FFFFFFF;
constexpr double shortestReadBeats = 0.03125;
constexpr int trackNameCharacters = 127;

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// ---- Reading

struct OpenNote {
    int64_t startTick;
    int64_t velocity;
};

struct CollectedNote {
    int64_t startTick;
    int64_t endTick;
    int64_t pitch;
    int64_t velocity;
};

// What the whole file has given so far.
struct Collection {
    std::vector<CollectedNote> notes;
    int64_t noteOnCount = 0; // every note-on becomes a note, closed or not
    int64_t latestTrackEndTick = 0;
};

// Reads a variable-length quantity of at most four bytes at position, moving
// past it. False when it runs into end or does not stop within four bytes.
bool readQuantity(const uint8_t* bytes, uint64_t& position, uint64_t end, int64_t& value)
{
    value = 0;
    for (int index = 0; index < 4; ++index) {
        if (position >= end)
            return false;
        const uint8_t byte = bytes[position++];
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Reads one track chunk's events from start to end. Anything that does not fit
// ends this track only; the notes read so far are kept.
void readTrack(const uint8_t* bytes, uint64_t start, uint64_t end, Collection& collection)
{
    int64_t tick = 0;
    uint8_t runningStatus = 0;
    std::map<int, std::deque<OpenNote>> openNotes; // key: channel × 256 + note number

    uint64_t position = start;
    while (position < end) {
        int64_t delta = 0;
        if (!readQuantity(bytes, position, end, delta))
            break;
        tick += delta;

        if (position >= end)
            break;
        // Only a channel message sets the running status; meta and system
        // exclusive events leave it as it was, as many writers expect.
        uint8_t status = bytes[position];
        if (status & 0x80) {
            ++position;
            if (status <= 0xEF)
                runningStatus = status;
        } else if (runningStatus == 0) {
            break;
        } else {
            status = runningStatus;
        }

        if (status == 0xF0 || status == 0xF7) {
            int64_t length = 0;
            if (!readQuantity(bytes, position, end, length) || uint64_t(length) >= end - position)
                break;
            position += uint64_t(length);
            continue;
        }
        if (status == 0xFF) {
            if (position + 1 >= end)
                break;
            const uint8_t type = bytes[position++];
            int64_t length = 0;
            if (!readQuantity(bytes, position, end, length) || type == 0x2F || uint64_t(length) >= end - position)
                break;
            position += uint64_t(length);
            continue;
        }
        if (status > 0xEF)
            break;

        const uint64_t dataCount = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
        if (end - position < dataCount)
            break;
        const uint8_t first = bytes[position];
        const uint8_t second = dataCount == 2 ? bytes[position + 1] : 0;
        // A status byte where a data byte must stand: the track is damaged.
        if ((first & 0x80) || (second & 0x80))
            break;
        position += dataCount;

        const int kind = status & 0xF0;
        const int key = (status & 0x0F) * 256 + first;
        if (kind == 0x90 && second > 0) {
            if (++collection.noteOnCount > MIDISequence::maxFileNotes)
                throw MIDIFileError(MIDIFileError::Kind::tooLarge);
            openNotes[key].push_back({ tick, second });
        } else if (kind == 0x80 || kind == 0x90) {
            const auto found = openNotes.find(key);
            if (found != openNotes.end() && !found->second.empty()) {
                const OpenNote note = found->second.front();
                found->second.pop_front();
                collection.notes.push_back({ note.startTick, std::max(tick, note.startTick), first, note.velocity });
            }
        }
    }

    for (const auto& [key, notes] : openNotes)
        for (const OpenNote& note : notes)
            collection.notes.push_back({ note.startTick, std::max(tick, note.startTick), key & 0xFF, note.velocity });
    collection.latestTrackEndTick = std::max(collection.latestTrackEndTick, tick);
}

// ---- Writing

// Ticks for a time in beats, halves away from zero; none when the result is
// not a finite number that fits a signed 64-bit integer.
std::optional<int64_t> ticksFromBeats(double beats)
{
    const double ticks = std::round(beats * static_cast<double>(MIDISequence::writtenTicksPerBeat));
    if (!std::isfinite(ticks) || ticks < -9223372036854775808.0 || ticks >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(ticks);
}

// A negative value is written as 0. False for a value that needs more than
// four bytes: readers stop at four, so it would be misread.
bool appendQuantity(QByteArray& bytes, int64_t value)
{
    if (value < 0)
        value = 0;
    if (value > largestQuantity)
        return false;
    uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value > 0);
    while (count > 0) {
        --count;
        bytes.append(static_cast<char>(groups[count] | (count > 0 ? 0x80 : 0)));
    }
    return true;
}

void appendBytes(QByteArray& bytes, std::initializer_list<uint8_t> values)
{
    for (uint8_t value : values)
        bytes.append(static_cast<char>(value));
}

// The first count user-perceived characters of text.
QString leadingCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int index = 0; index < count; ++index) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

struct WrittenEvent {
    int64_t tick;
    bool noteOn;
    int64_t pitch;
    int64_t velocity;
};

} // namespace

MIDISequence MIDISequence::readMIDIFile(const QByteArray& data, const QString& name)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const auto size = static_cast<uint64_t>(data.size());
    // What the file is comes before how large it is: a large sound file is
    // "not a MIDI file", not "too large".
    if (size < 14 || std::memcmp(bytes, "MThd", 4) != 0 || bigEndian32(bytes + 4) < 6)
        throw MIDIFileError(MIDIFileError::Kind::notAMIDIFile);
    if (data.size() > maxFileBytes)
        throw MIDIFileError(MIDIFileError::Kind::tooLarge);
    // Format and track count are not read: every track chunk present is read.
    const int64_t division = (int64_t(bytes[12]) << 8) | bytes[13];
    if (division == 0 || (division & 0x8000))
        throw MIDIFileError(MIDIFileError::Kind::unsupportedTiming);

    Collection collection;
    uint64_t chunkStart = 8 + uint64_t(bigEndian32(bytes + 4));
    while (chunkStart + 8 <= size) {
        const uint8_t* chunk = bytes + chunkStart;
        const uint64_t length = bigEndian32(chunk + 4);
        const uint64_t dataStart = chunkStart + 8;
        if (std::memcmp(chunk, "MTrk", 4) == 0)
            readTrack(bytes, dataStart, std::min(size, dataStart + length), collection);
        chunkStart = dataStart + length;
    }
    if (collection.notes.empty())
        throw MIDIFileError(MIDIFileError::Kind::noNotes);

    MIDISequence sequence;
    sequence.name = name;
    sequence.notes.reserve(collection.notes.size());
    double latestEnd = static_cast<double>(collection.latestTrackEndTick) / static_cast<double>(division);
    for (const CollectedNote& collected : collection.notes) {
        MIDINote note;
        note.start = static_cast<double>(collected.startTick) / static_cast<double>(division);
        note.duration = std::max(
            static_cast<double>(collected.endTick - collected.startTick) / static_cast<double>(division),
            shortestReadBeats);
        note.pitch = collected.pitch;
        note.velocity = collected.velocity;
        latestEnd = std::max(latestEnd, note.start + note.duration);
        sequence.notes.push_back(note);
    }
    sortNotes(sequence.notes);
    sequence.lengthBeats = std::ceil(latestEnd * 4) / 4;
    return sequence;
}

std::optional<QByteArray> MIDISequence::midiFileData(double bpm) const
{
    if (!std::isfinite(bpm))
        return std::nullopt;

    QByteArray track;
    const double microseconds = std::clamp(std::round(60'000'000.0 / std::max(1.0, bpm)), 1.0, 16'777'215.0);
    const auto tempo = static_cast<uint32_t>(microseconds);
    appendBytes(track, { 0x00, 0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo) });
    appendBytes(track, { 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08 });
    if (!name.isEmpty()) {
        const QByteArray text = leadingCharacters(name, trackNameCharacters).toUtf8();
        appendBytes(track, { 0x00, 0xFF, 0x03 });
        if (!appendQuantity(track, text.size()))
            return std::nullopt;
        track.append(text);
    }

    std::vector<WrittenEvent> events;
    events.reserve(notes.size() * 2);
    for (const MIDINote& note : notes) {
        const std::optional<int64_t> startTick = ticksFromBeats(note.start);
        const std::optional<int64_t> durationTicks = ticksFromBeats(note.duration);
        int64_t endTick = 0;
        if (!startTick || !durationTicks || __builtin_add_overflow(*startTick, std::max<int64_t>(*durationTicks, 1), &endTick))
            return std::nullopt;
        const int64_t pitch = std::clamp<int64_t>(note.pitch, 0, 127);
        events.push_back({ *startTick, true, pitch, std::clamp<int64_t>(note.velocity, 1, 127) });
        events.push_back({ endTick, false, pitch, 0 });
    }
    std::stable_sort(events.begin(), events.end(), [](const WrittenEvent& a, const WrittenEvent& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        if (a.noteOn != b.noteOn)
            return !a.noteOn;
        return a.pitch < b.pitch;
    });

    int64_t previousTick = 0;
    for (const WrittenEvent& event : events) {
        int64_t delta = 0;
        if (__builtin_sub_overflow(event.tick, previousTick, &delta) || !appendQuantity(track, delta))
            return std::nullopt;
        appendBytes(track, { uint8_t(event.noteOn ? 0x90 : 0x80), uint8_t(event.pitch), uint8_t(event.velocity) });
        previousTick = event.tick;
    }

    const std::optional<int64_t> lengthTicks = ticksFromBeats(lengthBeats);
    if (!lengthTicks)
        return std::nullopt;
    const int64_t endTick = std::max(*lengthTicks, events.empty() ? int64_t(0) : events.back().tick);
    int64_t endDelta = 0;
    if (__builtin_sub_overflow(endTick, previousTick, &endDelta) || !appendQuantity(track, endDelta))
        return std::nullopt;
    appendBytes(track, { 0xFF, 0x2F, 0x00 });
    if (static_cast<uint64_t>(track.size()) > 0xFFFFFFFFu)
        return std::nullopt;

    QByteArray file;
    file.reserve(22 + track.size());
    appendBytes(file, { 'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0xE0 });
    const auto trackSize = static_cast<uint32_t>(track.size());
    appendBytes(file, { 'M', 'T', 'r', 'k', uint8_t(trackSize >> 24), uint8_t(trackSize >> 16), uint8_t(trackSize >> 8),
                          uint8_t(trackSize) });
    file.append(track);
    return file;
}
