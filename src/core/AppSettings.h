#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the render number goes in the name of an exported render.
enum class NumberingPosition { before, after };
// File format of exported renders.
enum class ExportFormat { aif, wav };
// Sample format of exported renders.
enum class ExportBitDepth { sixteen, twentyFour, thirtyTwoFloat };
// Colouring of the waveform behind the creatures.
enum class WaveformColorMode { white, blue, creatures, inverted };

// Raw values (as stored), cases in picker order, and the Settings window's labels.
std::string_view rawValue(NumberingPosition value);
std::string_view rawValue(ExportFormat value);
std::string_view rawValue(ExportBitDepth value);
std::string_view rawValue(WaveformColorMode value);
QString label(NumberingPosition value);
QString label(ExportFormat value);
QString label(ExportBitDepth value);
QString label(WaveformColorMode value);
inline constexpr std::array allNumberingPositions { NumberingPosition::before, NumberingPosition::after };
inline constexpr std::array allExportFormats { ExportFormat::aif, ExportFormat::wav };
inline constexpr std::array allExportBitDepths { ExportBitDepth::sixteen, ExportBitDepth::twentyFour, ExportBitDepth::thirtyTwoFloat };
inline constexpr std::array allWaveformColorModes { WaveformColorMode::white, WaveformColorMode::blue,
    WaveformColorMode::creatures, WaveformColorMode::inverted };

// Typed reads of the user's preferences. Every call reads the store afresh and
// applies the reader's own default and clamp: a missing key, a value of another
// type or a text naming no case gives the default. Safe on any thread.
namespace AppSettings {

// The range a numeric reader holds its stored value to.
struct Range {
    double lower;
    double upper;
};
inline constexpr Range maxFileSecondsRange { 1, 120 };
inline constexpr Range mainVolumeDBRange { -60.0, 0.0 };
inline constexpr Range trimSilenceSecondsRange { 0.1, 10.0 };
inline constexpr Range maxFeedbackIterationsRange { 1, 100 };
inline constexpr Range maxCreaturesOnScreenRange { 10, 1000 };
inline constexpr Range creatureHabitatBoundaryRange { 0.0, 0.7 };
inline constexpr Range waveformOpacityRange { 0.0, 1.0 };

NumberingPosition numberingPosition();
bool exportSubfolders();
ExportFormat exportFormat();
ExportBitDepth exportBitDepth();
double maxFileSeconds();
double mainVolumeDB();
double trimSilenceSeconds();
int maxFeedbackIterations();
bool normalizeRenders();
bool creatureDepthEffects();
int maxCreaturesOnScreen();
bool marineSnowVisible();
double creatureHabitatBoundary();
double waveformOpacity();
WaveformColorMode waveformColor();
bool autoExport();
bool devTabVisible();
// The code that, typed into the Settings window, flips devTabVisible: the text
// under "devAccessCode", "vextrum" when absent or not a text. Empty turns the
// code off.
QString devAccessCode();
// LFO rates shown in seconds rather than hertz (default false).
bool lfoRateInSeconds();

// Typed reads of any key, for readers elsewhere that apply their own defaults.
// A value converts only when it is exactly of the asked type: 1.5 is not an
// integer, "5" is never a number, 1 is not a Boolean.
std::optional<bool> readBool(std::string_view key);
std::optional<long long> readInteger(std::string_view key);
std::optional<double> readReal(std::string_view key);
std::optional<std::string> readText(std::string_view key);
// The integer rule of readInteger applied to a value already read (for values
// inside stored lists and objects).
std::optional<long long> exactInteger(const nlohmann::json& value);
// The same rule for every element of a list; nothing when `value` is absent,
// not an array, or holds any element that is not an integer.
std::optional<std::vector<long long>> exactIntegers(const nlohmann::json* value);

// The keys the Settings window's "Defaults" action removes, in order.
const std::vector<std::string>& resetKeys();

// Removes every reset key in order, then resets the theme colours through the
// handler installed by the theme (nothing when none is installed). Main thread.
void resetToDefaults();
void setThemeColorsResetHandler(std::function<void()> handler);

} // namespace AppSettings
