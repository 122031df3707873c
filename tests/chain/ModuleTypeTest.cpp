#include "chain/ModuleType.h"
#include "chain/PluginDescriptor.h"
#include "chain/modules/EQModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// One expected row: flags as letters L (logarithmic), M (modulatable), T (tracked
// by default), H (hidden).
struct Row {
    std::string name;
    std::string unit;
    double lower, upper, defaultValue;
    std::optional<double> step;
    std::string flags;
    std::vector<std::string> choices = {};
    std::optional<int> decimals = std::nullopt;
};

constexpr std::nullopt_t none = std::nullopt;

std::vector<Row> expectedRows(ModuleType type)
{
    switch (type) {
    case ModuleType::chorus:
        return { { "Rate", "Hz", 0.05, 10, 1, none, "MT" }, { "Amount", "%", 0, 1, 0.5, none, "MT" },
            { "Feedback", "%", 0, 1, 0.2, none, "MT" }, { "Dry/Wet", "%", 0, 1, 0.5, none, "MT" } };
    case ModuleType::delay:
        return { { "Time", "s", 0.01, 2, 0.3, none, "MT" }, { "Feedback", "%", 0, 1, 0.3, none, "MT" },
            { "Dry/Wet", "%", 0, 1, 0.5, none, "MT" } };
    case ModuleType::filter:
        return { { "Cutoff", "Hz", 20, 20000, 1000, none, "LMT" }, { "Resonance", "%", 0, 1, 0.3, none, "MT" },
            { "Mode", "%", 0, 1, 0, none, "MT" }, { "Drive", "%", 0, 1, 0, none, "MT" },
            { "Slope", "", 0, 1, 0, 1.0, "T", { "12 dB", "24 dB" } }, { "Dry/Wet", "%", 0, 1, 1, none, "MT" } };
    case ModuleType::phaser:
        return { { "Rate", "Hz", 0.02, 10, 0.4, none, "LMT" }, { "Depth", "%", 0, 1, 0.6, none, "MT" },
            { "Frequency", "Hz", 100, 8000, 800, none, "LMT" }, { "Feedback", "%", -0.95, 0.95, 0.4, none, "MT" },
            { "Stages", "", 0, 4, 2, 1.0, "T", { "2", "4", "6", "8", "12" } },
            { "Dry/Wet", "%", 0, 1, 0.5, none, "MT" } };
    case ModuleType::flanger:
        return { { "Rate", "Hz", 0.02, 10, 0.3, none, "LMT" }, { "Depth", "%", 0, 1, 0.7, none, "MT" },
            { "Delay", "ms", 0.2, 10, 2, none, "MT" }, { "Feedback", "%", -0.95, 0.95, 0.5, none, "MT" },
            { "Dry/Wet", "%", 0, 1, 0.5, none, "MT" } };
    case ModuleType::eq: {
        const double frequencies[] = { 100, 500, 2000, 8000, 250, 1000, 4000, 12000 };
        const double types[] = { 2, 1, 1, 3, 0, 0, 0, 0 };
        const std::vector<std::string> bandTypes { "Off", "Bell", "Low Shelf", "High Shelf", "Notch", "Low Cut",
            "Low Cut 4x", "High Cut", "High Cut 4x" };
        std::vector<Row> rows;
        for (int band = 0; band < 8; ++band) {
            const std::string n = std::to_string(band + 1);
            rows.push_back({ n + " Freq", "Hz", 20, 20000, frequencies[band], none, "LMT" });
            rows.push_back({ n + " Gain", "dB", -24, 24, 0, none, "MT" });
            rows.push_back({ n + " Q", "", 0.1, 18, 0.71, none, "LMT" });
            rows.push_back({ n + " Type", "", 0, 8, types[band], 1.0, "T", bandTypes });
        }
        return rows;
    }
    case ModuleType::reverse:
        return {};
    case ModuleType::pitch:
        return { { "Octave", "oct", -4, 4, 0, 1.0, "MT" }, { "Pitch", "st", -12, 12, 0, 1.0, "MT" },
            { "Fine Tune", "ct", -100, 100, 0, 1.0, "MT" }, { "Coarse", "st", -64, 64, 0, none, "M", {}, 2 } };
    case ModuleType::amplitude:
        return { { "Gain", "dB", -48, 24, 0, none, "MT" } };
    case ModuleType::reverb:
        return { { "Pre-delay", "ms", 0, 200, 20, none, "MT" }, { "Size", "%", 0, 1, 0.6, none, "T" },
            { "Decay", "s", 0.2, 12, 2.5, none, "MT" }, { "Damping", "%", 0, 1, 0.5, none, "MT" },
            { "Width", "%", 0, 1, 1, none, "MT" }, { "Dry/Wet", "%", 0, 1, 0.3, none, "MT" } };
    case ModuleType::stretch:
        return { { "Mode", "", 0, 3, 0, 1.0, "T", { "Spectral", "Vocoder", "Granular", "Beats" } },
            { "Stretch", "x", 0.1, 1000, 4, none, "LMT" }, { "Window", "ms", 10, 3000, 100, none, "LT" },
            { "Smear", "%", 0, 1, 0.5, none, "MT" }, { "Stereo Width", "%", 0, 1, 0.7, none, "MT" } };
    case ModuleType::granular:
        return {
            { "Position", "%", 0, 1, 0.5, none, "MT" },
            { "Pos Random", "%", 0, 1, 0.1, none, "MT" },
            { "Scan", "%", -2, 2, 0, none, "MT" },
            { "Grains", "/s", 1, 200, 20, none, "LMT" },
            { "Grains Random", "%", 0, 1, 0.2, none, "MT" },
            { "Length", "ms", 5, 1000, 100, none, "LMT" },
            { "Length Random", "%", 0, 1, 0.2, none, "MT" },
            { "Tune", "st", -24, 24, 0, none, "MT", {}, 2 },
            { "Tune Random", "~st", 0, 1, 0.15, none, "MT" },
            { "Quantize", "", 0, 2, 0, 1.0, "T", { "Off", "Scale", "Custom" } },
            { "Scale", "", 0, 5, 1, 1.0, "T",
                { "Chromatic", "Major", "Minor", "Pentatonic", "Octaves + Fifths", "Octaves" } },
            { "Direction", "", 0, 2, 2, 1.0, "T", { "Forward", "Reverse", "Random" } },
            { "Envelope", "", 0, 6, 5, 1.0, "T",
                { "Sine\u00b2", "Half Sine", "Trapezoid", "Triangle", "Rounded Rect", "Ramp Down", "Ramp Up" } },
            { "Width", "%", 0, 1, 0.6, none, "MT" },
            { "Level", "dB", -24, 12, 0, none, "MT" },
            { "Level Random", "%", 0, 1, 0.2, none, "MT" },
            { "Duration", "s", 1, 15, 4, none, "T" },
            { "Custom Notes", "", 0, 4095, 2741, 1.0, "H" },
            { "Fade In", "s", 0, 15, 0, none, "" },
            { "Fade Out", "s", 0, 15, 0, none, "" },
        };
    }
    return {};
}

bool hasFlag(const Row& row, char flag)
{
    return row.flags.find(flag) != std::string::npos;
}

TEST(ModuleType, RawValuesDisplayNamesAndOrder)
{
    struct Case {
        ModuleType type;
        const char* rawValue;
        const char* displayName;
        size_t rows;
    };
    const Case cases[] = {
        { ModuleType::chorus, "chorus", "Chorus", 4 },
        { ModuleType::delay, "delay", "Delay", 3 },
        { ModuleType::filter, "filter", "Filter", 6 },
        { ModuleType::phaser, "phaser", "Phaser", 6 },
        { ModuleType::flanger, "flanger", "Flanger", 5 },
        { ModuleType::eq, "eq", "EQ", 32 },
        { ModuleType::reverse, "reverse", "Reverse", 0 },
        { ModuleType::pitch, "pitch", "Pitch", 4 },
        { ModuleType::amplitude, "amplitude", "Amplitude", 1 },
        { ModuleType::reverb, "reverb", "Reverb", 6 },
        { ModuleType::stretch, "stretch", "Stretch", 5 },
        { ModuleType::granular, "granular", "Granular", 20 },
    };
    ASSERT_EQ(allModuleTypes().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allModuleTypes()[i], c.type) << c.rawValue;
        EXPECT_EQ(static_cast<size_t>(c.type), i) << c.rawValue;
        EXPECT_EQ(rawValue(c.type), c.rawValue);
        EXPECT_EQ(displayName(c.type), c.displayName);
        EXPECT_EQ(moduleTypeFromRawValue(c.rawValue), c.type);
        EXPECT_EQ(parameterDefinitions(c.type).size(), c.rows) << c.rawValue;
    }
    for (const char* text : { "EQ", "Chorus", "", "chorus ", "DELAY", "mod:delay" })
        EXPECT_FALSE(moduleTypeFromRawValue(text).has_value()) << text;
}

TEST(ModuleType, TablesMatchRowByRow)
{
    for (ModuleType type : allModuleTypes()) {
        const std::vector<ParameterDefinition> table = parameterDefinitions(type);
        const std::vector<Row> expected = expectedRows(type);
        ASSERT_EQ(table.size(), expected.size()) << rawValue(type);
        for (size_t i = 0; i < table.size(); ++i) {
            const ParameterDefinition& row = table[i];
            const Row& want = expected[i];
            SCOPED_TRACE(std::string(rawValue(type)) + " row " + std::to_string(i) + " " + want.name);
            EXPECT_EQ(row.id, want.name);
            EXPECT_EQ(row.name, want.name);
            EXPECT_EQ(row.unit, want.unit);
            EXPECT_EQ(row.range.lowerBound, want.lower);
            EXPECT_EQ(row.range.upperBound, want.upper);
            EXPECT_EQ(row.defaultValue, want.defaultValue);
            EXPECT_EQ(row.step, want.step);
            EXPECT_EQ(row.isLogarithmic, hasFlag(want, 'L'));
            EXPECT_EQ(row.isModulatable, hasFlag(want, 'M'));
            EXPECT_EQ(row.isTrackedByDefault, hasFlag(want, 'T'));
            EXPECT_EQ(row.isHidden, hasFlag(want, 'H'));
            EXPECT_EQ(row.choices.has_value(), !want.choices.empty());
            if (row.choices) {
                EXPECT_EQ(*row.choices, want.choices);
            }
            EXPECT_EQ(row.decimals, want.decimals);
        }
    }
}

// The contract every table keeps, so a new or edited row cannot slip past it.
TEST(ModuleType, EveryTableKeepsTheRowContract)
{
    for (ModuleType type : allModuleTypes()) {
        const std::vector<ParameterDefinition> table = parameterDefinitions(type);
        std::set<std::string> names;
        for (const ParameterDefinition& row : table) {
            SCOPED_TRACE(std::string(rawValue(type)) + " " + row.name);
            EXPECT_TRUE(names.insert(row.name).second) << "names are unique within a table";
            EXPECT_EQ(row.id, row.name);
            EXPECT_LT(row.range.lowerBound, row.range.upperBound);
            EXPECT_GE(row.defaultValue, row.range.lowerBound);
            EXPECT_LE(row.defaultValue, row.range.upperBound);
            EXPECT_EQ(row.constrain(row.defaultValue), row.defaultValue) << "the default lies on the step";
            if (row.isLogarithmic) {
                EXPECT_GT(row.range.lowerBound, 0);
            }
            if (row.choices) {
                EXPECT_EQ(row.step, 1.0);
                EXPECT_EQ(row.range.lowerBound, 0);
                EXPECT_EQ(row.range.upperBound, static_cast<double>(row.choices->size()) - 1);
                EXPECT_TRUE(row.unit.empty());
                EXPECT_FALSE(row.isModulatable);
            }
            if (row.isHidden) {
                EXPECT_FALSE(row.isTrackedByDefault);
            }
        }
    }
    // Hidden rows keep their position: it is their parameter identifier.
    const auto granular = parameterDefinitions(ModuleType::granular);
    EXPECT_EQ(granular[12].name, "Envelope");
    EXPECT_EQ(granular[17].name, "Custom Notes");
}

TEST(ModuleType, TablesAreBuiltAfreshOnEachRequest)
{
    auto first = parameterDefinitions(ModuleType::delay);
    first[0].defaultValue = 99;
    EXPECT_EQ(parameterDefinitions(ModuleType::delay)[0].defaultValue, 0.3);
}

TEST(ModuleType, EqBandRoutineRefusesIndicesOutsideEightBands)
{
    EXPECT_EQ(eqBandParameterDefinitions(7, 12000).size(), 4u);
    EXPECT_EQ(eqBandParameterDefinitions(1, 777)[0].defaultValue, 777);
    EXPECT_TRUE(eqBandParameterDefinitions(8, 1000).empty());
    EXPECT_TRUE(eqBandParameterDefinitions(-1, 1000).empty());
}

TEST(ParameterDefinition, EqualityAndHashCoverEveryField)
{
    const ParameterDefinition base = parameterDefinitions(ModuleType::phaser)[4];
    const std::hash<ParameterDefinition> hash;
    EXPECT_EQ(base, parameterDefinitions(ModuleType::phaser)[4]);
    EXPECT_EQ(hash(base), hash(parameterDefinitions(ModuleType::phaser)[4]));

    const std::vector<std::function<void(ParameterDefinition&)>> changes {
        [](ParameterDefinition& d) { d.id = "x"; },
        [](ParameterDefinition& d) { d.name = "x"; },
        [](ParameterDefinition& d) { d.unit = "Hz"; },
        [](ParameterDefinition& d) { d.range.lowerBound = -1; },
        [](ParameterDefinition& d) { d.range.upperBound = 5; },
        [](ParameterDefinition& d) { d.defaultValue = 1; },
        [](ParameterDefinition& d) { d.step.reset(); },
        [](ParameterDefinition& d) { d.step = 2.0; },
        [](ParameterDefinition& d) { d.isLogarithmic = true; },
        [](ParameterDefinition& d) { d.choices.reset(); },
        [](ParameterDefinition& d) { d.choices->back() = "16"; },
        [](ParameterDefinition& d) { d.isModulatable = true; },
        [](ParameterDefinition& d) { d.decimals = 0; },
        [](ParameterDefinition& d) { d.isTrackedByDefault = false; },
        [](ParameterDefinition& d) { d.isHidden = true; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        ParameterDefinition changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

TEST(PluginDescriptor, FormatRawValuesAreExact)
{
    using Format = PluginDescriptor::Format;
    for (auto [format, text] : { std::pair { Format::au, "AU" }, { Format::vst3, "VST3" }, { Format::module, "MOD" } }) {
        EXPECT_EQ(rawValue(format), text);
        EXPECT_EQ(formatFromRawValue(text), format);
    }
    for (const char* text : { "au", "VST", "vst3", "mod", "" })
        EXPECT_FALSE(formatFromRawValue(text).has_value()) << text;
    EXPECT_EQ(kindName(PluginDescriptor::Kind::effect), "effect");
    EXPECT_EQ(kindName(PluginDescriptor::Kind::instrument), "instrument");
}

} // namespace
