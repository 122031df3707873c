#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <string>

// File helpers for the audio file tests.
namespace AudioFileTest {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline uint32_t littleEndian(const QByteArray& bytes, qsizetype at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

inline uint32_t bigEndian(const QByteArray& bytes, qsizetype at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Offset of a chunk's body in a RIFF (little-endian sizes) or IFF (big-endian
// sizes) file, after the 12-byte file header.
inline std::optional<qsizetype> chunkBody(const QByteArray& bytes, const char* id, bool bigEndianSizes)
{
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = bigEndianSizes ? bigEndian(bytes, at + 4, 4) : littleEndian(bytes, at + 4, 4);
        if (bytes.mid(at, 4) == QByteArray(id))
            return at + 8;
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// A canonical 44-byte WAV header followed by `dataBytes` of zeros (the data
// chunk claims `claimedDataBytes`).
inline QByteArray wavFile(int formatTag, int channels, uint32_t sampleRate, int bits, uint32_t claimedDataBytes,
    uint32_t dataBytes)
{
    QByteArray bytes;
    auto put = [&bytes](uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
    bytes.append("RIFF");
    put(36 + claimedDataBytes, 4);
    bytes.append("WAVEfmt ");
    put(16, 4);
    put(static_cast<uint32_t>(formatTag), 2);
    put(static_cast<uint32_t>(channels), 2);
    put(sampleRate, 4);
    put(sampleRate * blockAlign, 4);
    put(blockAlign, 2);
    put(static_cast<uint32_t>(bits), 2);
    bytes.append("data");
    put(claimedDataBytes, 4);
    bytes.append(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
    return bytes;
}

// A FLAC stream of its STREAMINFO block alone (42 bytes): the header claims
// `frames` frames, and no audio frame follows.
inline QByteArray flacHeaderOnly(uint32_t sampleRate, int channels, int bits, uint64_t frames)
{
    QByteArray bytes("fLaC");
    bytes.append(static_cast<char>(0x80)); // the last metadata block, of type STREAMINFO
    bytes.append(QByteArray::fromHex("000022")); // 34 bytes
    bytes.append(QByteArray::fromHex("10001000")); // smallest and largest block: 4096 frames
    bytes.append(QByteArray(6, '\0')); // frame sizes unknown
    // 20 bits of rate, 3 of channels − 1, 5 of bits − 1, 36 of frames.
    const uint64_t packed = (uint64_t { sampleRate } << 44) | (uint64_t(channels - 1) << 41) | (uint64_t(bits - 1) << 36)
        | (frames & ((uint64_t { 1 } << 36) - 1));
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>((packed >> shift) & 0xFF));
    bytes.append(QByteArray(16, '\0')); // no checksum
    return bytes;
}

} // namespace AudioFileTest
