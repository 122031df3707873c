#include "TimeEffectFixtures.h"
#include "support/TestSignals.h"

#include "chain/ModuleBackend.h"
#include "chain/PluginRenderJob.h"
#include "chain/ModuleProcessor.h"
#include "chain/ModuleTail.h"
#include "chain/modules/ChorusProcessor.h"
#include "chain/modules/DelayLine.h"
#include "chain/modules/DelayProcessor.h"
#include "chain/modules/FlangerProcessor.h"
#include "chain/modules/ReverbProcessor.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace TestSignals;
using namespace timeeffects;

namespace {

// One of the four processors with every curve but "Dry/Wet" at a sound setting.
using Processor = std::function<AudioBufferPtr(const AudioBufferPtr&, const ParameterCurve& mix)>;

struct NamedProcessor {
    const char* name;
    Processor process;
};

std::vector<NamedProcessor> timeEffects()
{
    return {
        { "chorus",
            [](const AudioBufferPtr& input, const ParameterCurve& mix) {
                return processChorus(input, constantCurve(1), constantCurve(0.5), constantCurve(0.5), mix);
            } },
        { "delay",
            [](const AudioBufferPtr& input, const ParameterCurve& mix) {
                return processDelay(input, constantCurve(0.01), constantCurve(0.5), mix);
            } },
        { "flanger",
            [](const AudioBufferPtr& input, const ParameterCurve& mix) {
                return processFlanger(input, constantCurve(0.5), constantCurve(0.7), constantCurve(2),
                    constantCurve(-0.5), mix);
            } },
        { "reverb",
            [](const AudioBufferPtr& input, const ParameterCurve& mix) {
                return ReverbProcessor::process(input, constantCurve(0), 0.6, constantCurve(2.5), constantCurve(0.5),
                    constantCurve(0.5), mix);
            } },
    };
}

} // namespace

// Every case of the dispatch reaches its processor with its parameters by name:
// each setting below makes a single echo at a frame only that module gives.
TEST(TimeEffectDispatch, EachModuleRendersWithItsOwnParameters)
{
    struct Case {
        ModuleType type;
        ParameterValues values;
        double sampleRate;
        int64_t echo;
        float level;
    };
    const Case cases[] = {
        { ModuleType::delay, { { "Time", 0.3 }, { "Feedback", 0 }, { "Dry/Wet", 1 } }, 48000, 14400, 1 },
        { ModuleType::chorus, { { "Amount", 0 }, { "Feedback", 0 }, { "Dry/Wet", 1 } }, 48000, 720, 1 },
        { ModuleType::flanger, { { "Depth", 0 }, { "Delay", 5 }, { "Feedback", 0 }, { "Dry/Wet", 1 } }, 48000, 240,
            1 },
        // The pre-delay is given in milliseconds; "Size" keeps its default of 0.6.
        { ModuleType::reverb, { { "Pre-delay", 100 }, { "Dry/Wet", 1 }, { "Width", 1 } }, 44100, 1562 + 4410, 0.05f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.type));
        auto input = impulse(1, c.echo + 100, c.sampleRate);
        auto output = renderModule(input, c.values, std::nullopt, c.type);
        ASSERT_NE(output, input);
        EXPECT_EQ(firstFrameAbove(*output, 0), c.echo);
        EXPECT_NEAR(output->channel(0)[c.echo], c.level, 1e-5);
    }
}

// Each processor returns a new buffer of the input's channels, capacity, length
// and rate, and processes only the frames the input holds.
TEST(TimeEffectProcessing, OutputsKeepTheInputsShape)
{
    for (const NamedProcessor& processor : timeEffects()) {
        SCOPED_TRACE(processor.name);
        auto input = std::make_shared<AudioBuffer>(3, 3000, 44100);
        input->setFrameLength(2500);
        auto source = noise(3, 3000, 44100);
        for (int c = 0; c < 3; ++c)
            std::copy_n(source->channel(c), 3000, input->channel(c));

        auto output = processor.process(input, constantCurve(0.5));
        ASSERT_NE(output, input);
        EXPECT_EQ(output->channelCount(), 3);
        EXPECT_EQ(output->frameCapacity(), 3000);
        EXPECT_EQ(output->frameLength(), 2500);
        EXPECT_EQ(output->sampleRate(), 44100);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NE(output->channel(c)[2499], 0.0f);
            for (int64_t j = 2500; j < 3000; ++j)
                ASSERT_EQ(output->channel(c)[j], 0.0f) << "beyond the length, channel " << c << " frame " << j;
        }
        EXPECT_EQ(input->channel(0)[0], source->channel(0)[0]) << "the input is left as it was";

        EXPECT_EQ(processor.process(nullptr, constantCurve(0.5)), nullptr);
        auto noChannels = AudioBuffer::make(0, 700, 44100);
        auto empty = processor.process(noChannels, constantCurve(0.5));
        ASSERT_NE(empty, nullptr);
        EXPECT_NE(empty, noChannels);
        EXPECT_EQ(empty->channelCount(), 0);
        EXPECT_EQ(empty->frameLength(), 700);
        EXPECT_EQ(processor.process(AudioBuffer::make(2, 0, 44100), constantCurve(0.5))->frameLength(), 0);
        for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() }) {
            auto unplayable = AudioBuffer::make(2, 100, rate);
            EXPECT_EQ(processor.process(unplayable, constantCurve(0.5)), unplayable) << "no output at rate " << rate;
        }
    }
}

// "Dry/Wet" gives wet × mix + (1 − mix) × dry: at 0 the input comes back exactly,
// constant or modulated; at 1 nothing of it is heard directly.
TEST(TimeEffectProcessing, DryWetMixesTheInputWithTheWetSignal)
{
    auto input = noise(2, 20000, 48000);
    auto click = impulse(2, 1000, 48000);
    for (const NamedProcessor& processor : timeEffects()) {
        SCOPED_TRACE(processor.name);
        for (const ParameterCurve& dry : { constantCurve(0), flatCurve(0, 20000), constantCurve(-2) }) {
            auto output = processor.process(input, dry);
            for (int c = 0; c < 2; ++c) {
                for (int64_t j = 0; j < 20000; ++j)
                    ASSERT_EQ(output->channel(c)[j], input->channel(c)[j]) << c << " " << j;
            }
        }
        // Every wet signal starts at least a frame late, so the click's own frame
        // holds the dry part alone.
        for (double mix : { 1.0, 0.3, 5.0 }) {
            auto output = processor.process(click, constantCurve(mix));
            const float dry = 1 - static_cast<float>(std::clamp(mix, 0.0, 1.0));
            EXPECT_EQ(output->channel(0)[0], dry) << mix;
            EXPECT_EQ(output->channel(1)[0], dry) << mix;
        }
    }
}

// Rendered as the module render job renders them, echoes and reverberation ring
// out into the silence appended to the input, and the sound is cut once it has
// died away.
TEST(TimeEffectDispatch, TailsRingOutPastTheInput)
{
    ScopedPreferenceStore preferences;
    constexpr double rate = 8000;
    auto input = impulse(1, 4000, rate); // half a second

    // Echoes every 0.3 s (2400 frames), each 0.475 of the one before: the 14th
    // (0.475^13, about −84 dB) is the last one above the silence threshold, and
    // the sound is cut right after it.
    auto echoes = renderModuleWithTail(input, ModuleType::delay,
        { { "Time", 0.3 }, { "Feedback", 0.5 }, { "Dry/Wet", 1 } }, std::nullopt);
    EXPECT_EQ(echoes->frameLength(), 14 * 2400 + 1);
    float level = 1;
    for (int64_t echo = 2400; echo <= 11 * 2400; echo += 2400) {
        EXPECT_FLOAT_EQ(echoes->channel(0)[echo], level) << echo;
        level *= 0.475f;
    }

    // A 1 s decay from a first echo at about −26 dB: silent about a second after
    // the click, half a second past the input's end.
    auto room = renderModuleWithTail(input, ModuleType::reverb, { { "Decay", 1 }, { "Dry/Wet", 1 } }, std::nullopt);
    EXPECT_GT(room->durationSeconds(), 0.75);
    EXPECT_LT(room->durationSeconds(), 1.5);
    EXPECT_TRUE(allFinite(*room));
}

// A slot's delay renders through its backend's job with the module's defaults
// (0.3 s, feedback 0.3, half wet): the echoes of a held note outlast it.
TEST(TimeEffectDispatch, TheDelaysBackendJobRingsOut)
{
    ScopedPreferenceStore preferences;
    auto input = AudioBuffer::make(2, 2000, 1000);
    for (int c = 0; c < 2; ++c)
        std::fill_n(input->channel(c), 2000, 0.5f);
    auto job = ModuleBackend(ModuleType::delay).makeRenderJob({}, 0, {});
    auto result = job->render(input);
    ASSERT_GT(result->frameLength(), 2300);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(result->channel(c)[100], 0.25f) << "half of the dry sound before the first echo";
        EXPECT_GT(result->channel(c)[2100], 0.1f) << "echoes after the input has ended";
    }
}

// The time-based modules read their curves a block at a time; every value is the
// one ParameterCurve::value gives for that frame, to the last bit.
TEST(TimeEffectProcessing, CurvesReadInBlocksGiveTheValuesOfEveryFrame)
{
    std::vector<double> points;
    for (int point = 0; point < 40; ++point)
        points.push_back(std::sin(point * 0.7) * 3 + point * 0.01);
    const ParameterCurve curves[] = { curveThrough(points), curveThrough({ 0.25 }), curveThrough({}),
        constantCurve(0.3) };
    struct Block {
        int64_t first;
        int count;
    };
    const Block blocks[] = { { 0, 256 }, { 100, 200 }, { 127, 1 }, { 128, 129 }, { 4864, 256 }, { 4990, 100 },
        { 9000, 17 } };
    double values[256];
    for (const ParameterCurve& curve : curves) {
        for (const Block& block : blocks) {
            readCurveBlock(curve, block.first, block.count, values);
            for (int k = 0; k < block.count; ++k)
                ASSERT_EQ(values[k], curve.value(block.first + k)) << block.first << " + " << k;
        }
    }
}
