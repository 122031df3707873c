// Processing blocks: notes at the frames their blocks start, more notes than a
// block takes, mono plug-ins fitted to the stereo chain, the conditions under
// which a block is refused, the transport the plug-in sees, and a reset. Our
// test plug-ins abort when the host breaks the protocol, so a wrong order of
// calls fails loudly.

#include "HostBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using TestSignals::ChannelSamples;

namespace {

// Test Sine's parameters (tests/fixtures/vst3/TestInstrument.cpp).
constexpr Steinberg::Vst::ParamID level = 1;
constexpr Steinberg::Vst::ParamID notesReceived = 4;
constexpr Steinberg::Vst::ParamID songPosition = 9;
constexpr Steinberg::Vst::ParamID barPosition = 10;

bool silentBetween(const std::vector<float>& samples, size_t first, size_t end)
{
    return std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(first),
        samples.begin() + static_cast<std::ptrdiff_t>(end), [](float sample) { return sample == 0.0f; });
}

TEST(VST3PluginHostProcessing, NotesSoundFromTheFirstFrameOfTheirBlock)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", false, 64);
    ASSERT_TRUE(host);
    // Blocks of uneven sizes: a note queued before a block starts exactly at its first frame.
    const int32_t blocks[] = { 64, 37, 50, 64, 13 };
    ChannelSamples output = stereoSilence(64 + 37 + 50 + 64 + 13);
    size_t start = 0;
    for (size_t block = 0; block < std::size(blocks); ++block) {
        if (block == 1)
            host->sendNoteOn(69, 1.0f);
        if (block == 3)
            host->sendNoteOff(69);
        ASSERT_TRUE(host->processInstrumentLeftOut(&output[0][start], &output[1][start], blocks[block]));
        start += static_cast<size_t>(blocks[block]);
    }
    const size_t noteOn = 64;
    const size_t noteOff = 64 + 37 + 50;
    EXPECT_TRUE(silentBetween(output[0], 0, noteOn));
    EXPECT_NE(output[0][noteOn], 0.0f);
    EXPECT_NE(output[0][noteOff - 1], 0.0f);
    EXPECT_TRUE(silentBetween(output[0], noteOff, output[0].size()));
    EXPECT_EQ(output[0], output[1]);
    EXPECT_EQ(host->processCallCount(), 5);
}

// A block hands the plug-in at most 64 events; the rest go first into the next
// block, so no note-off is lost and no note is left hanging.
TEST(VST3PluginHostProcessing, NotesBeyondABlocksEventsWaitForTheNextBlock)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, 256);
    ASSERT_TRUE(host);
    const auto notesCounted = [&] {
        runMainThreadQueue();
        return static_cast<int>(std::lround(host->normalizedValueForParameter(notesReceived) * 1024.0));
    };
    for (int16_t pitch = 20; pitch < 90; ++pitch)
        host->sendNoteOn(pitch, 0.5f);
    for (int16_t pitch = 20; pitch < 90; ++pitch)
        host->sendNoteOff(pitch);

    ChannelSamples output = stereoSilence(256);
    ASSERT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), 256));
    EXPECT_EQ(notesCounted(), 64);
    ASSERT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), 256)); // 6 on, 58 off
    EXPECT_EQ(notesCounted(), 70);
    EXPECT_FALSE(silentBetween(output[0], 0, 256)) << "12 notes still sound";
    ASSERT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), 256)); // the last 12 off
    EXPECT_TRUE(silentBetween(output[0], 0, 256)) << "every note was ended";

    // A note-on and a note-off of one pitch in one block: both arrive, the on first.
    host->sendNoteOn(60, 1.0f);
    host->sendNoteOff(60);
    ASSERT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), 256));
    EXPECT_EQ(notesCounted(), 71);
    EXPECT_TRUE(silentBetween(output[0], 0, 256));
}

// A block the plug-in answers with an error is reported as failed but has run:
// what it took from the queues is gone and it is counted.
TEST(VST3PluginHostProcessing, ABlockThePluginAnswersWithAnErrorHasStillRun)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("ErrorInProcess"), true, "", false, 256);
    ASSERT_TRUE(host);
    ChannelSamples output = stereoSilence(256);
    host->sendNoteOn(69, 1.0f);
    EXPECT_FALSE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), 256)) << "the plug-in's error";
    EXPECT_EQ(host->processCallCount(), 1);
    ASSERT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), 256));
    EXPECT_TRUE(silentBetween(output[0], 0, 256)) << "the note went with the failed block";
    host->sendNoteOn(69, 1.0f);
    ASSERT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), 256));
    EXPECT_FALSE(silentBetween(output[0], 0, 256));
    EXPECT_EQ(host->processCallCount(), 3);
}

// While one thread processes, another queues notes and changes: each note reaches
// the plug-in once, in order (every note ends), and the last change wins.
TEST(VST3PluginHostProcessing, NotesAndChangesFromAnotherThreadArriveOnceEach)
{
    constexpr Steinberg::Vst::ParamID echo = 8;
    constexpr int notes = 600;
    constexpr int32_t block = 64;
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, block);
    ASSERT_TRUE(host);
    std::atomic<bool> queueing = true;
    std::thread processing([&] {
        ChannelSamples output = stereoSilence(block);
        while (queueing.load())
            EXPECT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), block));
    });
    while (host->processCallCount() == 0)
        std::this_thread::yield();
    for (int note = 0; note < notes; ++note) {
        const auto pitch = static_cast<int16_t>(24 + note % 80);
        host->sendNoteOn(pitch, 0.5f);
        host->queueParameterChange(static_cast<double>(note) / notes, echo);
        host->sendNoteOff(pitch);
    }
    queueing.store(false);
    processing.join();

    // Whatever is still queued fits into a few more blocks.
    const ChannelSamples tail = renderInstrument(*host, (2 * notes / VST3PluginHost::eventsPerBlock + 2) * block, block);
    runMainThreadQueue();
    EXPECT_EQ(std::lround(host->normalizedValueForParameter(notesReceived) * 1024.0), notes);
    EXPECT_EQ(host->normalizedValueForParameter(echo), static_cast<double>(notes - 1) / notes);
    EXPECT_TRUE(silentBetween(tail[0], tail[0].size() - block, tail[0].size())) << "a note was left hanging";
}

struct MonoCase {
    std::string name;
    std::string bundle;
    bool isInstrument;
    std::string classID;
    // Left and right input (effects); absent inputs are null.
    std::optional<float> left;
    std::optional<float> right;
    // Every output sample on both channels, or none when only left == right is checked.
    std::optional<float> expected;
};

// Mono plug-ins in the stereo chain: their input is the average of left and
// right, and their one output goes to both sides; an absent input is silence.
TEST(VST3PluginHostProcessing, FitsMonoPluginsAndAbsentInputsToTheStereoChain)
{
    const std::string effects = testBundle("TestEffects");
    const MonoCase cases[] = {
        { "mono effect, left 1 right 0", effects, false, testClassID(testEffectsBundle, 2), 1.0f, 0.0f, 0.5f },
        { "mono effect, no inputs", effects, false, testClassID(testEffectsBundle, 2), {}, {}, 0.0f },
        { "stereo effect, no inputs", effects, false, testClassID(testEffectsBundle, 1), {}, {}, 0.0f },
        { "mono instrument", testBundle("TestMultiClass"), true, testClassID(testMultiClassBundle, 4), {}, {}, {} },
        { "ZamDelay", zamBundle("ZamDelay"), false, "", 0.25f, 0.75f, {} },
    };
    constexpr int32_t frames = 512;
    for (const MonoCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<VST3PluginHost> host = preparedHost(c.bundle, c.isInstrument, c.classID, false, frames);
        ASSERT_TRUE(host);
        std::vector<float> left(frames, c.left.value_or(0.0f));
        std::vector<float> right(frames, c.right.value_or(0.0f));
        ChannelSamples output(2, std::vector<float>(frames, 99.0f));
        for (int block = 0; block < 20; ++block) {
            if (c.isInstrument) {
                if (block == 0)
                    host->sendNoteOn(57, 1.0f);
                ASSERT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), frames));
            } else {
                ASSERT_TRUE(host->processLeftIn(c.left ? left.data() : nullptr, c.right ? right.data() : nullptr,
                    output[0].data(), output[1].data(), frames));
            }
        }
        EXPECT_EQ(output[0], output[1]);
        if (c.expected)
            EXPECT_EQ(output[0], std::vector<float>(frames, *c.expected));
        else
            EXPECT_GT(TestSignals::peak(output), 0.01f);
    }
}

// A stereo plug-in is handed the caller's buffers; the test effect's latency of
// 100 frames shows where the input went.
TEST(VST3PluginHostProcessing, StereoBlocksRunInTheCallersBuffers)
{
    std::shared_ptr<VST3PluginHost> host
        = preparedHost(testBundle("TestEffects"), false, testClassID(testEffectsBundle, 1), false, 256);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->latencySamples(), 100);
    ChannelSamples input = stereoSilence(512);
    input[0][200] = 1.0f;
    input[1][200] = -0.5f;
    const ChannelSamples output = processEffect(*host, input, 256);
    ChannelSamples expected = stereoSilence(512);
    expected[0][300] = 1.0f;
    expected[1][300] = -0.5f;
    EXPECT_EQ(output, expected);
}

// Test Sine's latency follows its Latency parameter (128 frames a step); its
// controller announces the change with a restart request that needs no action.
TEST(VST3PluginHostProcessing, ReportsTheLatencyThePluginTakesOn)
{
    constexpr Steinberg::Vst::ParamID latency = 6;
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, 256);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->latencySamples(), 0);
    host->setNormalizedValue(3.0 / 8.0, latency);
    EXPECT_EQ(host->latencySamples(), 0) << "the processor has not taken the value yet";
    renderInstrument(*host, 256, 256);
    runMainThreadQueue();
    EXPECT_EQ(host->latencySamples(), 384);
    EXPECT_TRUE(host->isPrepared());
    EXPECT_EQ(host->displayStringForParameter(latency), "384 samples");
}

// A refused block calls nothing and consumes nothing: its queued change reaches
// the next block that runs.
TEST(VST3PluginHostProcessing, RefusesBlocksOutsideThePreparedLimits)
{
    const std::string mono = testClassID(testEffectsBundle, 2);
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestEffects"), false, mono, false, 512);
    ASSERT_TRUE(host);
    std::vector<float> input(513, 0.5f);
    ChannelSamples output = stereoSilence(513);
    host->queueParameterChange(1.0, level);
    EXPECT_FALSE(host->processLeftIn(input.data(), input.data(), output[0].data(), output[1].data(), 513));
    EXPECT_FALSE(host->processLeftIn(input.data(), input.data(), output[0].data(), output[1].data(), 0));
    EXPECT_FALSE(host->processLeftIn(input.data(), input.data(), output[0].data(), output[1].data(), -1));
    EXPECT_FALSE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), 512)) << "not an instrument";
    EXPECT_EQ(host->processCallCount(), 0);
    ASSERT_TRUE(host->processLeftIn(input.data(), input.data(), output[0].data(), output[1].data(), 512));
    EXPECT_EQ(output[0][0], 1.0f) << "the change queued before the refused blocks";
    EXPECT_EQ(host->processCallCount(), 1);

    host->stopProcessing();
    EXPECT_FALSE(host->processLeftIn(input.data(), input.data(), output[0].data(), output[1].data(), 512));

    std::shared_ptr<VST3PluginHost> instrument = preparedHost(testBundle("TestInstrument"), true, "", false, 512);
    ASSERT_TRUE(instrument);
    EXPECT_FALSE(instrument->processLeftIn(nullptr, nullptr, output[0].data(), output[1].data(), 512))
        << "an instrument host has no main input";
    EXPECT_EQ(instrument->processCallCount(), 0);
}

// The transport advances by the frames processed, in quarter notes at the tempo,
// with the bar position on whole 4/4 bars.
TEST(VST3PluginHostProcessing, GivesThePluginTheSongPositionAtItsTempo)
{
    constexpr int32_t block = 441;
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, block);
    ASSERT_TRUE(host);
    ChannelSamples output = stereoSilence(block);
    // The plug-in reports the position it was given at the start of each block.
    const auto positionAfter = [&](int blocks) {
        for (int i = 0; i < blocks; ++i)
            EXPECT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), block));
        EXPECT_TRUE(host->processInstrumentLeftOut(output[0].data(), output[1].data(), block));
        runMainThreadQueue();
        return std::pair(host->normalizedValueForParameter(songPosition) * 1024.0,
            host->normalizedValueForParameter(barPosition) * 1024.0);
    };
    EXPECT_EQ(positionAfter(100), std::pair(2.0, 0.0)) << "1 s at 120 bpm";
    EXPECT_EQ(positionAfter(149), std::pair(5.0, 4.0)) << "2.5 s";

    host->setTempo(60.0);
    host->resetTransport();
    EXPECT_EQ(positionAfter(0), std::pair(0.0, 0.0));
    EXPECT_EQ(positionAfter(499), std::pair(5.0, 4.0)) << "5 s at 60 bpm";
}

TEST(VST3PluginHostProcessing, ResetEndsNotesAndTailsButStaysPrepared)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", false, 256);
    ASSERT_TRUE(host);
    host->sendNoteOn(60, 1.0f);
    EXPECT_GT(TestSignals::peak(renderInstrument(*host, 256, 256)), 0.1f);
    host->resetProcessing();
    EXPECT_TRUE(host->isPrepared());
    EXPECT_EQ(TestSignals::peak(renderInstrument(*host, 256, 256)), 0.0f);

    // The effect's delay line is emptied too.
    std::shared_ptr<VST3PluginHost> effect
        = preparedHost(testBundle("TestEffects"), false, testClassID(testEffectsBundle, 1), false, 256);
    ASSERT_TRUE(effect);
    ChannelSamples input = stereoSilence(256);
    input[0][250] = 1.0f;
    processEffect(*effect, input, 256);
    effect->resetProcessing();
    EXPECT_EQ(TestSignals::peak(processEffect(*effect, stereoSilence(256), 256)), 0.0f);
    EXPECT_EQ(effect->processCallCount(), 2);
}

} // namespace
