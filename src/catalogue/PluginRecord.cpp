/*
 * Turns plug-in records into JSON and back, words their fields for display and decides which
 * records are due for a check. Writing and reading share the rawValue words, so a list written by
 * encodeRecords can be read by decodeRecords. Reading is all or nothing: a field reader that meets
 * a missing or mistyped value throws Unreadable, and decodeRecords turns that into no list at all.
 * Plug-in names and vendors are cleaned on the way in.
 */
#include "catalogue/PluginRecord.h"

#include "catalogue/PluginRegistry.h"
#include "core/PluginText.h"

#include <QFileInfo>

#include <array>
#include <limits>
#include <utility>

namespace {

// The values the decoder accepts. A new enumerator needs an entry here as well as a rawValue word;
// otherwise it can be written, but the list holding it no longer decodes.
constexpr std::array allFormats { PluginRecord::Format::vst3, PluginRecord::Format::audioUnit,
    PluginRecord::Format::brineModule };
constexpr std::array allKinds { PluginRecord::Kind::instrument, PluginRecord::Kind::effect, PluginRecord::Kind::other,
    PluginRecord::Kind::unknown };
constexpr std::array allStatuses { PluginRecord::Status::unchecked, PluginRecord::Status::ok,
    PluginRecord::Status::broken };

// Marks a stored array that does not decode; caught in decodeRecords.
struct Unreadable { };

template <typename Enumeration, size_t count>
Enumeration enumerationValue(const nlohmann::json& value, const std::array<Enumeration, count>& cases)
{
    // The type is tested first because get_ref throws the JSON library's own exception on a
    // mismatch, which decodeRecords does not catch. The other readers test first for the same
    // reason.
    if (!value.is_string())
        throw Unreadable {};
    const std::string& text = value.get_ref<const std::string&>();
    for (Enumeration candidate : cases) {
        if (rawValue(candidate) == text)
            return candidate;
    }
    throw Unreadable {};
}

// A null value is returned like any other and then refused by the reader that gets it.
const nlohmann::json& required(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw Unreadable {};
    return *found;
}

// None when the key is missing or null.
const nlohmann::json* optional(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::string text(const nlohmann::json& value)
{
    if (!value.is_string())
        throw Unreadable {};
    return value.get<std::string>();
}

bool boolean(const nlohmann::json& value)
{
    if (!value.is_boolean())
        throw Unreadable {};
    return value.get<bool>();
}

// A JSON integer that fits a signed 64-bit number; 1.0 is not one.
int64_t integer(const nlohmann::json& value)
{
    // The library counts unsigned numbers as integers too, and its parser stores numbers without a
    // minus sign as unsigned. So -5 is read here and 5 by the next test, which refuses
    // 9223372036854775808, one above the largest signed value.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<int64_t>();
    if (value.is_number_unsigned() && value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t>(value.get<uint64_t>());
    throw Unreadable {};
}

// Only a missing or null key gives none. A value of the wrong type still throws in `read` and
// makes the list unreadable.
template <typename T, typename Read>
std::optional<T> optionalField(const nlohmann::json& object, const char* key, Read read)
{
    if (const nlohmann::json* value = optional(object, key))
        return read(*value);
    return std::nullopt;
}

// The name a bundle's record has: its folder's name without ".vst3".
std::string bundleName(const std::string& path)
{
    // Only the last suffix is dropped: "Synth.v2.vst3" gives "Synth.v2".
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

PluginRecord decodeRecord(const nlohmann::json& object)
{
    if (!object.is_object())
        throw Unreadable {};
    PluginRecord record;
    record.id = text(required(object, "id"));
    // Records stored before plug-in texts were cleaned where they enter are
    // cleaned here.
    record.name = cleanPluginText(text(required(object, "name")));
    record.vendor = cleanPluginText(text(required(object, "vendor")));
    record.format = enumerationValue(required(object, "format"), allFormats);
    record.kind = enumerationValue(required(object, "kind"), allKinds);
    record.status = enumerationValue(required(object, "status"), allStatuses);
    record.isEnabled = boolean(required(object, "isEnabled"));
    record.path = optionalField<std::string>(object, "path", text);
    record.classID = optionalField<std::string>(object, "classID", text);
    record.stamp = optionalField<std::string>(object, "stamp", text);
    record.reason = optionalField<std::string>(object, "reason", text);
    record.checkedWith = optionalField<std::string>(object, "checkedWith", text);
    record.checkVersion = optionalField<int64_t>(object, "checkVersion", integer);
    record.offBecauseBroken = optionalField<bool>(object, "offBecauseBroken", boolean);
    // Tested after cleaning, which may have left nothing of the stored name. A record without a
    // path keeps its empty name.
    if (record.name.empty() && record.path)
        record.name = bundleName(*record.path);
    return record;
}

// An absent value leaves its key out instead of storing null; optional() reads both as none.
template <typename T>
void putIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

} // namespace

// These words are the stored form. Changing one makes lists saved with the old word undecodable.
std::string_view rawValue(PluginRecord::Format format)
{
    switch (format) {
    case PluginRecord::Format::vst3:
        return "vst3";
    case PluginRecord::Format::audioUnit:
        return "audioUnit";
    case PluginRecord::Format::brineModule:
        return "brineModule";
    }
    return {};
}

std::string_view rawValue(PluginRecord::Kind kind)
{
    switch (kind) {
    case PluginRecord::Kind::instrument:
        return "instrument";
    case PluginRecord::Kind::effect:
        return "effect";
    case PluginRecord::Kind::other:
        return "other";
    case PluginRecord::Kind::unknown:
        return "unknown";
    }
    return {};
}

std::string_view rawValue(PluginRecord::Status status)
{
    switch (status) {
    case PluginRecord::Status::unchecked:
        return "unchecked";
    case PluginRecord::Status::ok:
        return "ok";
    case PluginRecord::Status::broken:
        return "broken";
    }
    return {};
}

// Text for display only, separate from the stored words, so it can be reworded without touching
// saved records.
QString PluginRecord::statusLabel() const
{
    switch (status) {
    case Status::unchecked:
        return QStringLiteral("Not scanned");
    case Status::ok:
        return QStringLiteral("OK");
    case Status::broken:
        return QStringLiteral("Broken");
    }
    return {};
}

QString PluginRecord::kindLabel() const
{
    switch (kind) {
    case Kind::instrument:
        return QStringLiteral("Instrument");
    case Kind::effect:
        return QStringLiteral("Effect");
    case Kind::other:
        return QStringLiteral("Other");
    case Kind::unknown:
        return QStringLiteral("\u2014");
    }
    return {};
}

QString PluginRecord::formatLabel() const
{
    switch (format) {
    case Format::vst3:
        return QStringLiteral("VST3");
    case Format::audioUnit:
        return QStringLiteral("AudioUnit");
    case Format::brineModule:
        return QStringLiteral("BrineModule");
    }
    return {};
}

QString PluginRecord::reasonText() const
{
    return reason ? QString::fromStdString(*reason) : QString();
}

bool isNoLinuxBinaryReason(const std::optional<std::string>& reason)
{
    // The colon must follow the prefix directly; a reason that merely begins with the same words
    // does not match.
    return reason && reason->starts_with(std::string(noLinuxBinaryPrefix) + ":");
}

bool PluginRecord::needsCheck() const
{
    // Comes before the test of the reason, so an unchecked VST3 record is due even when it still
    // carries a reason about a missing Linux binary.
    if (format == Format::vst3 && status == Status::unchecked)
        return true;
    if (format == Format::brineModule || isNoLinuxBinaryReason(reason))
        return false;
    // Broken records are not due here, whatever their version.
    const bool checkable = status == Status::ok || (status == Status::unchecked && format == Format::audioUnit);
    // A stored version decides alone: any difference from the current one, older or newer, is out
    // of date. Without a version, a record counts as out of date only when `checkedWith` is
    // missing too.
    const bool outOfDate = checkVersion ? *checkVersion != PluginRegistry::currentCheckVersion : !checkedWith;
    return checkable && outOfDate;
}

std::string validUTF8(std::string_view bytes)
{
    // Decoding replaces malformed bytes with the replacement character. The JSON library by
    // default throws when it writes out a text that is not valid UTF-8, and encodeRecords does not
    // clean its texts itself.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

nlohmann::json encodeRecords(const std::vector<PluginRecord>& records)
{
    nlohmann::json list = nlohmann::json::array();
    for (const PluginRecord& record : records) {
        // The seven keys decodeRecord requires are written for each record, even when the text is
        // empty.
        nlohmann::json object {
            { "id", record.id },
            { "name", record.name },
            { "vendor", record.vendor },
            { "format", rawValue(record.format) },
            { "kind", rawValue(record.kind) },
            { "status", rawValue(record.status) },
            { "isEnabled", record.isEnabled },
        };
        putIfPresent(object, "path", record.path);
        putIfPresent(object, "classID", record.classID);
        putIfPresent(object, "stamp", record.stamp);
        putIfPresent(object, "reason", record.reason);
        putIfPresent(object, "checkedWith", record.checkedWith);
        putIfPresent(object, "checkVersion", record.checkVersion);
        putIfPresent(object, "offBecauseBroken", record.offBecauseBroken);
        list.push_back(std::move(object));
    }
    return list;
}

// An empty array gives an empty list, which differs from none: none means that the stored value
// could not be read.
std::optional<std::vector<PluginRecord>> decodeRecords(const nlohmann::json& stored)
{
    if (!stored.is_array())
        return std::nullopt;
    std::vector<PluginRecord> records;
    records.reserve(stored.size());
    try {
        for (const nlohmann::json& object : stored)
            records.push_back(decodeRecord(object));
    } catch (const Unreadable&) {
        // Records decoded before the bad one are dropped as well, so a caller does not get part of
        // a list.
        return std::nullopt;
    }
    return records;
}
