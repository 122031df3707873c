#include "ModuleSignals.h"

#include "chain/LFOShape.h"
#include "chain/ModuleAutomation.h"
#include "chain/ModuleProcessor.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

using namespace ModuleSignals;

namespace {

// Every module with its own signal processing, and the largest peak its output may
// reach from noise peaking at 1 with any of its settings: resonance, feedback and
// boost have a finite gain.
struct ModuleRow {
    ModuleType type;
    double peakLimit;
};

const ModuleRow modules[] = {
    // Feedback up to 0.9: at most ten times.
    { ModuleType::chorus, 20 },
    // Feedback up to 0.95: at most twenty times.
    { ModuleType::delay, 40 },
    // Two stages at the top resonance: up to 25 × 25 at the corner.
    { ModuleType::filter, 1000 },
    // Feedback up to 0.95 around the all-pass chain: at most twenty times.
    { ModuleType::phaser, 40 },
    { ModuleType::flanger, 40 },
    // Everything at its top stacks eight eighth-order cuts at 20 kHz whose last
    // sections have a Q of 65: about 65⁸ at their common peak.
    { ModuleType::eq, 1e10 },
    { ModuleType::reverse, 1 },
    // The cubic overshoots by a quarter at most.
    { ModuleType::pitch, 1.25 },
    { ModuleType::amplitude, 15.9 },
    // Combs with feedback up to 0.985, summed and scaled by 0.05.
    { ModuleType::reverb, 100 },
};

// One way of setting a module: its defaults, every row at its lowest or highest
// value, or the defaults with every modulatable row swept across its whole range.
enum class Setting { defaults, lowest, highest, swept };

const char* name(Setting setting)
{
    switch (setting) {
    case Setting::defaults:
        return "defaults";
    case Setting::lowest:
        return "lowest";
    case Setting::highest:
        return "highest";
    case Setting::swept:
        return "swept";
    }
    return "";
}

ParameterValues valuesFor(ModuleType type, Setting setting)
{
    ParameterValues values;
    for (const ParameterDefinition& row : parameterDefinitions(type)) {
        if (setting == Setting::lowest)
            values[row.name] = row.range.lowerBound;
        else if (setting == Setting::highest)
            values[row.name] = row.range.upperBound;
    }
    return values;
}

std::optional<ModuleAutomation> automationFor(ModuleType type, Setting setting)
{
    if (setting != Setting::swept)
        return std::nullopt;
    LFOCurve sine;
    const LFOShapePreset shape = preset(LFOShape::sine);
    sine.points = shape.points;
    sine.bends = shape.bends;
    sine.rateMode = LFORateMode::hz;
    sine.hz = 7;
    ModulationSetup setup;
    const std::vector<ParameterDefinition> definitions = parameterDefinitions(type);
    for (size_t row = 0; row < definitions.size(); ++row) {
        if (definitions[row].isModulatable)
            setup.items.push_back({ row, sine, 1, true });
    }
    return ModuleAutomation { setup, definitions };
}

TEST(ModuleStability, NoiseStaysFiniteAndBoundedThroughEveryModule)
{
    // The pitch module may lengthen a sound up to the longest one a render keeps.
    ScopedPreferenceStore preferences;
    preferences.store().setValue("maxFileSeconds", 2);
    constexpr int64_t blockFrames = 64;
    constexpr int64_t blocks = 1000;
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 }) {
        const auto input = noise(2, blockFrames * blocks, sampleRate, 1.0f, static_cast<uint64_t>(sampleRate));
        for (const ModuleRow& module : modules) {
            for (Setting setting : { Setting::defaults, Setting::lowest, Setting::highest, Setting::swept }) {
                SCOPED_TRACE(std::string(rawValue(module.type)) + ", " + name(setting) + ", "
                    + std::to_string(static_cast<int>(sampleRate)) + " Hz");
                const auto output = renderModule(input, valuesFor(module.type, setting),
                    automationFor(module.type, setting), module.type);
                ASSERT_TRUE(output);
                EXPECT_EQ(output->channelCount(), 2);
                EXPECT_EQ(output->sampleRate(), sampleRate);
                EXPECT_GT(output->frameLength(), 0);
                bool finite = true;
                for (int c = 0; c < output->channelCount() && finite; ++c) {
                    for (int64_t j = 0; j < output->frameLength() && finite; ++j)
                        finite = std::isfinite(output->channel(c)[j]);
                }
                EXPECT_TRUE(finite);
                const double outputPeak = peak(*output);
                EXPECT_LE(outputPeak, module.peakLimit);
                // A stable recursion settles under steady noise; an unstable one keeps
                // growing. (The pitch module stretches a few input frames over its
                // output, so its stretches of output are not alike.)
                if (output->frameLength() == input->frameLength()) {
                    const int64_t quarter = output->frameLength() / 4;
                    const auto quarterPeak = [&](int64_t first) {
                        double result = 0;
                        for (int c = 0; c < 2; ++c) {
                            for (int64_t j = first; j < first + quarter; ++j)
                                result = std::max(result, static_cast<double>(std::abs(output->channel(c)[j])));
                        }
                        return result;
                    };
                    const double settled = quarterPeak(quarter), last = quarterPeak(3 * quarter);
                    EXPECT_LE(last, 2 * settled);
                }
            }
        }
    }
}

} // namespace
