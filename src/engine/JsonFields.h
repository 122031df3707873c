#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// Strict readers for the fields of stored engine records. Each gives nothing
// when the key is missing or its value is not exactly of the asked type, so a
// reader can refuse the whole record. Safe on any thread.
namespace JsonFields {

inline const nlohmann::json* find(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A parameter identifier: a JSON integer from 0 to 2^64 − 1, read as an integer
// (never through a double, which would round identifiers above 2^53).
inline std::optional<uint64_t> parameterID(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = find(object, key);
    if (!value || !value->is_number_unsigned())
        return std::nullopt;
    return value->get<uint64_t>();
}

// Any finite JSON number.
inline std::optional<double> finiteNumber(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = find(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// A normalised parameter position: a finite number, clamped into 0…1.
inline std::optional<double> normalizedValue(const nlohmann::json& object, std::string_view key)
{
    const std::optional<double> number = finiteNumber(object, key);
    if (!number)
        return std::nullopt;
    return std::clamp(*number, 0.0, 1.0);
}

// A JSON integer that fits an int.
inline std::optional<int> integer(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = find(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(number);
    }
    const auto number = value->get<int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

inline std::optional<bool> boolean(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = find(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

inline std::optional<std::string> string(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = find(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

inline std::optional<QString> text(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = find(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

inline std::optional<QUuid> uuid(const nlohmann::json& object, std::string_view key)
{
    const std::optional<QString> value = text(object, key);
    if (!value)
        return std::nullopt;
    const QUuid result(*value);
    if (result.isNull())
        return std::nullopt;
    return result;
}

inline std::string uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toStdString();
}

} // namespace JsonFields
