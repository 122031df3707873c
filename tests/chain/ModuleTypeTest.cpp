/*
 * Pins down the fixed facts about the module types: their stored names, their order, their display
 * names and the tables of parameters that belong to them. One test compares these with a list
 * written out by hand, and another walks through every table and holds each row to a common set of
 * rules, so a new module is covered as soon as it is listed in allModuleTypes. The remaining tests
 * deal with copies of the tables, the EQ bands, the equality of rows and the names of plugin
 * formats.
 */
#include "chain/ModuleType.h"
#include "chain/ModuleBackend.h"
#include "chain/PluginDescriptor.h"
#include "chain/modules/EQModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(ModuleType, RawValuesDisplayNamesAndOrder)
{
    struct Case {
        ModuleType type;
        const char* rawValue;
        const char* displayName;
        // The number of rows in the module's parameter table, hidden ones included.
        size_t rows;
    };
    // The order of this list is part of the test: it must match both allModuleTypes and the
    // numbers of the enum, so delay is 1 and granular is 11. The 32 rows of the EQ are eight bands
    // of four.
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
    // The sizes must agree before the loop uses one index for both lists.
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
    // The lookup takes only the exact stored text: another case, a trailing space or a prefix
    // gives no type.
    for (const char* text : { "EQ", "Chorus", "", "chorus ", "DELAY", "mod:delay" })
        EXPECT_FALSE(moduleTypeFromRawValue(text).has_value()) << text;
}

// The contract every table keeps, so a new or edited row cannot slip past it.
TEST(ModuleType, EveryTableKeepsTheRowContract)
{
    for (ModuleType type : allModuleTypes()) {
        const std::vector<ParameterDefinition> table = parameterDefinitions(type);
        std::set<std::string> names;
        for (const ParameterDefinition& row : table) {
            SCOPED_TRACE(std::string(rawValue(type)) + " " + row.name);
            // insert reports false for a name already in the set. Values are kept by name, so two
            // rows sharing one could not be told apart.
            EXPECT_TRUE(names.insert(row.name).second) << "names are unique within a table";
            EXPECT_EQ(row.id, row.name);
            EXPECT_LT(row.range.lowerBound, row.range.upperBound);
            EXPECT_GE(row.defaultValue, row.range.lowerBound);
            EXPECT_LE(row.defaultValue, row.range.upperBound);
            EXPECT_EQ(row.constrain(row.defaultValue), row.defaultValue) << "the default lies on the step";
            // A logarithmic scale has no place for zero or negative values.
            if (row.isLogarithmic) {
                EXPECT_GT(row.range.lowerBound, 0);
            }
            // The value of such a row is an index into its choices, so three choices need a range
            // of 0 to 2 in steps of 1. An index has no unit, and sweeping it would jump between
            // unrelated settings.
            if (row.choices) {
                EXPECT_EQ(row.step, 1.0);
                EXPECT_EQ(row.range.lowerBound, 0);
                EXPECT_EQ(row.range.upperBound, static_cast<double>(row.choices->size()) - 1);
                EXPECT_TRUE(row.unit.empty());
                EXPECT_FALSE(row.isModulatable);
            }
            if (row.isHidden) {
                EXPECT_FALSE(row.isTrackedByDefault);
                EXPECT_FALSE(row.isModulatable);
            }
            // The step is optional and is read only when there is one. A range of 0 to 1 with a
            // step of 0.3 would break the rule below: counted from the bottom, its steps reach 0.9
            // and then pass the top.
            if (row.step) {
                EXPECT_GT(*row.step, 0);
                EXPECT_EQ(row.constrain(row.range.upperBound), row.range.upperBound) << "the top lies on the step";
            }
            // Exactly: a knob reset to its default shows the default's own text
            // (a Cutoff of 1000 reads "1.0 kHz", 999.9999999999999 would not).
            EXPECT_EQ(row.denormalize(row.normalize(row.defaultValue)), row.defaultValue)
                << "the default is where its own position leads";
            if (!row.unit.empty()) {
                // The same row without its unit serves as the comparison: if both texts are equal,
                // the display has ignored the unit.
                ParameterDefinition unitless = row;
                unitless.unit.clear();
                EXPECT_NE(displayText(row, row.defaultValue), displayText(unitless, row.defaultValue))
                    << "the display knows the unit " << row.unit;
            }
            if (row.unit == "Hz" || row.unit == "s" || row.unit == "ms" || row.unit == "/s" || row.unit == "x") {
                EXPECT_GE(row.range.lowerBound, 0) << "no negative times, rates or frequencies";
            }
        }
    }
    // Hidden rows keep their position: it is their parameter identifier.
    const auto granular = parameterDefinitions(ModuleType::granular);
    // Inserting, removing or moving a row ahead of these would shift their identifiers, and
    // settings stored under the old numbers would reach the wrong parameter.
    EXPECT_EQ(granular[12].name, "Envelope");
    EXPECT_EQ(granular[17].name, "Custom Notes");
}

TEST(ModuleType, TablesAreBuiltAfreshOnEachRequest)
{
    auto first = parameterDefinitions(ModuleType::delay);
    // The change is made to the caller's own copy; a table shared between calls would show 99 in
    // the next request.
    first[0].defaultValue = 99;
    EXPECT_EQ(parameterDefinitions(ModuleType::delay)[0].defaultValue, 0.3);
}

TEST(ModuleType, EqBandRoutineRefusesIndicesOutsideEightBands)
{
    // Bands count from 0, so 7 is the last, and 8 and -1 give an empty table. The second argument
    // becomes the default of the band's first row.
    EXPECT_EQ(eqBandParameterDefinitions(7, 12000).size(), 4u);
    EXPECT_EQ(eqBandParameterDefinitions(1, 777)[0].defaultValue, 777);
    EXPECT_TRUE(eqBandParameterDefinitions(8, 1000).empty());
    EXPECT_TRUE(eqBandParameterDefinitions(-1, 1000).empty());
}

TEST(ParameterDefinition, EqualityAndHashCoverEveryField)
{
    // The row must have a list of choices, because one of the changes below writes to the last of
    // them.
    const ParameterDefinition base = parameterDefinitions(ModuleType::phaser)[4];
    const std::hash<ParameterDefinition> hash;
    EXPECT_EQ(base, parameterDefinitions(ModuleType::phaser)[4]);
    // Equal rows must have equal hashes, or a hashed container would fail to find them.
    EXPECT_EQ(hash(base), hash(parameterDefinitions(ModuleType::phaser)[4]));

    // Each entry changes one field to a value the row does not have yet. A change that left the
    // row as it was would fail just like a field missing from the comparison.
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
        // Every change starts from a fresh copy, so a difference can come only from the one field.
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
    // Format names must match in case and in full, so neither "vst3" nor "VST" is taken for
    // "VST3".
    for (const char* text : { "au", "VST", "vst3", "mod", "" })
        EXPECT_FALSE(formatFromRawValue(text).has_value()) << text;
    EXPECT_EQ(kindName(PluginDescriptor::Kind::effect), "effect");
    EXPECT_EQ(kindName(PluginDescriptor::Kind::instrument), "instrument");
}

} // namespace
