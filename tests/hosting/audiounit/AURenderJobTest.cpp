/*
 * Checks the jobs that render audio or a note through a backend's render instance. Making a job
 * copies the editor instance's state, then moves the tracked parameters by random amounts and sets
 * up modulation for those the unit has. A scripted random source replaces the real one, so every
 * move is known beforehand and the number of draws can be checked. The results are read from three
 * places: the job's reported values, the render instance's parameters, and the audio or events
 * that the unit produced or received.
 */
#include "hosting/audiounit/AUNoteRenderJob.h"
#include "hosting/audiounit/AUPluginBackend.h"
#include "hosting/audiounit/AUPluginRenderJob.h"

#include "core/PreferenceStore.h"
#include "core/RandomSource.h"
#include "hosting/audiounit/AudioUnitTestSupport.h"
#include "support/ScriptedRandomSource.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// mutateValue's draws (0 … 2^53) that move a value by −span, 0 and +span.
constexpr uint64_t drawDown = 0;
// Draws map linearly onto the span, so half of 2^53 lands in its middle, where nothing moves.
constexpr uint64_t drawStill = uint64_t { 1 } << 52;
constexpr uint64_t drawUp = uint64_t { 1 } << 53;

// Keeps editorAudio, to which the backends hold a raw pointer, alive until after the test body and
// its local backends are gone.
class AURenderJobTest : public ::testing::Test {
protected:
    std::shared_ptr<AUPluginBackend> makeBackend(std::shared_ptr<const AudioUnitComponent> component)
    {
        AUPluginBackend::Environment environment;
        environment.editorAudio = &editorAudio;
        return AUPluginBackend::make(std::move(component), std::move(environment));
    }

    static float plain(const std::shared_ptr<AudioUnit>& unit, uint64_t address)
    {
        return unit->parameterTree()->parameterWithAddress(address)->value();
    }

    ScopedPreferenceStore preferences;
    EditorAudioThread editorAudio;
};

// A constant level lets a test read the unit's gain straight from the output samples. The buffer
// is made by capacity, so its length has to be set before it counts as filled.
AudioBufferPtr constantInput(float level, double seconds, double rate = 44100)
{
    auto buffer = std::make_shared<AudioBuffer>(2, static_cast<int64_t>(seconds * rate), rate);
    for (int c = 0; c < 2; ++c)
        std::fill(buffer->channel(c), buffer->channel(c) + buffer->frameCapacity(), level);
    buffer->setFrameLength(buffer->frameCapacity());
    return buffer;
}

} // namespace

TEST_F(AURenderJobTest, AJobCopiesTheEditorsStateAndMovesTheTrackedParameters)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
    backend->setNormalizedValue(TestEffect::feedback, 1.0 / 3.0);

    // Draws are used in the order of the tracked addresses: gain gets the upward one and tone the
    // downward one. If address 99 took a draw as well, tone would not get its own.
    ScriptedRandomSource random { drawUp, drawDown };
    ScopedRandomSource scoped(random);
    // An address the unit does not have is skipped and takes no draw.
    const std::shared_ptr<PluginRenderJob> job
        = backend->makeRenderJob({ TestEffect::gain, 99, TestEffect::tone }, 0.25, {});
    EXPECT_EQ(random.remaining(), 0u);

    // Tone starts at about 0.566 and moves down by the full 0.25 to about 0.316, which is close to
    // 178 in plain terms.
    const double tone = std::log(50.0) / std::log(1000.0) - 0.25;
    const std::map<uint64_t, double> values = job->normalizedValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_DOUBLE_EQ(values.at(TestEffect::gain), 0.75);
    EXPECT_NEAR(values.at(TestEffect::tone), tone, 1e-12);

    const std::shared_ptr<AudioUnit>& render = backend->renderAudioUnit();
    EXPECT_EQ(plain(render, TestEffect::gain), 1.5f);
    EXPECT_NEAR(plain(render, TestEffect::tone), 20 * std::pow(1000.0, tone), 1e-3);
    EXPECT_NEAR(plain(render, TestEffect::feedback), 0.3f, 1e-6); // from the editor's state
    // The move stays in the render instance; the editor still shows the gain the user left.
    EXPECT_EQ(plain(backend->editorAudioUnit(), TestEffect::gain), 1.0f);

    // The render goes through the moved instance.
    const AudioBufferPtr output = job->render(constantInput(0.2f, 0.05));
    // Guards the reads of frame 100 below. An input of 0.2 through the moved gain of 1.5 gives
    // 0.3.
    ASSERT_GT(output->frameLength(), 100);
    EXPECT_NEAR(output->channel(0)[100], 0.3f, 1e-6);
    EXPECT_NEAR(output->channel(1)[100], 0.3f, 1e-6);
}

TEST_F(AURenderJobTest, EveryMoveStartsAgainFromTheJobsStartingValue)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
    // The middle draw leaves gain at 0.5 despite the deviation of 0.25, so the starting value of
    // the job is known.
    ScriptedRandomSource random { drawStill };
    ScopedRandomSource scoped(random);
    const std::shared_ptr<PluginRenderJob> job
        = backend->makeRenderJob({ TestEffect::gain }, 0.25, rampModulation(TestEffect::gain));
    auto* auJob = dynamic_cast<AUPluginRenderJob*>(job.get());
    ASSERT_NE(auJob, nullptr);
    ASSERT_TRUE(auJob->modulation());
    const ModulationRuntime& runtime = *auJob->modulation()->runtime;
    // At frame 0 the ramp has added nothing yet, so this reads the bare value that the modulation
    // is built on. The reference to the runtime is taken once, which means mutate has to update
    // that same runtime and not replace it.
    const auto baseNow = [&] { return runtime.values(0, 44100).at(0).second; };
    EXPECT_DOUBLE_EQ(baseNow(), 0.5);

    const std::shared_ptr<AudioUnit>& render = backend->renderAudioUnit();
    // Two moves up by the whole span land on the same value: draws, not a walk.
    for (int i = 0; i < 2; ++i) {
        random.push(drawUp);
        // From 0.5 an upward move gives 0.75, or 1.5 plain, both times. A walk would reach 1.0 on
        // the second round. One draw is queued per round, so the unknown address must not take
        // any.
        job->mutate({ TestEffect::gain, 99 }, 0.25);
        EXPECT_EQ(plain(render, TestEffect::gain), 1.5f);
        EXPECT_DOUBLE_EQ(baseNow(), 0.75);
    }
    // Deviation 0 restores the starting value; the job keeps reporting it.
    random.push(drawUp);
    job->mutate({ TestEffect::gain }, 0);
    EXPECT_EQ(plain(render, TestEffect::gain), 1.0f);
    EXPECT_DOUBLE_EQ(baseNow(), 0.5);
    EXPECT_DOUBLE_EQ(job->normalizedValues().at(TestEffect::gain), 0.5);
}

TEST_F(AURenderJobTest, OnlyParametersTheUnitHasAreModulated)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
    ModulationSetup both = rampModulation(99);
    // The unknown item comes first, so the filter has to carry on past it to find gain.
    both.items.push_back(rampModulation(TestEffect::gain).items.front());
    struct Case {
        const char* name;
        ModulationSetup setup;
        size_t kept;
    };
    const Case cases[] = {
        { "none", {}, 0 },
        { "unknown only", rampModulation(99), 0 },
        { "unknown and gain", both, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<PluginRenderJob> job = backend->makeRenderJob({}, 0, c.setup);
        const std::optional<AUModulationContext>& modulation = dynamic_cast<AUPluginRenderJob&>(*job).modulation();
        // When no item is left there is no modulation context at all, not one with an empty list.
        ASSERT_EQ(modulation.has_value(), c.kept > 0);
        if (modulation) {
            EXPECT_EQ(modulation->runtime->setup().items.size(), c.kept);
            EXPECT_EQ(modulation->scales.size(), c.kept);
            EXPECT_TRUE(modulation->scales.contains(TestEffect::gain));
        }
    }
}

TEST_F(AURenderJobTest, AModulatedRenderMovesTheParameterAroundItsMovedValue)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestEffectComponent());
    ScriptedRandomSource random { drawDown };
    ScopedRandomSource scoped(random);
    // Gain moves from 0.5 to 0.25 (plain 0.5), then rises with a 2 Hz ramp by up to 0.5.
    const std::shared_ptr<PluginRenderJob> job
        = backend->makeRenderJob({ TestEffect::gain }, 0.25, rampModulation(TestEffect::gain, 2, 0.5));
    TestAudioUnit& unit = testUnit(backend->renderAudioUnit());
    // Clears what was recorded while the job was being made, so that entry 0 is the first change
    // of the render itself.
    unit.clearRecord();
    const AudioBufferPtr output = job->render(constantInput(0.2f, 0.2));

    const ModulationRuntime& runtime = *dynamic_cast<AUPluginRenderJob&>(*job).modulation()->runtime;
    const std::vector<TestAudioUnit::AppliedParameter> applied = unit.appliedParameters();
    // The input has 0.2 × 44100 = 8820 frames. Steps of 128 start at 0, 128 and so on up to 8704 =
    // 68 × 128, which makes 69.
    ASSERT_GE(applied.size(), 69u); // every 128 frames over the input
    EXPECT_FLOAT_EQ(applied[0].value, 0.5f);
    // One ramp at 2 Hz takes 0.5 s, longer than the 0.2 s of input, so it never wraps and late
    // values lie above early ones.
    EXPECT_GT(applied[68].value, applied[1].value);
    for (size_t i = 0; i < 69; ++i) {
        SCOPED_TRACE(i);
        const auto frame = static_cast<int64_t>(128 * i);
        EXPECT_EQ(applied[i].address, TestEffect::gain);
        EXPECT_EQ(applied[i].sampleTime, frame);
        // The runtime gives normalised values, and gain's plain range of 0 to 2 accounts for the
        // factor 2.
        EXPECT_FLOAT_EQ(applied[i].value, static_cast<float>(2 * runtime.values(frame, 44100).at(0).second));
        // What the unit played follows the scheduled gain (up to the final fade).
        if (frame < 6000) {
            EXPECT_NEAR(output->channel(0)[frame], 0.2f * applied[i].value, 1e-5);
        }
    }
}

TEST_F(AURenderJobTest, ANoteJobPlaysItsNoteOnTheMovedInstrument)
{
    const std::shared_ptr<AUPluginBackend> backend = makeBackend(makeTestInstrumentComponent());
    ScriptedRandomSource random { drawUp };
    ScopedRandomSource scoped(random);
    // Address 7 is not one of the instrument's, so the single draw goes to level and lifts it to
    // 1.0, the top of its range.
    const std::shared_ptr<NoteRenderJob> job = waitForTask(backend->makeNoteRenderJob({ TestInstrument::level, 7 }, 0.5, {}));
    EXPECT_EQ(job->startingValues(), (std::map<uint64_t, double> { { TestInstrument::level, 1.0 } }));
    EXPECT_EQ(dynamic_cast<AUNoteRenderJob&>(*job).modulation(), std::nullopt);

    // Note 60 is 0x3C and velocity 100 is 0x64 in the events below. Half a second at 44100 Hz puts
    // the note-off 22050 samples after the note-on.
    const AudioBufferPtr output = job->renderNote(60, 100, 0.5, 120, 44100);
    ASSERT_TRUE(output);
    const std::vector<TestAudioUnit::ReceivedMIDI> midi = testUnit(backend->renderAudioUnit()).receivedMIDI();
    ASSERT_EQ(midi.size(), 2u);
    EXPECT_EQ(midi[0].bytes, (std::vector<uint8_t> { 0x90, 0x3C, 0x64 }));
    EXPECT_EQ(midi[1].bytes, (std::vector<uint8_t> { 0x80, 0x3C, 0x00 }));
    EXPECT_EQ(midi[1].sampleTime - midi[0].sampleTime, 22050);

    // Only the held part of the note is searched. With level at 1.0 the peak is the velocity
    // alone, 100 / 127, or about 0.787.
    float peak = 0;
    for (int64_t i = 0; i < 22050; ++i)
        peak = std::max(peak, std::abs(output->channel(0)[i]));
    EXPECT_NEAR(peak, 100.0f / 127.0f, 1e-3);
}
