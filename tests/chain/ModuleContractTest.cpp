#include "support/ScriptedRandomSource.h"
#include "support/TestSignals.h"

#include "chain/LFOShape.h"
#include "chain/ModuleAutomation.h"
#include "chain/ModuleProcessor.h"
#include "chain/modules/ProcessorSupport.h"
#include "core/PreferenceStore.h"
#include "core/RenderContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What every built-in module keeps, checked over every type there is: a new module
// joins these tests by being in allModuleTypes(). Each module renders through the
// dispatch, as a slot renders it.

using namespace TestSignals;

namespace {

constexpr double sampleRates[] = { 44100, 48000, 96000 };

// The largest peak a module's output may reach from noise peaking at 1 with any of
// its settings: resonance, feedback and boost have a finite gain.
double peakLimit(ModuleType type)
{
    switch (type) {
    case ModuleType::chorus:
        return 20; // Feedback up to 0.9: at most ten times.
    case ModuleType::delay:
        return 40; // Feedback up to 0.95: at most twenty times.
    case ModuleType::filter:
        return 1000; // Two stages at the top resonance: up to 25 × 25 at the corner.
    case ModuleType::phaser:
    case ModuleType::flanger:
        return 40; // Feedback up to 0.95 around the all-pass chain or delay: at most twenty times.
    case ModuleType::eq:
        // Everything at its top stacks eight eighth-order cuts at 20 kHz whose last
        // sections have a Q of 65: about 65⁸ at their common peak.
        return 1e10;
    case ModuleType::reverse:
        return 1;
    case ModuleType::pitch:
        return 1.25; // The cubic overshoots by a quarter at most.
    case ModuleType::amplitude:
        return 15.9; // +24 dB.
    case ModuleType::reverb:
        return 100; // Combs with feedback up to 0.985, summed and scaled by 0.05.
    case ModuleType::stretch:
        return 8; // Overlapping frames with randomised phases add up.
    case ModuleType::granular:
        return 0.98 + 1e-6; // The mix holds the peak at 0.98 (in single precision).
    }
    return 0;
}

// Whether the module's sound is exactly as long as its input; the others set their
// own length, up to the longest sound a render keeps.
bool keepsLength(ModuleType type)
{
    return type != ModuleType::pitch && type != ModuleType::stretch && type != ModuleType::granular;
}

bool hasDryWet(ModuleType type)
{
    const auto table = parameterDefinitions(type);
    return std::any_of(
        table.begin(), table.end(), [](const ParameterDefinition& row) { return row.name == "Dry/Wet"; });
}

std::vector<ModuleType> typesWithDryWet()
{
    std::vector<ModuleType> types;
    std::copy_if(allModuleTypes().begin(), allModuleTypes().end(), std::back_inserter(types), hasDryWet);
    return types;
}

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

// A 7 Hz sine at full amount on the rows `swept` picks.
ModuleAutomation sweeping(ModuleType type, const std::function<bool(const ParameterDefinition&)>& swept)
{
    LFOCurve sine;
    const LFOShapePreset shape = preset(LFOShape::sine);
    sine.points = shape.points;
    sine.bends = shape.bends;
    sine.rateMode = LFORateMode::hz;
    sine.hz = 7;
    ModulationSetup setup;
    const std::vector<ParameterDefinition> definitions = parameterDefinitions(type);
    for (size_t row = 0; row < definitions.size(); ++row) {
        if (swept(definitions[row]))
            setup.items.push_back({ row, sine, 1, true });
    }
    return ModuleAutomation { setup, definitions };
}

// For the swept setting, every modulatable row but the one named `except`.
std::optional<ModuleAutomation> automationFor(ModuleType type, Setting setting, const std::string& except = {})
{
    if (setting != Setting::swept)
        return std::nullopt;
    return sweeping(type, [&](const ParameterDefinition& row) { return row.isModulatable && row.name != except; });
}

std::string typeName(const testing::TestParamInfo<ModuleType>& info)
{
    return std::string(rawValue(info.param));
}

class ModuleContract : public testing::TestWithParam<ModuleType> { };
class DryWetContract : public testing::TestWithParam<ModuleType> { };

// Stereo noise whose buffer has room to spare beyond the sound it holds.
AudioBufferPtr noiseWithSpareRoom(int64_t frames, double sampleRate)
{
    const auto sound = noise(2, frames, sampleRate, 0.8f);
    auto buffer = std::make_shared<AudioBuffer>(2, frames + 100, sampleRate);
    buffer->setFrameLength(frames);
    for (int c = 0; c < 2; ++c)
        std::copy_n(sound->channel(c), frames, buffer->channel(c));
    return buffer;
}

TEST_P(ModuleContract, KeepsTheFormatAndLeavesTheInputAlone)
{
    ScopedPreferenceStore preferences;
    preferences.store().setValue("maxFileSeconds", 1);
    const ModuleType type = GetParam();
    for (double sampleRate : sampleRates) {
        SCOPED_TRACE(std::to_string(static_cast<int>(sampleRate)) + " Hz");
        const auto input = noiseWithSpareRoom(2000, sampleRate);
        const auto before = input->copy();
        const auto output = renderModule(input, {}, std::nullopt, type);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->channelCount(), 2);
        EXPECT_EQ(output->sampleRate(), sampleRate);
        if (keepsLength(type)) {
            EXPECT_EQ(output->frameLength(), 2000);
            EXPECT_EQ(output->frameCapacity(), input->frameCapacity());
            if (output != input) {
                for (int c = 0; c < 2; ++c) {
                    const float* samples = output->channel(c);
                    EXPECT_TRUE(std::all_of(samples + output->frameLength(), samples + output->frameCapacity(),
                        [](float sample) { return sample == 0.0f; }))
                        << "the room past the sound is silent";
                }
            }
        } else {
            EXPECT_GT(output->frameLength(), 0);
            EXPECT_LE(output->frameLength(), static_cast<int64_t>(sampleRate));
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(sameSamples(*input, c, *before, c)) << "the input is left as it was";
    }
}

TEST_P(ModuleContract, GivesBackWhatHasNoSoundToRead)
{
    const ModuleType type = GetParam();
    EXPECT_EQ(renderModule(nullptr, {}, std::nullopt, type), nullptr);
    const auto noChannels = AudioBuffer::make(0, 100, 48000);
    EXPECT_EQ(renderModule(noChannels, {}, std::nullopt, type), noChannels);
    const auto empty = renderModule(AudioBuffer::make(2, 0, 48000), {}, std::nullopt, type);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->frameLength(), 0);
}

// Noise peaking at 1 through every setting at each sample rate: the output is
// finite, within the module's limit, and a stable recursion settles instead of
// growing.
TEST_P(ModuleContract, NoiseStaysFiniteAndBounded)
{
    // The time-changing modules may lengthen a sound up to the longest one a render keeps.
    ScopedPreferenceStore preferences;
    preferences.store().setValue("maxFileSeconds", 1);
    const ModuleType type = GetParam();
    constexpr int64_t frames = 65536;
    for (double sampleRate : sampleRates) {
        const auto input = noise(2, frames, sampleRate, 1.0f, static_cast<uint64_t>(sampleRate));
        for (Setting setting : { Setting::defaults, Setting::lowest, Setting::highest, Setting::swept }) {
            SCOPED_TRACE(std::string(name(setting)) + ", " + std::to_string(static_cast<int>(sampleRate)) + " Hz");
            const auto output = renderModule(input, valuesFor(type, setting), automationFor(type, setting), type);
            ASSERT_TRUE(output);
            EXPECT_EQ(output->channelCount(), 2);
            EXPECT_EQ(output->sampleRate(), sampleRate);
            EXPECT_GT(output->frameLength(), 0);
            EXPECT_TRUE(allFinite(*output));
            EXPECT_LE(peak(*output), peakLimit(type));
            // An unstable recursion keeps growing under steady noise.
            if (keepsLength(type)) {
                const int64_t quarter = frames / 4;
                const auto quarterPeak = [&](int64_t first) {
                    float result = 0;
                    for (int c = 0; c < 2; ++c) {
                        for (int64_t j = first; j < first + quarter; ++j)
                            result = std::max(result, std::abs(output->channel(c)[j]));
                    }
                    return result;
                };
                EXPECT_LE(quarterPeak(3 * quarter), 2 * quarterPeak(quarter));
            }
        }
    }
}

// A render cancelled before the module starts on a long sound: the module looks
// at the cancel at its first block and stops instead of rendering the sound.
TEST_P(ModuleContract, StopsWhenItsRenderIsCancelled)
{
    const ModuleType type = GetParam();
    const auto input = noise(2, 8 * cancelCheckFrames, 48000, 0.8f);
    CancelToken run;
    run.cancel();
    const RenderContext context(&run, nullptr);
    for (Setting setting : { Setting::highest, Setting::swept }) {
        SCOPED_TRACE(name(setting));
        EXPECT_THROW(renderModule(input, valuesFor(type, setting), automationFor(type, setting), type), RenderCancelled);
    }
}

// At Dry/Wet 0 the input comes back sample for sample, whatever the other rows say.
TEST_P(DryWetContract, DryWetZeroGivesTheInputBack)
{
    const ModuleType type = GetParam();
    const auto input = noise(2, 3000, 44100, 0.9f);
    for (Setting setting : { Setting::defaults, Setting::lowest, Setting::highest, Setting::swept }) {
        SCOPED_TRACE(name(setting));
        ParameterValues values = valuesFor(type, setting);
        values["Dry/Wet"] = 0;
        const auto output = renderModule(input, values, automationFor(type, setting, "Dry/Wet"), type);
        ASSERT_NE(output, input) << "a new buffer";
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(sameSamples(*output, c, *input, c)) << "channel " << c;
    }
}

// Values under which a row of the module is heard: a change of the row alone then
// changes the sound.
ParameterValues hearingContext(ModuleType type, const std::string& row)
{
    switch (type) {
    case ModuleType::delay:
        // Echoes that repeat within the short input.
        return { { "Time", 0.05 } };
    case ModuleType::eq: {
        // Every band a boosting bell.
        ParameterValues values;
        for (int band = 1; band <= 8; ++band) {
            values[std::to_string(band) + " Type"] = 1;
            values[std::to_string(band) + " Gain"] = 6;
        }
        return values;
    }
    case ModuleType::granular:
        // A tune off the scale's notes; the scale and the custom notes are heard
        // only when their quantize mode is on.
        if (row == "Scale")
            return { { "Tune", 1 }, { "Quantize", 1 } };
        if (row == "Custom Notes")
            return { { "Tune", 1 }, { "Quantize", 2 } };
        return { { "Tune", 1 } };
    case ModuleType::chorus:
    case ModuleType::filter:
    case ModuleType::phaser:
    case ModuleType::flanger:
    case ModuleType::reverse:
    case ModuleType::pitch:
    case ModuleType::amplitude:
    case ModuleType::reverb:
    case ModuleType::stretch:
        return {};
    }
    return {};
}

// A render with the one seed the random modules draw, so two renders differ only
// by their values and modulation.
AudioBufferPtr seededRender(const AudioBufferPtr& input, const ParameterValues& values, ModuleType type,
    const std::optional<ModuleAutomation>& automation = std::nullopt)
{
    ScriptedRandomSource seed { 1234, 1234, 1234, 1234 };
    ScopedRandomSource installed(seed);
    return renderModule(input, values, automation, type);
}

bool sameSound(const AudioBuffer& a, const AudioBuffer& b)
{
    if (a.channelCount() != b.channelCount())
        return false;
    for (int c = 0; c < a.channelCount(); ++c) {
        if (!sameSamples(a, c, b, c))
            return false;
    }
    return true;
}

// Seeded renders of a short stereo noise, compared row by row.
class RowContract : public testing::TestWithParam<ModuleType> {
protected:
    RowContract() { preferences.store().setValue("maxFileSeconds", 2); }

    ScopedPreferenceStore preferences;
    const ModuleType type = GetParam();
    const AudioBufferPtr input = noise(2, 8000, 16000);
};

// Every row of the table reaches the module's sound: a row that the processing
// does not read (misspelt, renamed on one side) would change nothing.
TEST_P(RowContract, EveryRowChangesTheSound)
{
    for (const ParameterDefinition& row : parameterDefinitions(type)) {
        SCOPED_TRACE(row.name);
        ParameterValues values = hearingContext(type, row.name);
        const double value = values.contains(row.name) ? values[row.name] : row.defaultValue;
        const auto before = seededRender(input, values, type);
        values[row.name] = value != row.range.lowerBound ? row.range.lowerBound : row.range.upperBound;
        const auto after = seededRender(input, values, type);
        EXPECT_FALSE(sameSound(*before, *after)) << "moved from " << value << " to " << values[row.name];
    }
}

// Whether a modulatable row's modulation is heard. The stretch takes Smear and
// Stereo Width as one number for the whole render, their unmodulated values.
bool followsItsModulation(ModuleType type, const std::string& row)
{
    return type != ModuleType::stretch || (row != "Smear" && row != "Stereo Width");
}

// A row that takes modulation follows it: one the processing reads as a single
// number would ignore its sweep.
TEST_P(RowContract, EveryModulatableRowFollowsItsSweep)
{
    for (const ParameterDefinition& row : parameterDefinitions(type)) {
        if (!row.isModulatable)
            continue;
        SCOPED_TRACE(row.name);
        const ParameterValues values = hearingContext(type, row.name);
        const auto steady = seededRender(input, values, type);
        const auto swept = seededRender(input, values, type,
            sweeping(type, [&](const ParameterDefinition& candidate) { return candidate.name == row.name; }));
        EXPECT_EQ(sameSound(*steady, *swept), !followsItsModulation(type, row.name));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleContract, testing::ValuesIn(allModuleTypes()), typeName);
INSTANTIATE_TEST_SUITE_P(EveryModule, RowContract, testing::ValuesIn(allModuleTypes()), typeName);
INSTANTIATE_TEST_SUITE_P(EveryModule, DryWetContract, testing::ValuesIn(typesWithDryWet()), typeName);

} // namespace
