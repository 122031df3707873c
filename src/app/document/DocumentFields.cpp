/*
 * Reads single members out of JSON objects and readies real numbers for writing. The readers that
 * take a key go through member, which turns a non-object, a missing key and a null into one null
 * pointer, so they have just the type and range left to check. Integers share wholeNumber, and
 * unsigned32 narrows its result further. No state is kept between calls.
 */
#include "app/document/DocumentFields.h"

#include <cmath>
#include <limits>

namespace DocumentFields {

const nlohmann::json* member(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    // Points into `object`, so it must not be used after the object is changed or destroyed.
    return &*found;
}

std::optional<double> real(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<int64_t> wholeNumber(const nlohmann::json& value)
{
    // Tested before the signed case because is_number_integer is also true for unsigned numbers,
    // and reading 2^63 as int64_t there would give a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float()) {
        const auto number = value.get<double>();
        // −2^63 is exact as a double; 2^63 is the first value beyond the range.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -9223372036854775808.0
            && number < 9223372036854775808.0)
            return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

std::optional<int64_t> integer(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = member(object, key);
    return value ? wholeNumber(*value) : std::nullopt;
}

std::optional<uint32_t> unsigned32(const nlohmann::json& object, std::string_view key)
{
    const std::optional<int64_t> number = integer(object, key);
    // The signed 64-bit value still shows both kinds of misfit: −1 and 4294967296 give nothing,
    // while 4294967295 passes.
    if (!number || *number < 0 || *number > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(*number);
}

std::optional<bool> boolean(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::string> text(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::vector<double>> realList(const nlohmann::json& object, std::string_view key)
{
    return list<double>(object, key, [](const nlohmann::json& element) {
        return element.is_number() ? std::optional<double>(element.get<double>()) : std::nullopt;
    });
}

double storedReal(double value, double fallback)
{
    if (!std::isfinite(value))
        return fallback;
    // −0 compares equal to 0, so it comes out as the positive one.
    return value == 0 ? 0.0 : value;
}

nlohmann::json storedRealList(const std::vector<double>& values, double fallback)
{
    // Made an array at once, so that an empty vector is stored as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    // A value that is not finite is replaced rather than left out, so the others keep their
    // positions.
    for (const double value : values)
        list.push_back(storedReal(value, fallback));
    return list;
}

} // namespace DocumentFields
