#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>
#include <utility>

// The .vstpreset file the application exports, all numbers little-endian:
//
//   "VST3" | version 1 (int32) | class identifier (32 bytes) | list offset (int64)
//   | "Comp" chunk: component state | "Cont" chunk: controller state, only when not empty
//   | "List" | entry count (int32) | per chunk: identifier, offset (int64), size (int64)
//
// The class field holds the identifier's first 32 UTF-8 bytes, padded with ASCII
// "0" characters when shorter. The application writes these files and never reads
// them. Pure functions; any thread.

// The component and controller states in a host state blob (VST3StateBlob); none
// when the blob is too short or its lengths do not fit. Bytes after the
// controller state are ignored.
std::optional<std::pair<QByteArray, QByteArray>> splitStateBlob(QByteArrayView blob);

// The file for the class with the two states.
QByteArray makeVSTPresetData(const std::string& classID, QByteArrayView componentState,
    QByteArrayView controllerState);
