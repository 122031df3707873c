#pragma once

// Builds the bytes of standard MIDI files for tests, chunk by chunk.

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <vector>

inline QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int value : values)
        bytes.append(static_cast<char>(value));
    return bytes;
}

inline QByteArray bigEndian(uint32_t value, int count)
{
    QByteArray bytes;
    for (int index = count - 1; index >= 0; --index)
        bytes.append(static_cast<char>((value >> (8 * index)) & 0xFF));
    return bytes;
}

inline QByteArray chunk(const char* type, const QByteArray& data)
{
    return QByteArray(type, 4) + bigEndian(static_cast<uint32_t>(data.size()), 4) + data;
}

inline QByteArray headerChunk(int division, int format = 1, int trackCount = 1)
{
    return chunk("MThd", bigEndian(format, 2) + bigEndian(trackCount, 2) + bigEndian(division, 2));
}

// A file of the given division whose track chunks hold the given event bytes.
inline QByteArray midiFile(int division, const std::vector<QByteArray>& tracks)
{
    QByteArray file = headerChunk(division, tracks.size() == 1 ? 0 : 1, static_cast<int>(tracks.size()));
    for (const QByteArray& track : tracks)
        file += chunk("MTrk", track);
    return file;
}
