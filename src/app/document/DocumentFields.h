#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Tolerant readers and careful writers for the members of project document
// records. A reader gives nothing when the member is missing, null, of another
// JSON type, or (for integers) not a whole number that fits; the record then
// takes its default. Pure functions, safe on any thread.
namespace DocumentFields {

// The member's value; none when `object` is no object or the member is missing or null.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

// Any JSON number.
std::optional<double> real(const nlohmann::json& object, std::string_view key);
// A whole number that fits a signed 64-bit integer: 2 and 2.0, not 2.5 or 2^63.
std::optional<int64_t> integer(const nlohmann::json& object, std::string_view key);
std::optional<int64_t> wholeNumber(const nlohmann::json& value);
// A whole number from 0 to 2^32 − 1.
std::optional<uint32_t> unsigned32(const nlohmann::json& object, std::string_view key);
std::optional<bool> boolean(const nlohmann::json& object, std::string_view key);
std::optional<std::string> text(const nlohmann::json& object, std::string_view key);

// A nested record of the document: none unless the member is an object.
template <typename Record>
std::optional<Record> record(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = member(object, key);
    return value ? Record::fromJson(*value) : std::nullopt;
}

// A list read as a whole: none when the member is no array or any element does
// not read (readElement gives none for it).
template <typename Element, typename ReadElement>
std::optional<std::vector<Element>> list(const nlohmann::json& object, std::string_view key, ReadElement readElement)
{
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<Element> elements;
    elements.reserve(value->size());
    for (const nlohmann::json& element : *value) {
        std::optional<Element> read = readElement(element);
        if (!read)
            return std::nullopt;
        elements.push_back(std::move(*read));
    }
    return elements;
}

template <typename Record>
std::optional<std::vector<Record>> recordList(const nlohmann::json& object, std::string_view key)
{
    return list<Record>(object, key, [](const nlohmann::json& element) { return Record::fromJson(element); });
}

std::optional<std::vector<double>> realList(const nlohmann::json& object, std::string_view key);

// What the writer stores for a real: the fallback (the field's default) for a
// value that is not finite, 0 for −0, so that equal records give equal bytes.
double storedReal(double value, double fallback);
nlohmann::json storedRealList(const std::vector<double>& values, double fallback);

} // namespace DocumentFields
