/*
 * Converts notes to and from JSON, strictly on the way in: a missing key, a wrong type or a
 * fractional pitch or velocity throws. The range of MIDI values is not checked here.
 */
#include "midi/MIDINote.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A whole number that fits a signed 64-bit integer, taken exactly as stored:
// 60 and 60.0 are accepted, 60.5, "60" and 1e19 are refused rather than cut.
int64_t wholeNumber(const nlohmann::json& object, const char* key)
{
    // at() throws when the key is missing, which makes every key required.
    const nlohmann::json& value = object.at(key);
    // Tested first because is_number_integer() is true for unsigned values too, and reading one
    // above the signed maximum that way would wrap it.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return static_cast<int64_t>(number);
    } else if (value.is_number_integer()) {
        return value.get<int64_t>();
    } else if (value.is_number_float()) {
        const auto number = value.get<double>();
        // -2^63 is exact as a double; 2^63 is the first value beyond the range.
        if (std::isfinite(number) && number == std::trunc(number) && number >= -9223372036854775808.0
            && number < 9223372036854775808.0)
            return static_cast<int64_t>(number);
    }
    throw nlohmann::json::type_error::create(
        302, std::string("\"") + key + "\" must be a whole number, but is " + value.dump(), &value);
}

double number(const nlohmann::json& object, const char* key)
{
    const nlohmann::json& value = object.at(key);
    if (!value.is_number())
        throw nlohmann::json::type_error::create(
            302, std::string("\"") + key + "\" must be a number, but is " + value.type_name(), &value);
    return value.get<double>();
}

} // namespace

void to_json(nlohmann::json& json, const MIDINote& note)
{
    // Each inner list is a pair that begins with a string, so nlohmann::json builds an object and
    // not an array.
    json = nlohmann::json {
        { "start", note.start },
        { "duration", note.duration },
        { "pitch", note.pitch },
        { "velocity", note.velocity },
    };
}

void from_json(const nlohmann::json& json, MIDINote& note)
{
    if (!json.is_object())
        throw nlohmann::json::type_error::create(302, std::string("a note must be an object, but is ") + json.type_name(), &json);
    // Decoded into a local first, so that a throw halfway leaves the caller's note unchanged.
    MIDINote decoded;
    decoded.start = number(json, "start");
    decoded.duration = number(json, "duration");
    decoded.pitch = wholeNumber(json, "pitch");
    decoded.velocity = wholeNumber(json, "velocity");
    note = decoded;
}
