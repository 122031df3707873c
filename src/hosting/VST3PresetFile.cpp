/*
 * Splits a host state blob into its two states and builds the bytes of a preset file from such
 * states. The header names the list's offset before any chunk is written, so makeVSTPresetData
 * adds up the sizes first, then appends header, chunks and list in that order.
 */
#include "hosting/VST3PresetFile.h"

#include "hosting/VST3StateBlob.h"

#include <QtEndian>

#include <cstdint>
#include <vector>

namespace {

constexpr qsizetype classIDBytes = 32;
// 4 bytes of "VST3", 4 of version, 32 of class identifier and 8 of list offset.
constexpr qint64 headerBytes = 48;

template <typename Number>
void appendLittleEndian(QByteArray& bytes, Number number)
{
    char encoded[sizeof(Number)];
    qToLittleEndian(number, encoded);
    bytes.append(encoded, sizeof(Number));
}

// Only views the state, so the caller's bytes must outlive it; `offset` is known once the chunk is
// written.
struct Chunk {
    const char* identifier;
    QByteArrayView bytes;
    qint64 offset = 0;
};

} // namespace

std::optional<std::pair<QByteArray, QByteArray>> splitStateBlob(QByteArrayView blob)
{
    const std::optional<VST3StateBlob> parts = VST3StateBlob::read(blob, nullptr);
    if (!parts)
        return std::nullopt;
    // Copies both states, so the result does not depend on the blob's lifetime.
    return std::pair(parts->component.toByteArray(), parts->controller.toByteArray());
}

QByteArray makeVSTPresetData(const std::string& classID, QByteArrayView componentState,
    QByteArrayView controllerState)
{
    std::vector<Chunk> chunks { { "Comp", componentState } };
    if (!controllerState.isEmpty())
        chunks.push_back({ "Cont", controllerState });
    // With states of 100 and 20 bytes the list starts at 48 + 100 + 20 = 168.
    qint64 listOffset = headerBytes;
    for (const Chunk& chunk : chunks)
        listOffset += chunk.bytes.size();

    QByteArray file;
    // 8 bytes for "List" and the count, then 4 + 8 + 8 per entry.
    file.reserve(listOffset + 8 + 20 * static_cast<qint64>(chunks.size()));
    file.append("VST3", 4);
    appendLittleEndian<int32_t>(file, 1);
    const QByteArray classField = QByteArray::fromStdString(classID).left(classIDBytes);
    file.append(classField);
    file.append(classIDBytes - classField.size(), '0');
    appendLittleEndian<int64_t>(file, listOffset);
    for (Chunk& chunk : chunks) {
        chunk.offset = file.size();
        file.append(chunk.bytes.data(), chunk.bytes.size());
    }
    file.append("List", 4);
    appendLittleEndian<int32_t>(file, static_cast<int32_t>(chunks.size()));
    for (const Chunk& chunk : chunks) {
        file.append(chunk.identifier, 4);
        appendLittleEndian<int64_t>(file, chunk.offset);
        appendLittleEndian<int64_t>(file, chunk.bytes.size());
    }
    return file;
}
