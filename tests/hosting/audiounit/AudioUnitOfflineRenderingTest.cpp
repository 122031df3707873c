/*
 * Renders a scripted effect and instrument offline and checks both the returned audio and what the
 * unit saw while it was pulled. Settings decide how a unit behaves or fails; after the render the
 * tests read back its lists of transport answers, applied parameters and MIDI. Expected figures
 * follow from the unit's own arithmetic: an echo of 0.1 s, a gain and a sine voice. A change to
 * that arithmetic, or to the block, slice or pre-roll lengths, therefore moves the numbers here.
 */
#include "hosting/audiounit/AudioUnitOfflineRendering.h"

#include "core/PreferenceStore.h"
#include "engine/OfflinePluginRendering.h"
#include "hosting/audiounit/AUModulationContext.h"
#include "hosting/audiounit/AudioUnitError.h"
#include "hosting/audiounit/AudioUnitTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TestSignals;

namespace {

class AudioUnitOfflineRenderingTest : public ::testing::Test {
protected:
    AudioUnitOfflineRenderingTest()
    {
        preferences_.store().setValue("maxFileSeconds", 15);
        preferences_.store().setValue("trimSilenceSeconds", 0.3);
    }

    ScopedPreferenceStore preferences_;
};

// One flag picks both the component and the ordering mode, so a case cannot pair an instrument
// with the effect rules.
std::vector<ChannelLayout> candidates(TestAudioUnitSettings settings, bool effect)
{
    const auto unit = instantiate(effect ? makeTestEffectComponent(settings) : makeTestInstrumentComponent(settings));
    return orderChannelCandidates(*unit, effect);
}

} // namespace

TEST_F(AudioUnitOfflineRenderingTest, AnEffectRendersItsInputThroughTheUnit)
{
    const auto unit = instantiate(makeTestEffectComponent());
    // Feedback starts at 0, so the echo adds nothing and each output frame before the fade is half
    // the input frame.
    setPlain(*unit, TestEffect::gain, 0.5f);
    const AudioBufferPtr input = sine(2, 44100, 44100, 440, 0.5f, 1.0);
    const AudioBufferPtr result = renderAudioUnitOffline(*unit, input, nullptr, 120);

    // Nothing rings on: the result ends with the input, faded over its last 0.05 s.
    ASSERT_EQ(result->channelCount(), 2);
    ASSERT_EQ(result->frameLength(), 44100);
    // The fade takes the last 2205 of 44100 frames, from 41895 on, so the frames compared stop
    // short of it.
    for (const int64_t frame : { 0, 1, 1000, 40000 }) {
        for (int c = 0; c < 2; ++c)
            EXPECT_FLOAT_EQ(result->channel(c)[frame], 0.5f * input->channel(c)[frame]) << frame;
    }
    EXPECT_EQ(unit->resetCount(), 1);
    EXPECT_TRUE(unit->isOffline());
    EXPECT_EQ(unit->maximumFramesToRender(), 4096u);
    EXPECT_FALSE(unit->renderResourcesAllocated());
    // Without modulation the unit is pulled once per block of up to 4096 frames.
    const std::vector<TestAudioUnit::TransportAnswer> answers = unit->transportAnswers();
    ASSERT_FALSE(answers.empty());
    // 44100 frames are ten blocks of 4096 and a rest of 3140, so the later calls are bounded and
    // not pinned to one size.
    EXPECT_EQ(answers[0].frames, 4096u);
    for (const TestAudioUnit::TransportAnswer& answer : answers)
        EXPECT_LE(answer.frames, 4096u);
}

TEST_F(AudioUnitOfflineRenderingTest, AnEchoRingsOnPastTheInputUntilItFades)
{
    const auto unit = instantiate(makeTestEffectComponent());
    setPlain(*unit, TestEffect::feedback, 0.5f);
    // The input lasts 2205 frames, half the echo's 4410, so the repeats do not overlap and each
    // can be compared with one input frame.
    const AudioBufferPtr input = sine(2, 2205, 44100, 440);
    const AudioBufferPtr result = renderAudioUnitOffline(*unit, input, nullptr, 120);

    // Each echo 0.1 s later at half the level: about 1.4 s until −85 dBFS.
    EXPECT_GT(result->frameLength(), 44100);
    EXPECT_LT(result->frameLength(), 44100 * 2);
    // Input frame 100 comes back at 4510 with factor 0.5 and at 8920 with 0.5 × 0.5 = 0.25.
    EXPECT_FLOAT_EQ(result->channel(0)[4410 + 100], 0.5f * input->channel(0)[100]);
    EXPECT_FLOAT_EQ(result->channel(1)[8820 + 100], 0.25f * input->channel(1)[100]);
    EXPECT_LT(std::abs(result->channel(0)[result->frameLength() - 1]), 1e-4);
}

TEST_F(AudioUnitOfflineRenderingTest, TheUnitsLatencyIsDropped)
{
    TestAudioUnitSettings settings;
    // 0.01 s is 441 frames at 44100 Hz. The unit puts out that many zeros first, so result frame 0
    // matches input frame 0 once they are skipped.
    settings.latencySeconds = 0.01;
    const auto unit = instantiate(makeTestEffectComponent(settings));
    // A ramp changes from frame to frame and shows a shift that a constant signal would hide.
    const AudioBufferPtr input = ramp(2, 10000, 44100, 1e-5);
    const AudioBufferPtr result = renderAudioUnitOffline(*unit, input, nullptr, 120);
    ASSERT_EQ(result->frameLength(), 10000);
    for (const int64_t frame : { 0, 1, 5000, 7000 })
        EXPECT_FLOAT_EQ(result->channel(0)[frame], input->channel(0)[frame]) << frame;
}

TEST_F(AudioUnitOfflineRenderingTest, ChannelLayoutsAreTriedInTheOrderTheUnitPrefers)
{
    using L = ChannelLayout;
    const std::vector<L> effectOrder { { 2, 2 }, { 1, 1 }, { 1, 2 }, { 2, 1 } };
    // Capabilities are a flat list of pairs, inputs then outputs. Layouts that a pair matches move
    // to the front and the rest keep the default order: { 1, -2 } takes one input and either
    // output count, so (1, 1) and (1, 2) lead, then come (2, 2) and (2, 1).
    struct Case {
        std::vector<int> capabilities;
        bool effect;
        std::vector<L> expected;
    };
    const std::vector<Case> cases {
        { {}, true, effectOrder },
        { { 1 }, true, effectOrder },
        { { -1, -1 }, true, effectOrder },
        { { 1, 1 }, true, { { 1, 1 }, { 2, 2 }, { 1, 2 }, { 2, 1 } } },
        { { 1, -2 }, true, { { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 1 } } },
        { { -1, 1 }, true, { { 1, 1 }, { 2, 1 }, { 2, 2 }, { 1, 2 } } },
        { { 2, 1, 1, 2 }, true, { { 1, 2 }, { 2, 1 }, { 2, 2 }, { 1, 1 } } },
        // A last odd number is ignored.
        { { 1, 1, 2 }, true, { { 1, 1 }, { 2, 2 }, { 1, 2 }, { 2, 1 } } },
        { { 0, 1 }, false, { { 0, 1 }, { 0, 2 } } },
        // An instrument's input count does not matter.
        { { 2, 2 }, false, { { 0, 2 }, { 0, 1 } } },
        { { 0, -1 }, false, { { 0, 2 }, { 0, 1 } } },
    };
    for (const Case& c : cases) {
        TestAudioUnitSettings settings;
        settings.channelCapabilities = c.capabilities;
        EXPECT_EQ(candidates(settings, c.effect), c.expected) << ::testing::PrintToString(c.capabilities);
    }
}

TEST_F(AudioUnitOfflineRenderingTest, AMonoUnitGetsAMonoInputAndFillsBothChannels)
{
    TestAudioUnitSettings settings;
    settings.channelCapabilities = { 1, 1 };
    settings.refusedInputChannels = { 2 };
    settings.refusedOutputChannels = { 2 };
    const auto unit = instantiate(makeTestEffectComponent(settings));
    // The channels differ so that the downmix shows: (0.2 + 0.4) / 2 = 0.3, where a copy of one
    // channel would give 0.2 or 0.4.
    const AudioBufferPtr input = generated(2, 4410, 44100, [](int c, int64_t) { return c == 0 ? 0.2 : 0.4; });
    const AudioBufferPtr result = renderAudioUnitOffline(*unit, input, nullptr, 120);
    EXPECT_EQ(unit->inputBusFormat(0).channelCount, 1);
    ASSERT_EQ(result->channelCount(), 2);
    EXPECT_FLOAT_EQ(result->channel(0)[10], 0.3f);
    EXPECT_FLOAT_EQ(result->channel(1)[10], 0.3f);

    // A mono input renders in stereo too.
    const AudioBufferPtr mono = renderAudioUnitOffline(*unit, constant(1, 4410, 44100, 0.25f), nullptr, 120);
    // This is a second render on the same unit, so the first must have released its resources: the
    // unit refuses a format while they are allocated.
    EXPECT_EQ(mono->channelCount(), 2);
    EXPECT_FLOAT_EQ(mono->channel(1)[10], 0.25f);
}

TEST_F(AudioUnitOfflineRenderingTest, ALayoutNoneAcceptsFailsWithTheUnitsReason)
{
    TestAudioUnitSettings settings;
    // Refusing both 1 and 2 input channels rules out all four effect layouts, so each attempt
    // fails while the formats are set.
    settings.refusedInputChannels = { 1, 2 };
    const auto effect = instantiate(makeTestEffectComponent(settings));
    try {
        renderAudioUnitOffline(*effect, constant(2, 1000, 44100, 0.5f), nullptr, 120);
        ADD_FAILURE();
    } catch (const PluginRenderError& error) {
        // The unit throws an AudioUnitError; it arrives as a PluginRenderError that carries the
        // unit's message.
        EXPECT_EQ(error.kind(), PluginRenderError::Kind::formatNotSupported);
        // The last layout tried was (2, 1).
        EXPECT_EQ(error.detail(), "The test unit does not take 2 input channels.");
    }
    EXPECT_FALSE(effect->renderResourcesAllocated());
    EXPECT_EQ(effect->renderCount(), 0);

    settings = {};
    settings.hasOutputBus = false;
    const auto instrument = instantiate(makeTestInstrumentComponent(settings));
    try {
        renderAudioUnitNoteOffline(*instrument, {}, nullptr, 0.5, 44100, 120);
        ADD_FAILURE();
    } catch (const PluginRenderError& error) {
        EXPECT_EQ(error.kind(), PluginRenderError::Kind::formatNotSupported);
        EXPECT_EQ(error.detail(), "The test unit has no such output bus.");
    }
}

TEST_F(AudioUnitOfflineRenderingTest, FailuresOfTheUnitEndTheRenderAndReleaseItsResources)
{
    TestAudioUnitSettings settings;
    settings.failsToAllocate = true;
    const auto refusing = instantiate(makeTestEffectComponent(settings));
    // A failed allocation comes through as the unit's own AudioUnitError, unlike a refused format,
    // which is turned into a PluginRenderError.
    EXPECT_THROW(renderAudioUnitOffline(*refusing, constant(2, 1000, 44100, 0.5f), nullptr, 120), AudioUnitError);

    settings = {};
    // The unit's render call returns -1 here after a successful allocation, so this case also
    // covers giving the resources back on the way out.
    settings.failsToRender = true;
    const auto failing = instantiate(makeTestEffectComponent(settings));
    try {
        renderAudioUnitOffline(*failing, constant(2, 1000, 44100, 0.5f), nullptr, 120);
        ADD_FAILURE();
    } catch (const PluginRenderError& error) {
        EXPECT_EQ(error.kind(), PluginRenderError::Kind::renderFailed);
    }
    EXPECT_FALSE(failing->renderResourcesAllocated());

    settings = {};
    // The note list is empty, so it is the missing MIDI input that ends the render and not a
    // message that failed to go out.
    settings.hasMIDIInput = false;
    const auto deaf = instantiate(makeTestInstrumentComponent(settings));
    try {
        renderAudioUnitNoteOffline(*deaf, {}, nullptr, 0.5, 44100, 120);
        ADD_FAILURE();
    } catch (const PluginRenderError& error) {
        EXPECT_EQ(error.kind(), PluginRenderError::Kind::renderFailed);
    }
    EXPECT_FALSE(deaf->renderResourcesAllocated());
}

TEST_F(AudioUnitOfflineRenderingTest, TheTransportFollowsEveryRenderCall)
{
    const auto unit = instantiate(makeTestEffectComponent());
    renderAudioUnitOffline(*unit, constant(2, 10000, 48000, 0.5f), nullptr, 0);
    const std::vector<TestAudioUnit::TransportAnswer> answers = unit->transportAnswers();
    ASSERT_GE(answers.size(), 3u);
    for (const TestAudioUnit::TransportAnswer& answer : answers) {
        EXPECT_TRUE(answer.host.musicalContextAnswered);
        // A tempo below 1 is raised to 1.
        EXPECT_EQ(answer.host.tempo, 1);
        EXPECT_EQ(answer.host.samplePosition, static_cast<double>(answer.sampleTime));
        // At 1 beat per minute a beat lasts 60 s: frame 4096 is 4096 / 48000 / 60, about 0.00142
        // beats.
        EXPECT_DOUBLE_EQ(answer.host.beatPosition, answer.host.samplePosition / 48000 / 60);
        EXPECT_EQ(answer.host.flags, AudioUnit::transportStateMoving);
    }
}

TEST_F(AudioUnitOfflineRenderingTest, ModulatedValuesAreScheduledEvery128Frames)
{
    const auto unit = instantiate(makeTestEffectComponent());
    const std::optional<AUModulationContext> modulation
        = AUModulationContext::make(rampModulation(TestEffect::tone), unit->parameterTree().get());
    ASSERT_TRUE(modulation);
    renderAudioUnitOffline(*unit, constant(2, 8192, 44100, 0.5f), &*modulation, 120);

    const std::vector<TestAudioUnit::AppliedParameter> applied = unit->appliedParameters();
    const std::vector<TestAudioUnit::TransportAnswer> answers = unit->transportAnswers();
    // Two input blocks of 4096 frames: 32 slices each, one value per slice.
    ASSERT_GE(applied.size(), 64u);
    EXPECT_EQ(applied.size(), answers.size());
    const AUParameterScale scale = modulation->scales.at(TestEffect::tone);
    for (size_t j = 0; j < applied.size(); ++j) {
        const auto position = static_cast<int64_t>(128 * j);
        EXPECT_EQ(applied[j].address, TestEffect::tone);
        EXPECT_EQ(applied[j].sampleTime, position);
        if (j + 1 < applied.size()) {
            EXPECT_EQ(answers[j].frames, 128u);
        }
        EXPECT_EQ(answers[j].host.samplePosition, static_cast<double>(position));
        // The expectation comes from the same runtime and scale as the render, so the test checks
        // when values land and not the curve itself.
        const double expected = scale.denormalize(modulation->runtime->values(position, 44100).at(0).second);
        EXPECT_FLOAT_EQ(applied[j].value, static_cast<float>(expected)) << j;
    }
    // The ramp climbs from the base, the parameter's value of 1000.
    EXPECT_FLOAT_EQ(applied[0].value, 1000.0f);
    // Slice 63 starts at frame 8064, about 0.18 s in. A 2 Hz ramp starts over after 0.5 s, so it
    // is still climbing.
    EXPECT_GT(applied[63].value, applied[1].value);
}

TEST_F(AudioUnitOfflineRenderingTest, ANoteIsPlayedAfterThePreRoll)
{
    const auto unit = instantiate(makeTestInstrumentComponent());
    const AudioBufferPtr result
        = renderAudioUnitNoteOffline(*unit, { { 0, 60, 100 }, { 0.5, 60, 0 } }, nullptr, 0.5, 44100, 120);

    const std::vector<TestAudioUnit::ReceivedMIDI> midi = unit->receivedMIDI();
    ASSERT_EQ(midi.size(), 2u);
    EXPECT_EQ(midi[0].bytes, (std::vector<uint8_t> { 0x90, 0x3C, 0x64 }));
    // The pre-roll is 0.15 s: 0.15 × 44100 = 6615 frames.
    EXPECT_EQ(midi[0].sampleTime, 6615);
    // A velocity of 0 goes out as a note-off, status 0x80, rather than as a silent note-on.
    EXPECT_EQ(midi[1].bytes, (std::vector<uint8_t> { 0x80, 0x3C, 0x00 }));
    EXPECT_EQ(midi[1].sampleTime, 6615 + 22050);

    // The transport starts again at 0 when the note starts.
    for (const TestAudioUnit::TransportAnswer& answer : unit->transportAnswers()) {
        if (answer.sampleTime >= 6615) {
            EXPECT_EQ(answer.host.samplePosition, static_cast<double>(answer.sampleTime - 6615));
        }
    }
    // The note sounds for 0.5 s, then its release rings on and is trimmed.
    ASSERT_EQ(result->channelCount(), 2);
    EXPECT_GT(result->frameLength(), 22050);
    EXPECT_LT(result->frameLength(), 44100 * 2);
    // Two neighbouring frames are added because a sine may be near zero in one of them. Sound this
    // early also shows that the silent pre-roll was cut.
    EXPECT_GT(std::abs(result->channel(0)[100]) + std::abs(result->channel(0)[101]), 0.0f);
    EXPECT_FLOAT_EQ(result->channel(1)[5000], result->channel(0)[5000]);
    EXPECT_FALSE(unit->renderResourcesAllocated());
}

TEST_F(AudioUnitOfflineRenderingTest, NoteMessagesKeepToMIDIDataBytes)
{
    const auto unit = instantiate(makeTestInstrumentComponent());
    // 200 and 300 are cut to 127 and -4 is raised to 0. A data byte has its top bit clear, so 200
    // (0xC8) sent as it is would read as a status byte.
    renderAudioUnitNoteOffline(*unit, { { 0, 200, 300 }, { 0.1, -4, 0 } }, nullptr, 0.1, 44100, 120);
    const std::vector<TestAudioUnit::ReceivedMIDI> midi = unit->receivedMIDI();
    ASSERT_EQ(midi.size(), 2u);
    EXPECT_EQ(midi[0].bytes, (std::vector<uint8_t> { 0x90, 0x7F, 0x7F }));
    EXPECT_EQ(midi[1].bytes, (std::vector<uint8_t> { 0x80, 0x00, 0x00 }));
}

TEST_F(AudioUnitOfflineRenderingTest, AModulatedNoteIsScheduledBeforeThePreRollAndPerSlice)
{
    const auto unit = instantiate(makeTestInstrumentComponent());
    const std::optional<AUModulationContext> modulation
        = AUModulationContext::make(rampModulation(TestInstrument::level), unit->parameterTree().get());
    ASSERT_TRUE(modulation);
    renderAudioUnitNoteOffline(*unit, { { 0, 60, 100 }, { 0.1, 60, 0 } }, &*modulation, 0.1, 44100, 120);

    const std::vector<TestAudioUnit::AppliedParameter> applied = unit->appliedParameters();
    ASSERT_GT(applied.size(), 2u);
    // Once at position 0 before the pre-roll, then from the note on every 128 frames.
    EXPECT_EQ(applied[0].sampleTime, 0);
    EXPECT_EQ(applied[1].sampleTime, 6615);
    // Both values are the modulation at note position 0, so the unit passes the pre-roll with the
    // value the note starts on.
    EXPECT_EQ(applied[1].value, applied[0].value);
    // Slices count from the note and not from the render start: 6615 is no multiple of 128.
    EXPECT_EQ(applied[2].sampleTime, 6615 + 128);
}
