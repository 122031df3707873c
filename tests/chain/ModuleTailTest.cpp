/*
 * Checks how a sound is given room to ring out: silence is appended, the module renders, and the
 * result is cut with a short fade where the tail ends. The buffer helpers are tested first, then
 * the rounds of rendering with ever longer padding, and last the render job that sits on top of
 * them. Fake renderers stand in for the real modules and record what they are given, so the tests
 * can count rounds and compare lengths. Tests that depend on preferences hold a
 * ScopedPreferenceStore while they run.
 */
#include "chain/BufferOperations.h"
#include "chain/ModuleBackend.h"
#include "chain/ModuleRenderJob.h"
#include "chain/ModuleTail.h"
#include "core/PreferenceStore.h"
#include "support/TestSignals.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

using TestSignals::constant;

// At 1000 frames per second a frame is a millisecond, so seconds turn into frames at sight: 0.3 s
// is 300 frames.
constexpr double rate = 1000;

// A fake module whose output rings for `ringSeconds` after the end of the sound it
// was given (at 0.5), or for ever when that is infinite; it records the length of
// every input, one per round.
struct RingingModule {
    double ringSeconds;
    // The length of the sound before padding. The module is handed padded input and could not tell
    // from that where the sound ended.
    int64_t soundFrames;
    std::vector<int64_t> inputFrames;

    AudioBufferPtr operator()(const AudioBufferPtr& input)
    {
        inputFrames.push_back(input->frameLength());
        auto output = input->copy();
        // The end is kept as a double because ringSeconds may be infinite, and infinity cannot be
        // converted to an integer. A sound of 1000 frames with a ring of 2.5 s ends at frame 3500.
        const double ringEnd = static_cast<double>(soundFrames) + ringSeconds * input->sampleRate();
        for (int c = 0; c < output->channelCount(); ++c) {
            // Writing starts after the sound and stops at the end of the ring or of the buffer,
            // whichever comes first. An input without padding is therefore returned as a plain
            // copy.
            for (int64_t frame = soundFrames; frame < output->frameLength() && static_cast<double>(frame) < ringEnd;
                 ++frame)
                output->channel(c)[frame] = 0.5f;
        }
        return output;
    }
};

TEST(BufferOperations, PadWithSilenceAppendsWholeSilentFrames)
{
    auto input = constant(2, 100, rate, 0.25f);
    // 0.0505 s comes to 50.5 frames; the half frame is dropped, so 100 frames become 150.
    auto padded = padWithSilence(input, 0.0505);
    ASSERT_NE(padded, input);
    EXPECT_EQ(padded->frameLength(), 150);
    EXPECT_EQ(padded->channelCount(), 2);
    EXPECT_EQ(padded->sampleRate(), rate);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(padded->channel(c)[99], 0.25f);
        EXPECT_EQ(padded->channel(c)[100], 0.0f);
        EXPECT_EQ(padded->channel(c)[149], 0.0f);
    }
    // Zero, a negative time and NaN all add nothing. NaN fails every ordered comparison, so a
    // check written only as "less than or equal to zero" would let it through.
    for (double nothing : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ(padWithSilence(input, nothing)->frameLength(), 100) << nothing;
    EXPECT_EQ(padWithSilence(nullptr, 1.0), nullptr);
    auto noChannels = AudioBuffer::make(0, 10, rate);
    // A buffer without channels comes back as the same object, not as a longer copy.
    EXPECT_EQ(padWithSilence(noChannels, 1.0), noChannels);
}

TEST(BufferOperations, TruncateWithFadeCutsAndFadesLinearly)
{
    auto input = constant(2, 100, rate, 1.0f);
    // The fade of 0.010 s covers the last 10 frames, 70 to 79. Its gain is 1 - j / 10, so frame 70
    // is still at full level and frame 79 is at 0.1, not at zero.
    auto cut = truncateWithFade(input, 80, 0.010);
    ASSERT_EQ(cut->frameLength(), 80);
    // The cut buffer has no spare room behind its 80 frames.
    EXPECT_EQ(cut->frameCapacity(), 80);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(cut->channel(c)[69], 1.0f);
        for (int j = 0; j < 10; ++j)
            EXPECT_FLOAT_EQ(cut->channel(c)[70 + j], 1.0f - static_cast<float>(j) / 10.0f) << j;
    }
    EXPECT_EQ(input->channel(0)[79], 1.0f) << "the input is left as it was";

    struct Case {
        const char* what;
        int64_t frames;
        double fadeSeconds;
        int64_t length;
        float lastSample;
    };
    // In the second case a fade of 1000 frames is limited to the 4 that are left, with gains of 1,
    // 0.75, 0.5 and 0.25, hence the last sample of 0.25.
    const Case cases[] = {
        { "no fade keeps the samples", 50, 0, 50, 1.0f },
        { "a fade longer than the cut covers all of it", 4, 1.0, 4, 0.25f },
        { "never past the frame length", 500, 0, 100, 1.0f },
        { "a negative count gives an empty buffer", -5, 0.1, 0, 0 },
        { "a fade that is not a number is none", 50, std::numeric_limits<double>::quiet_NaN(), 50, 1.0f },
    };
    for (const Case& c : cases) {
        auto result = truncateWithFade(input, c.frames, c.fadeSeconds);
        ASSERT_EQ(result->frameLength(), c.length) << c.what;
        // An empty result has no last sample to read.
        if (c.length > 0) {
            EXPECT_FLOAT_EQ(result->channel(1)[c.length - 1], c.lastSample) << c.what;
        }
    }
    EXPECT_EQ(truncateWithFade(nullptr, 10, 0.05), nullptr);
}

TEST(ModuleTail, RoundsDoubleThePaddingUntilTheTailFallsSilent)
{
    struct Case {
        const char* what;
        double inputSeconds, ringSeconds, maxFileSeconds, trimSilenceSeconds;
        // The padding expected in each round, in order; its size is also the expected number of
        // rounds.
        std::vector<double> padSeconds;
        double resultSeconds;
    };
    constexpr double endless = std::numeric_limits<double>::infinity();
    // A pad is enough once the silence at its end lasts trimSilenceSeconds. With a ring of 0.8 s
    // the first pad leaves only 0.2 s of the 0.3 s needed, so a second round follows. Doubling
    // stops at the room under the cap: after 8 s a sound of 1 s gets 14 s, not 16, since 1 + 14 =
    // 15. The run of 10 s likewise fits no pad before the one of 14 s.
    const Case cases[] = {
        { "a short echo ends inside the first second", 1, 0.1, 15, 0.3, { 1 }, 1.1 },
        { "no echo: cut at the end of the sound", 1, 0, 15, 0.3, { 1 }, 1 },
        { "a tail of 2.5 s needs pads of 1, 2 and 4 s", 1, 2.5, 15, 0.3, { 1, 2, 4 }, 3.5 },
        { "silence must last the whole run inside the pad", 1, 0.8, 15, 0.3, { 1, 2 }, 1.8 },
        { "a tail that never ends is cut at the cap", 1, endless, 15, 0.3, { 1, 2, 4, 8, 14 }, 15 },
        { "a long silence run only fits the last pad", 1, 0, 15, 10, { 1, 2, 4, 8, 14 }, 1 },
        { "the last pad is what is left under the cap", 2.5, endless, 5, 0.3, { 1, 2, 2.5 }, 5 },
    };
    for (const Case& c : cases) {
        const auto soundFrames = static_cast<int64_t>(c.inputSeconds * rate);
        RingingModule module { c.ringSeconds, soundFrames, {} };
        // The lambda refers to the module itself, not to a copy, so the lengths it records can be
        // read after the call.
        auto result = renderWithTail(constant(2, soundFrames, rate, 0.5f), { c.maxFileSeconds, c.trimSilenceSeconds },
            [&](const AudioBufferPtr& input) { return module(input); });

        // Every round starts again from the original sound with a longer pad; pads do not add up.
        // For the tail of 2.5 s the inputs are 2000, 3000 and 5000 frames.
        std::vector<int64_t> expectedInputs;
        for (double pad : c.padSeconds)
            expectedInputs.push_back(soundFrames + static_cast<int64_t>(pad * rate));
        EXPECT_EQ(module.inputFrames, expectedInputs) << c.what;
        ASSERT_EQ(result->frameLength(), static_cast<int64_t>(c.resultSeconds * rate)) << c.what;
        // Faded over its last 0.05 s: full level before, one step above silence at the end.
        const int64_t length = result->frameLength();
        // The fade takes 50 frames. The frame before it and its first frame, with a gain of 1 - 0
        // / 50, are both at 0.5, and the last has a gain of 1 / 50.
        EXPECT_EQ(result->channel(0)[length - 51], 0.5f) << c.what;
        EXPECT_FLOAT_EQ(result->channel(1)[length - 50], 0.5f) << c.what;
        EXPECT_FLOAT_EQ(result->channel(1)[length - 1], 0.5f / 50) << c.what;
    }
}

TEST(ModuleTail, AnInputThatFillsTheLimitIsRenderedOnceAsItIs)
{
    RingingModule module { 5, 15000, {} };
    AudioBufferPtr rendered;
    // 15000 frames are exactly the cap of 15 s, so there is no room for a pad and the renderer
    // must receive this very buffer.
    auto input = constant(1, 15000, rate, 0.5f);
    auto result = renderWithTail(input, { 15, 0.3 }, [&](const AudioBufferPtr& padded) {
        EXPECT_EQ(padded, input);
        rendered = module(padded);
        return rendered;
    });
    EXPECT_EQ(module.inputFrames.size(), 1u);
    EXPECT_EQ(result, rendered) << "no cut and no fade";
}

TEST(ModuleTail, AnOutputWithNothingToReadEndsTheRounds)
{
    int rounds = 0;
    // With no channels and no frames there is no tail to measure, so the first output is returned
    // as it is instead of starting another round.
    auto empty = AudioBuffer::make(0, 0, rate);
    auto result = renderWithTail(constant(1, 100, rate, 0.5f), { 15, 0.3 }, [&](const AudioBufferPtr&) {
        ++rounds;
        return empty;
    });
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(result, empty);
}

TEST(ModuleTail, ModuleTailReadsTheLimitsFromThePreferences)
{
    ScopedPreferenceStore preferences;
    // The limits are set before rendering because renderModuleWithTail takes none as arguments.
    preferences.store().setValue("maxFileSeconds", 3);
    preferences.store().setValue("trimSilenceSeconds", 0.5);
    EXPECT_EQ(TailLimits::current().maxFileSeconds, 3);
    EXPECT_EQ(TailLimits::current().trimSilenceSeconds, 0.5);

    RingingModule module { std::numeric_limits<double>::infinity(), 1000, {} };
    ModuleRenderer renderer = [&](const AudioBufferPtr& input, const ParameterValues&,
                                  const std::optional<ModuleAutomation>&, ModuleType) { return module(input); };
    auto result = renderModuleWithTail(constant(1, 1000, rate, 0.5f), ModuleType::delay, {}, std::nullopt, renderer);
    // The endless ring fills the first pad of 1 s; the second, of 2 s, reaches the cap of 3 s and
    // ends the rounds.
    EXPECT_EQ(module.inputFrames, (std::vector<int64_t> { 2000, 3000 }));
    EXPECT_EQ(result->frameLength(), 3000);
}

TEST(ModuleRenderJob, TimeBasedModulesRingOutAndTheOthersRenderOnce)
{
    ScopedPreferenceStore preferences;
    for (ModuleType type : allModuleTypes()) {
        std::vector<int64_t> inputs;
        // Returning the input unchanged makes the padding itself the tail: silence from frame 500
        // on. One round settles it, and the cut falls back to the length of the sound.
        ModuleRenderer renderer = [&](const AudioBufferPtr& input, const ParameterValues&,
                                      const std::optional<ModuleAutomation>&, ModuleType given) {
            EXPECT_EQ(given, type);
            inputs.push_back(input->frameLength());
            return input;
        };
        ModuleRenderJob job(type, parameterDefinitions(type), {}, {}, 0, {}, renderer);
        auto input = constant(2, 500, rate, 0.5f);
        auto result = job.render(input);
        ASSERT_EQ(inputs.size(), 1u) << rawValue(type);
        if (rendersWithTail(type)) {
            EXPECT_EQ(inputs[0], 1500) << rawValue(type) << " gets a second of silence";
            EXPECT_EQ(result->frameLength(), 500) << rawValue(type);
            EXPECT_FLOAT_EQ(result->channel(0)[499], 0.5f / 50) << rawValue(type);
        } else {
            // Without a tail the job hands over the renderer's own buffer, so the pointers match.
            EXPECT_EQ(result, input) << rawValue(type);
        }
    }
    // The two calls must refer to the same container for begin and end to form a range; a list
    // returned by value would break this line.
    EXPECT_EQ(std::count_if(allModuleTypes().begin(), allModuleTypes().end(), rendersWithTail), 6);
}

TEST(ModuleRenderJob, RendersWithTheValuesOfTheLatestMutation)
{
    std::vector<double> gainsSeen;
    ModuleRenderer renderer = [&](const AudioBufferPtr& input, const ParameterValues& values,
                                  const std::optional<ModuleAutomation>&, ModuleType) {
        // at throws if the job passes a set of values without this name.
        gainsSeen.push_back(values.at("1 Gain"));
        return input;
    };
    ModuleRenderJob job(ModuleType::eq, parameterDefinitions(ModuleType::eq), { { "1 Gain", 0 } }, {}, 0, {}, renderer);
    auto input = constant(1, 10, rate, 0.5f);
    job.render(input);
    job.mutate({ 1 }, 1.0);
    job.render(input);
    ASSERT_EQ(gainsSeen.size(), 2u);
    EXPECT_EQ(gainsSeen[0], 0);
    // The expected gain is read back from the job, so the test does not depend on which number the
    // mutation arrives at.
    EXPECT_EQ(gainsSeen[1], job.current().at("1 Gain"));
}

// render and mutate from two threads: every render sees one whole set of values.
TEST(ModuleRenderJob, ConcurrentMutateHandsOverWholeValueSets)
{
    const auto definitions = parameterDefinitions(ModuleType::chorus);
    std::atomic<int> torn { 0 };
    ModuleRenderer renderer = [&](const AudioBufferPtr& input, const ParameterValues& values,
                                  const std::optional<ModuleAutomation>&, ModuleType) {
        if (values.size() != definitions.size())
            ++torn;
        for (const ParameterDefinition& row : definitions) {
            const auto found = values.find(row.name);
            // Written as negated comparisons so that NaN, for which both comparisons are false,
            // counts as torn too.
            if (found == values.end() || !(found->second >= row.range.lowerBound)
                || !(found->second <= row.range.upperBound))
                ++torn;
        }
        return input;
    };
    ParameterValues values;
    // Every row needs a value from the start, or a render that comes before the first mutation
    // would count as torn.
    for (const ParameterDefinition& row : definitions)
        values[row.name] = row.defaultValue;
    // The job's type need not match its chorus rows, since the fake renderer looks only at the
    // values.
    ModuleRenderJob job(ModuleType::eq, definitions, values, {}, 0, {}, renderer);

    auto input = constant(1, 16, rate, 0.5f);
    std::thread mutator([&] {
        for (int i = 0; i < 2000; ++i) {
            // The chorus has four rows, so these identifiers take in its whole table.
            job.mutate({ 0, 1, 2, 3 }, 0.5);
        }
    });
    for (int i = 0; i < 2000; ++i)
        job.render(input);
    // The thread must end before the count is read and before the job it refers to goes out of
    // scope.
    mutator.join();
    EXPECT_EQ(torn.load(), 0);

    // After 2000 mutations an empty one leads back to the values the job was built with, so it
    // does not build on the result of the mutation before it.
    job.mutate({}, 0);
    EXPECT_EQ(job.current(), values);
}

} // namespace
