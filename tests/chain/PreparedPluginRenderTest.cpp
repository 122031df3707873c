/*
 * Checks how PreparedPluginRender repeats a job's render, feeding an output back as the next
 * input, and when it stops, cuts, drops or fails. The tests give a ScriptedJob a function that
 * stands for the plug-in; the job logs what it is asked and hands back the scripted buffer. Most
 * tests go through run(), which wires up the two callbacks and returns the output with the job and
 * the counts. Since the levels are mostly halved on each pass, the level of the result tells which
 * pass it came from.
 */
#include "chain/NonFiniteOutputError.h"
#include "chain/PreparedPluginRender.h"
#include "core/PreferenceStore.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// At 1000 Hz one frame is one millisecond, so the limits given in seconds and the fade length turn
// into round frame numbers.
constexpr double rate = 1000;

// A buffer of `frames` frames at 1 kHz, every sample `level`.
AudioBufferPtr constantBuffer(int64_t frames, float level, int channels = 2)
{
    return TestSignals::constant(channels, frames, rate, level);
}

// Renders each pass with the script for that pass (1 is the first render) and
// records what the render asked of it.
class ScriptedJob final : public PluginRenderJob {
public:
    using Pass = std::function<AudioBufferPtr(int pass, const AudioBufferPtr& input)>;
    explicit ScriptedJob(Pass pass) : pass_(std::move(pass)) { }

    AudioBufferPtr render(const AudioBufferPtr& input) override
    {
        // Counted before the script runs, so the first pass is numbered 1 and a pass that throws
        // is still in the count.
        ++renders;
        // Keeping the pointer, not a copy of the samples, lets a test check that the very same
        // buffer was handed in.
        inputs.push_back(input);
        return pass_(renders, input);
    }
    std::map<uint64_t, double> normalizedValues() const override { return {}; }
    void mutate(const std::vector<uint64_t>& parameterIDs, double deviation) override
    {
        // Only logged: a mutation has no effect on what the script returns, so levels depend on
        // the passes alone.
        mutations.emplace_back(parameterIDs, deviation);
    }
    void prepareToRender(double sampleRate) override { preparedRates.push_back(sampleRate); }

    int renders = 0;
    std::vector<AudioBufferPtr> inputs;
    std::vector<std::pair<std::vector<uint64_t>, double>> mutations;
    std::vector<double> preparedRates;

private:
    Pass pass_;
};

// Each pass halves the level of its input (a module that neither lengthens nor silences).
AudioBufferPtr halve(int, const AudioBufferPtr& input)
{
    // Works on a copy because the input may be the test's own buffer or an earlier output that is
    // still to be compared.
    auto output = input->copy();
    for (int channel = 0; channel < output->channelCount(); ++channel) {
        for (int64_t frame = 0; frame < output->frameLength(); ++frame)
            output->channel(channel)[frame] *= 0.5f;
    }
    return output;
}

struct Outcome {
    AudioBufferPtr output;
    // Shared with the render, so the log can still be read once run() has returned and the
    // prepared render is gone.
    std::shared_ptr<ScriptedJob> job;
    int passes = 0;
    int continueQuestions = 0;
};

Outcome run(ScriptedJob::Pass pass, int iterations, AudioBufferPtr input, std::function<bool(int)> shouldContinue = {})
{
    Outcome outcome;
    outcome.job = std::make_shared<ScriptedJob>(std::move(pass));
    // The deviation 0.25 and the IDs 4 and 1 are what the tests expect to find in the job's
    // mutations, with the IDs in this unsorted order.
    const PreparedPluginRender prepared { outcome.job, iterations, 0.25, { 4, 1 } };
    // Stays empty when the test gives no shouldContinue; the render then has to run its passes
    // without asking.
    std::function<bool()> question;
    // The count goes up before the call, so the first question is number 1, and it also counts a
    // question answered with false.
    if (shouldContinue)
        question = [&outcome, shouldContinue] { return shouldContinue(++outcome.continueQuestions); };
    outcome.output = prepared.render(input, [&outcome] { ++outcome.passes; }, question);
    return outcome;
}

TEST(PreparedPluginRender, OneIterationRendersOnceAndNeverAsks)
{
    const auto input = constantBuffer(100, 0.5f);
    const Outcome outcome = run(halve, 1, input, [](int) { return true; });
    EXPECT_EQ(outcome.job->renders, 1);
    EXPECT_EQ(outcome.job->preparedRates, std::vector<double> { rate });
    EXPECT_TRUE(outcome.job->mutations.empty());
    EXPECT_EQ(outcome.continueQuestions, 0);
    EXPECT_EQ(outcome.passes, 1);
    EXPECT_EQ(outcome.output->channel(1)[50], 0.25f);
}

TEST(PreparedPluginRender, FeedbackPassesRenderTheOutputBeforeThemAfterMovingTheParameters)
{
    const auto input = constantBuffer(100, 0.5f);
    const Outcome outcome = run(halve, 3, input, [](int) { return true; });
    EXPECT_EQ(outcome.job->renders, 3);
    EXPECT_EQ(outcome.job->preparedRates.size(), 1u);
    // Three renders give two mutations: one for each feedback pass and none for the first.
    EXPECT_EQ(outcome.job->mutations, (std::vector<std::pair<std::vector<uint64_t>, double>> {
                                          { { 4, 1 }, 0.25 }, { { 4, 1 }, 0.25 } }));
    EXPECT_EQ(outcome.passes, 3);
    EXPECT_EQ(outcome.job->inputs[0], input);
    // 0.5 halved three times is 0.25, 0.125, 0.0625. Powers of two are exact in a float, so plain
    // equality holds.
    EXPECT_EQ(outcome.output->channel(0)[0], 0.0625f) << "the third output";
    EXPECT_EQ(outcome.output->frameLength(), 100);
}

// What a feedback pass gives, given the buffer it was asked to render.
struct StopCase {
    const char* name;
    // Despite its name it serves every pass after the first, so a usable case runs it for passes
    // 2, 3 and 4.
    std::function<AudioBufferPtr(const AudioBufferPtr&)> secondPass;
    // What comes back: 1 for the first pass's output, 2 for the second's.
    int expectedPass;
};

TEST(PreparedPluginRender, AnUnusableFeedbackOutputEndsThePassesWithTheOneBefore)
{
    const std::vector<StopCase> cases {
        { "all zeros", [](const AudioBufferPtr& in) { return constantBuffer(in->frameLength(), 0); }, 1 },
        { "peak exactly 0.00001", [](const AudioBufferPtr& in) { return constantBuffer(in->frameLength(), 0.00001f); },
            1 },
        { "peak just above 0.00001",
            [](const AudioBufferPtr& in) {
                // The next float above the threshold. With the case before it, this pins the
                // comparison: a peak equal to 0.00001 counts as silence, the smallest step above
                // it does not.
                return constantBuffer(in->frameLength(), std::nextafter(0.00001f, 1.0f));
            },
            2 },
        { "negative peak above 0.00001", [](const AudioBufferPtr& in) { return constantBuffer(in->frameLength(), -0.5f); },
            2 },
        { "one NaN on the second channel",
            [](const AudioBufferPtr& in) {
                auto out = constantBuffer(in->frameLength(), 0.5f);
                // The other samples stay at 0.5, so a check of the peak level alone could let this
                // buffer through; one bad sample on any channel must be enough.
                out->channel(1)[7] = std::numeric_limits<float>::quiet_NaN();
                return out;
            },
            1 },
        { "an infinity",
            [](const AudioBufferPtr& in) {
                auto out = constantBuffer(in->frameLength(), 0.5f);
                out->channel(0)[0] = std::numeric_limits<float>::infinity();
                return out;
            },
            1 },
        { "no channels", [](const AudioBufferPtr& in) { return constantBuffer(in->frameLength(), 0.5f, 0); }, 1 },
        { "no buffer", [](const AudioBufferPtr&) { return AudioBufferPtr(); }, 1 },
    };
    for (const StopCase& test : cases) {
        std::vector<AudioBufferPtr> outputs;
        const Outcome outcome = run(
            [&](int pass, const AudioBufferPtr& in) {
                outputs.push_back(pass == 1 ? halve(pass, in) : test.secondPass(in));
                return outputs.back();
            },
            4, constantBuffer(50, 0.8f));
        // The comparisons below use outputs[0] and outputs.back() as different passes, which needs
        // the second pass to have run.
        ASSERT_GE(outputs.size(), 2u) << test.name;
        // An unusable second output ends things after 2 renders and the first output comes back. A
        // usable one lets all 4 iterations run, so the result is compared with the last output,
        // not literally the second.
        const int expectedRenders = test.expectedPass == 1 ? 2 : 4;
        EXPECT_EQ(outcome.job->renders, expectedRenders) << test.name;
        EXPECT_EQ(outcome.passes, expectedRenders) << test.name << ": the dropped pass still counts";
        if (test.expectedPass == 1)
            EXPECT_EQ(outcome.output, outputs[0]) << test.name;
        else
            EXPECT_EQ(outcome.output, outputs.back()) << test.name;
    }
}

TEST(PreparedPluginRender, BuffersAtTheLengthLimitStopThePasses)
{
    ScopedPreferenceStore preferences;
    preferences.store().setValue("maxFileSeconds", 2); // 2000 frames at 1 kHz

    // A first render already past the limit comes back uncut, without feedback.
    Outcome outcome = run(halve, 5, constantBuffer(2500, 0.5f), [](int) { return true; });
    // Neither the 5 iterations nor the willing shouldContinue matter here: 2500 frames exceed 2000
    // before any feedback starts.
    EXPECT_EQ(outcome.job->renders, 1);
    EXPECT_EQ(outcome.output->frameLength(), 2500);

    // A feedback output past the limit is cut there with a fade, whatever passes remain.
    const auto lengthen = [](int, const AudioBufferPtr& in) { return constantBuffer(in->frameLength() + 900, 0.5f); };
    // Each pass adds 900 frames: 100 becomes 1000, then 1900, then 2800. The third is the first
    // past 2000, so it is cut and the last two passes are not run.
    outcome = run(lengthen, 5, constantBuffer(100, 0.5f));
    EXPECT_EQ(outcome.job->renders, 3);
    EXPECT_EQ(outcome.output->frameLength(), 2000);
    // 50 ms is 50 frames at this rate, so a fade ending at frame 2000 starts around 1950 and
    // leaves frame 1900 at full level.
    EXPECT_EQ(outcome.output->channel(0)[1900], 0.5f) << "before the 50 ms fade";
    EXPECT_LT(std::fabs(outcome.output->channel(0)[1999]), 0.05f) << "faded out";

    // A feedback output exactly at the limit ends the passes uncut.
    const auto reachLimit = [](int, const AudioBufferPtr&) { return constantBuffer(2000, 0.5f); };
    outcome = run(reachLimit, 5, constantBuffer(500, 0.5f));
    EXPECT_EQ(outcome.job->renders, 1) << "the first output is already at the limit";
    // The first pass returns its 500 frame input unchanged, so the limit is first met by a
    // feedback output.
    outcome = run([](int pass, const AudioBufferPtr& in) { return pass == 1 ? in : constantBuffer(2000, 0.5f); }, 5,
        constantBuffer(500, 0.5f));
    EXPECT_EQ(outcome.job->renders, 2);
    EXPECT_EQ(outcome.output->frameLength(), 2000);
    // The last sample still has its full level, which shows that reaching the limit exactly brings
    // no fade.
    EXPECT_EQ(outcome.output->channel(0)[1999], 0.5f);
}

TEST(PreparedPluginRender, ShouldContinueIsAskedBeforeEveryFeedbackPass)
{
    struct Case {
        int answersTrue; // questions answered true before the first false
        int expectedRenders;
    };
    for (const Case test : { Case { 0, 1 }, Case { 1, 2 }, Case { 2, 3 }, Case { 10, 4 } }) {
        const Outcome outcome = run(halve, 4, constantBuffer(10, 0.5f),
            [answers = test.answersTrue](int question) { return question <= answers; });
        EXPECT_EQ(outcome.job->renders, test.expectedRenders) << test.answersTrue;
        // The false answer is a question too, hence the plus one. Four iterations have three
        // feedback passes, so with 10 the count stops at 3 instead of 11.
        EXPECT_EQ(outcome.continueQuestions, std::min(test.answersTrue + 1, 3)) << test.answersTrue;
        // One true answer gives two renders, so 0.5 / 4 = 0.125; a false answer keeps the output
        // made so far.
        EXPECT_EQ(outcome.output->channel(0)[0], 0.5f / static_cast<float>(1 << test.expectedRenders));
    }
}

TEST(PreparedPluginRender, AFailingPassFailsTheWholeRender)
{
    // Pass 1 is the plain render and pass 3 a feedback pass. Even with two good outputs in hand,
    // the exception must come out instead of the last good buffer.
    for (const int failingPass : { 1, 3 }) {
        auto job = std::make_shared<ScriptedJob>([failingPass](int pass, const AudioBufferPtr& in) {
            if (pass == failingPass)
                throw std::runtime_error("pass " + std::to_string(pass) + " failed");
            return halve(pass, in);
        });
        int passes = 0;
        const PreparedPluginRender prepared { job, 4, 0.1, {} };
        try {
            prepared.render(constantBuffer(10, 0.5f), [&passes] { ++passes; });
            ADD_FAILURE() << "pass " << failingPass << " did not fail the render";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "pass " + std::to_string(failingPass) + " failed");
        }
        EXPECT_EQ(job->renders, failingPass);
        // The callback comes only after a pass has returned. A dropped output is counted, an
        // exception is not.
        EXPECT_EQ(passes, failingPass - 1) << "a failed pass is not counted";
    }
}

// A first pass holding one sample that is not finite fails the render, so its
// sound never reaches the chain's output; a feedback pass's is only dropped.
TEST(PreparedPluginRender, AFirstPassThatIsNotANumberFailsTheRender)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity() }) {
        const auto spoil = [bad](int, const AudioBufferPtr& input) {
            AudioBufferPtr output = halve(0, input);
            // Needs at least two channels and eight frames in the buffer. The bad sample sits on
            // the second channel, so looking at the first one alone would miss it.
            output->channel(1)[7] = bad;
            return output;
        };
        auto job = std::make_shared<ScriptedJob>(spoil);
        const PreparedPluginRender prepared { job, 3, 0.1, {} };
        EXPECT_THROW(prepared.render(constantBuffer(10, 0.5f)), NonFiniteOutputError) << bad;
        // The error comes straight after the first render, with no second try and no feedback
        // pass, though 3 iterations were asked for.
        EXPECT_EQ(job->renders, 1);

        const Outcome feedback = run([&spoil](int pass, const AudioBufferPtr& in) { return pass == 1 ? halve(pass, in) : spoil(pass, in); },
            3, constantBuffer(10, 0.5f));
        // Reads the very sample that was spoiled in pass 2: 0.25 is 0.5 halved once, so the result
        // is the first pass's output.
        EXPECT_EQ(feedback.output->channel(1)[7], 0.25f) << "the pass before";
    }
}

} // namespace
