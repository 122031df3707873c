#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>

// A plug-in's state as one byte blob: the component's state and the controller's,
// each after its length as an unsigned 32-bit little-endian number, no padding:
//
//   c (4 bytes) | component state (c bytes) | k (4 bytes) | controller state (k bytes)
//
// k is 0 when there is no controller state; bytes after the controller state are
// ignored. Blobs come back from project documents, so reading one trusts none of
// its lengths: each is checked against the bytes that remain, in 64-bit
// arithmetic, and the whole is capped. No state; any thread.
struct VST3StateBlob {
    // The largest blob read or written.
    static constexpr qint64 maximumBytes = qint64(256) * 1024 * 1024;

    // Views into the blob that was read.
    QByteArrayView component;
    QByteArrayView controller;

    // The two parts of `blob`, or none with a sentence for the user in `reason`.
    static std::optional<VST3StateBlob> read(QByteArrayView blob, std::string* reason);
    // The blob of the two parts, or none with the reason when it would be larger
    // than maximumBytes (its lengths could not be read back).
    static std::optional<QByteArray> write(QByteArrayView component, QByteArrayView controller, std::string* reason);
};
