#pragma once

#include "hosting/audiounit/PropertyList.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

// .aupreset files: an Audio Unit's full state as an XML property list, completed
// with the keys that identify the preset's unit ("type", "subtype",
// "manufacturer", each an integer, and "version", 0, each only when the state has
// none of its own) and the preset's "name", which always replaces the state's.

// The file's bytes; none when the state cannot be written as XML. Any thread.
std::optional<QByteArray> makeAUPresetData(PropertyList::Dictionary fullState, uint32_t type, uint32_t subtype,
    uint32_t manufacturer, const std::string& name);

// The preset with another name, always as XML whatever the form it was read in.
// None when its root is not a dictionary; fails with PropertyListError when the
// bytes are not a property list or the result cannot be written. Any thread.
std::optional<QByteArray> renameAUPresetData(const QByteArray& data, const std::string& name);
