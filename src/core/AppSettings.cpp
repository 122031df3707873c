/*
 * Turns the JSON values of the preference store into typed settings. A named reader passes its key
 * and default, with a range or case list where it has one, to a small helper. The helper calls a
 * typed read, which yields nothing for a missing or mismatched value, and then applies the default
 * or the clamp. The rawValue strings are the stored form of the enums, while label gives the
 * displayed text. Apart from the constant key list, the only state kept here is the theme handler,
 * which resetToDefaults calls last.
 */
#include "core/AppSettings.h"

#include "core/PreferenceStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Compares the stored text with rawValue of each case, so there is no separate parser to keep in
// step: a new case becomes readable once it is in its array and has its own string. The match is
// exact, so "WAV" gives the fallback.
template <typename Enum, size_t N>
Enum enumeratedValue(std::string_view key, const std::array<Enum, N>& cases, Enum fallback)
{
    const std::optional<std::string> text = AppSettings::readText(key);
    if (!text)
        return fallback;
    for (Enum value : cases) {
        if (rawValue(value) == *text)
            return value;
    }
    return fallback;
}

bool booleanValue(std::string_view key, bool fallback)
{
    return AppSettings::readBool(key).value_or(fallback);
}

// A value out of range moves to the nearest bound instead of giving the default: for
// maxFileSeconds a stored 500 reads as 120, while 7.5 is no integer and reads as 15. The fallback
// is not clamped, so it has to lie within the range itself.
long long integerValue(std::string_view key, long long fallback, AppSettings::Range range)
{
    const std::optional<long long> value = AppSettings::readInteger(key);
    return value ? std::clamp(*value, std::llround(range.lower), std::llround(range.upper)) : fallback;
}

// readReal has already turned away NaN and infinities, so the clamp compares ordinary numbers.
double realValue(std::string_view key, double fallback, AppSettings::Range range)
{
    const std::optional<double> value = AppSettings::readReal(key);
    return value ? std::clamp(*value, range.lower, range.upper) : fallback;
}

// A function-local static is built on first use, so a handler can be installed even during another
// file's static initialization.
std::function<void()>& themeColorsResetHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

std::string_view rawValue(NumberingPosition value)
{
    return value == NumberingPosition::after ? "after" : "before";
}

std::string_view rawValue(ExportFormat value)
{
    return value == ExportFormat::wav ? "wav" : "aif";
}

std::string_view rawValue(ExportBitDepth value)
{
    switch (value) {
    case ExportBitDepth::sixteen: return "sixteen";
    case ExportBitDepth::twentyFour: return "twentyFour";
    case ExportBitDepth::thirtyTwoFloat: return "thirtyTwoFloat";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, which lets
    // a compiler warn when a new case lacks its string.
    return "sixteen";
}

std::string_view rawValue(WaveformColorMode value)
{
    switch (value) {
    case WaveformColorMode::white: return "white";
    case WaveformColorMode::blue: return "blue";
    case WaveformColorMode::creatures: return "creatures";
    case WaveformColorMode::inverted: return "inverted";
    }
    return "white";
}

QString label(NumberingPosition value)
{
    return value == NumberingPosition::after ? QStringLiteral("After Name") : QStringLiteral("Before Name");
}

// Built from the stored string, so changing that string also changes the label: "aif" shows as
// ".aif". The size is passed because a string_view need not end in a null character.
QString label(ExportFormat value)
{
    return QLatin1Char('.') + QString::fromLatin1(rawValue(value).data(), static_cast<qsizetype>(rawValue(value).size()));
}

QString label(ExportBitDepth value)
{
    switch (value) {
    case ExportBitDepth::sixteen: return QStringLiteral("16-bit");
    case ExportBitDepth::twentyFour: return QStringLiteral("24-bit");
    case ExportBitDepth::thirtyTwoFloat: return QStringLiteral("32-bit float");
    }
    return {};
}

QString label(WaveformColorMode value)
{
    switch (value) {
    case WaveformColorMode::white: return QStringLiteral("White");
    case WaveformColorMode::blue: return QStringLiteral("Blue");
    case WaveformColorMode::creatures: return QStringLiteral("Creatures");
    case WaveformColorMode::inverted: return QStringLiteral("Inverted");
    }
    return {};
}

namespace AppSettings {

std::optional<bool> readBool(std::string_view key)
{
    const std::optional<nlohmann::json> value = PreferenceStore::shared().value(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<long long> readInteger(std::string_view key)
{
    const std::optional<nlohmann::json> value = PreferenceStore::shared().value(key);
    if (!value)
        return std::nullopt;
    return exactInteger(*value);
}

std::optional<long long> exactInteger(const nlohmann::json& value)
{
    // is_number_integer is also true for unsigned values. They are held back for the range check
    // below, since a direct conversion of 2^63 would come out negative.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<long long>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<unsigned long long>();
        if (unsignedValue > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(unsignedValue);
    }
    if (value.is_number_float()) {
        // A whole number stored as a real converts exactly; anything else does not.
        const double real = value.get<double>();
        constexpr double limit = 9223372036854775808.0; // 2^63
        // The largest long long, 2^63 − 1, has no exact double, so the upper test is strict
        // against 2^63, while −2^63 itself fits. The range is tested before the cast because
        // converting a real outside it is undefined. 12.0 gives 12; 12.5 fails the trunc test.
        if (std::isfinite(real) && std::trunc(real) == real && real >= -limit && real < limit)
            return static_cast<long long>(real);
    }
    return std::nullopt;
}

std::optional<std::vector<long long>> exactIntegers(const nlohmann::json* value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<long long> numbers;
    numbers.reserve(value->size());
    for (const nlohmann::json& element : *value) {
        const std::optional<long long> number = exactInteger(element);
        // One bad element rejects the whole list instead of being skipped, which would shift the
        // later positions. An empty array still gives an empty list, distinct from nothing.
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

std::optional<double> readReal(std::string_view key)
{
    const std::optional<nlohmann::json> value = PreferenceStore::shared().value(key);
    // is_number accepts integers too, so a stored 1 reads as 1.0.
    if (!value || !value->is_number())
        return std::nullopt;
    const double real = value->get<double>();
    return std::isfinite(real) ? std::optional<double>(real) : std::nullopt;
}

std::optional<std::string> readText(std::string_view key)
{
    const std::optional<nlohmann::json> value = PreferenceStore::shared().value(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

NumberingPosition numberingPosition()
{
    return enumeratedValue("numberingPosition", allNumberingPositions, NumberingPosition::before);
}

bool exportSubfolders() { return booleanValue("exportSubfolders", true); }

ExportFormat exportFormat() { return enumeratedValue("exportFormat", allExportFormats, ExportFormat::aif); }

ExportBitDepth exportBitDepth()
{
    return enumeratedValue("exportBitDepth", allExportBitDepths, ExportBitDepth::sixteen);
}

double maxFileSeconds() { return static_cast<double>(integerValue("maxFileSeconds", 15, maxFileSecondsRange)); }

double mainVolumeDB() { return realValue("mainVolumeDB", 0.0, mainVolumeDBRange); }

double trimSilenceSeconds() { return realValue("trimSilenceSeconds", 0.3, trimSilenceSecondsRange); }

// The clamp to 1 to 100 comes before the narrowing to int, so a huge stored number cannot overflow
// it.
int maxFeedbackIterations() { return static_cast<int>(integerValue("maxFeedbackIterations", 10, maxFeedbackIterationsRange)); }

bool normalizeRenders() { return booleanValue("normalizeRenders", true); }

bool creatureDepthEffects() { return booleanValue("creatureDepthEffects", true); }

int maxCreaturesOnScreen() { return static_cast<int>(integerValue("maxCreaturesOnScreen", 160, maxCreaturesOnScreenRange)); }

bool marineSnowVisible() { return booleanValue("marineSnowVisible", true); }

double creatureHabitatBoundary() { return realValue("creatureHabitatBoundary", 0.1, creatureHabitatBoundaryRange); }

double waveformOpacity() { return realValue("waveformOpacity", 0.75, waveformOpacityRange); }

WaveformColorMode waveformColor()
{
    return enumeratedValue("waveformColor", allWaveformColorModes, WaveformColorMode::white);
}

bool autoExport() { return booleanValue("autoExport", false); }

bool devTabVisible() { return booleanValue("devTabVisible", false); }

QString devAccessCode()
{
    const std::optional<std::string> code = readText("devAccessCode");
    return code ? QString::fromStdString(*code) : QStringLiteral("vextrum");
}

bool lfoRateInSeconds() { return booleanValue("lfoRateInSeconds", false); }

// A hand-kept list, so a new setting survives a reset until its key is added. mainVolumeDB,
// devTabVisible and devAccessCode have readers above but are not listed, so a reset leaves them as
// they are.
const std::vector<std::string>& resetKeys()
{
    static const std::vector<std::string> keys {
        "normalizeRenders", "exportFormat", "exportBitDepth", "autoExport", "outputDeviceUID", "outputDeviceName",
        "exportSubfolders", "numberingPosition", "maxFileSeconds", "maxFeedbackIterations", "trimSilenceSeconds",
        "auOutOfProcess", "waveformColor", "waveformOpacity", "guiColorPreset", "guiColors",
        "creatureHabitatBoundary", "maxCreaturesOnScreen", "usesDefaultBlue", "devFontFamily", "seaBackground",
        "creatureDepthEffects", "lfoRateInSeconds", "skipRemovePluginWarning", "exportWithSourceName",
        "lastPresetExportFolder", "marineSnowVisible", "chosenRenderColor",
    };
    return keys;
}

// Removes the keys instead of writing defaults, so each default stays in its reader alone and
// applies at the next read.
void resetToDefaults()
{
    PreferenceStore& store = PreferenceStore::shared();
    for (const std::string& key : resetKeys())
        store.remove(key);
    // Runs after the removals, so a handler that reads the store no longer finds the old values of
    // the listed keys.
    if (themeColorsResetHandler())
        themeColorsResetHandler()();
}

// Replaces any earlier handler; an empty function switches the call off.
void setThemeColorsResetHandler(std::function<void()> handler)
{
    themeColorsResetHandler() = std::move(handler);
}

} // namespace AppSettings
