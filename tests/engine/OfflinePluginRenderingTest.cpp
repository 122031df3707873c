/*
 * Drives the block renderers for effects and instruments with scripted closures in place of real
 * plug-ins. Each closure computes its samples from the running frame position and records what it
 * was asked for, so a test can check both the requests and the returned buffer. The limits come
 * from preferences, which the fixture writes before a render starts. The effect tests cover tail
 * growth, the silence cut, latency, early stops and refused requests, and the instrument tests
 * cover when note messages go out relative to the rendered segments.
 */
#include "engine/OfflinePluginRendering.h"

#include "core/HostDiagnostics.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An effect as the renderer sees it: the output at every frame it is asked for,
// from a function of the frame's position in the plug-in's output.
struct ScriptedEffect {
    explicit ScriptedEffect(std::function<float(int64_t frame)> function) : output(std::move(function)) { }

    std::function<float(int64_t frame)> output;
    // Frames asked for so far, after each block.
    std::vector<int64_t> fed;
    // Also the position handed to output, so it counts requested frames even when a block produces
    // fewer.
    int64_t asked = 0;
    // Frames each block produces of those asked (all when 0).
    int64_t producedPerBlock = 0;
    // Answers done from this block on (1-based; never when 0).
    int doneFromBlock = 0;

    // The closure captures this, so the effect must outlive the render that uses it. Its counters
    // carry on from call to call, so a second render would start at the old position.
    EffectBlockRenderer renderer()
    {
        return [this](int64_t frameCount, AudioBuffer& block) {
            // With producedPerBlock 100 and a request for 1000, frames 0 to 99 are written and the
            // next block starts at position 1000, so the 900 between are never generated.
            const int64_t produced = producedPerBlock > 0 ? std::min(producedPerBlock, frameCount) : frameCount;
            for (int c = 0; c < block.channelCount(); ++c) {
                for (int64_t i = 0; i < produced; ++i)
                    block.channel(c)[i] = output(asked + i);
            }
            // The shortened length is how the renderer learns that fewer frames came back than it
            // asked for.
            block.setFrameLength(produced);
            asked += frameCount;
            fed.push_back(asked);
            // The current block is already in fed, so doneFromBlock 2 answers true on the second
            // call, together with that block's audio.
            return doneFromBlock > 0 && static_cast<int>(fed.size()) >= doneFromBlock;
        };
    }
};

class OfflinePluginRenderingTest : public ::testing::Test {
protected:
    // Must run before the render. At 1000 Hz a maximum of 15 seconds means 15000 frames, counting
    // input and tail together.
    void setLimits(int maxFileSeconds, double trimSilenceSeconds)
    {
        preferences_.store().setValue("maxFileSeconds", maxFileSeconds);
        preferences_.store().setValue("trimSilenceSeconds", trimSilenceSeconds);
    }

    ScopedPreferenceStore preferences_;
};

bool contains(const std::vector<int64_t>& values, int64_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

// The effect sounds for 44100 + 17640 = 61740 frames, which is 1.4 s. The first tail step ends at
// 88200, leaving 0.6 s of silence, more than the 0.3 s needed, so no second step is asked for.
TEST_F(OfflinePluginRenderingTest, ATailIsCutWhereItFallsSilent)
{
    setLimits(15, 0.3);
    const int64_t input = 44100;
    ScriptedEffect effect { [](int64_t frame) { return frame < 44100 + 17640 ? 0.5f : 0.0f; } };
    const AudioBufferPtr result = renderEffectInBlocks({ 44100, 2 }, input, 0, 4096, effect.renderer());

    // One tail step of 1 s, then the scan finds silence at 1.4 s.
    EXPECT_EQ(effect.asked, input + 44100);
    ASSERT_EQ(result->frameLength(), input + 17640);
    EXPECT_EQ(result->channel(1)[1000], 0.5f);
    // The effect itself gives 0.5 at this frame, the last one before it goes silent, so a value
    // near zero shows that the end is faded rather than cut hard.
    EXPECT_LT(std::abs(result->channel(0)[result->frameLength() - 1]), 0.001f);
}

// Total tail doubles from 1 s to 8 s. Doubling again would give 16 s, but the 15 s cap less 1 s of
// input leaves 14 s. The alternating sign averages to zero while each sample stays at 0.3 in
// magnitude, so the signal must not count as silent.
TEST_F(OfflinePluginRenderingTest, ATailThatNeverFallsSilentGrowsUntilTheLengthCap)
{
    setLimits(15, 0.3);
    const double rate = 1000;
    ScriptedEffect effect { [](int64_t frame) { return frame % 2 ? 0.3f : -0.3f; } };
    const AudioBufferPtr result = renderEffectInBlocks({ rate, 1 }, 1000, 0, 256, effect.renderer());

    // Asked in steps up to 1 s, 2 s, 4 s, 8 s and finally 14 s of tail.
    for (const int64_t tail : { 1000, 2000, 4000, 8000, 14000 })
        EXPECT_TRUE(contains(effect.fed, 1000 + tail)) << tail;
    // Reaching exactly 15000 with blocks of 256 means that blocks are shortened at a step's end:
    // neither 2000 nor 15000 is a multiple of 256.
    EXPECT_EQ(effect.asked, 15000);
    EXPECT_EQ(result->frameLength(), 15000);
}

// The 15000 input frames fill the cap, leaving no room for a tail. The 30 latency frames are still
// asked for on top, since they are dropped from the front and would otherwise be missing at the
// end.
TEST_F(OfflinePluginRenderingTest, AnInputAsLongAsTheCapGetsNoTail)
{
    setLimits(15, 0.3);
    ScriptedEffect effect { [](int64_t) { return 0.25f; } };
    const AudioBufferPtr result = renderEffectInBlocks({ 1000, 2 }, 15000, 30, 4096, effect.renderer());
    EXPECT_EQ(effect.asked, 15030);
    EXPECT_EQ(result->frameLength(), 15000);
}

TEST_F(OfflinePluginRenderingTest, LatencyIsDroppedFromTheFront)
{
    setLimits(15, 0.3);
    const int64_t latency = 300;
    const int64_t input = 2000;
    // The plug-in's answer to input frame n comes out at frame n + latency.
    ScriptedEffect effect { [&](int64_t frame) {
        // Adding 1 makes the first answer non-zero, so a shift by one frame shows up. Dividing by
        // 4096 is exact in a float for these values, which allows the exact comparison below.
        const int64_t source = frame - latency;
        return source >= 0 && source < input ? static_cast<float>(source + 1) / 4096.0f : 0.0f;
    } };
    const AudioBufferPtr result = renderEffectInBlocks({ 1000, 2 }, input, latency, 512, effect.renderer());
    // The answer to the last input frame comes out at 2299. With the 300 leading frames gone, the
    // sound ends at 2000, which is where the cut falls.
    ASSERT_EQ(result->frameLength(), input);
    for (const int64_t frame : { 0, 1, 999, 1900 })
        EXPECT_EQ(result->channel(0)[frame], static_cast<float>(frame + 1) / 4096.0f) << frame;
}

// A true answer ends the render even before the input is used up: two blocks of 1000 give 2000
// frames although the input has 5000.
TEST_F(OfflinePluginRenderingTest, APlugInThatIsDoneOrShortOfFramesStopsBeingAsked)
{
    setLimits(15, 0.3);
    ScriptedEffect done { [](int64_t) { return 0.5f; } };
    done.doneFromBlock = 2;
    const AudioBufferPtr first = renderEffectInBlocks({ 1000, 2 }, 5000, 0, 1000, done.renderer());
    EXPECT_EQ(done.fed.size(), 2u);
    EXPECT_EQ(first->frameLength(), 2000);

    // Frames asked for count in full; only those produced are kept.
    ScriptedEffect short_ { [](int64_t) { return 0.5f; } };
    short_.producedPerBlock = 100;
    // Ten blocks of 1000 cover the input, and the tenth answers done, so no tail follows. Each
    // block adds 100 frames to the result, 1000 in all.
    short_.doneFromBlock = 10;
    const AudioBufferPtr second = renderEffectInBlocks({ 1000, 2 }, 10000, 0, 1000, short_.renderer());
    EXPECT_EQ(short_.asked, 10000);
    EXPECT_EQ(second->frameLength(), 1000);
}

// Even without input, one tail step of 1 s is asked for. The result is then a buffer of length
// zero, not null.
TEST_F(OfflinePluginRenderingTest, SilenceFromTheStartCutsAtTheStart)
{
    setLimits(15, 0.3);
    ScriptedEffect effect { [](int64_t) { return 0.0f; } };
    const AudioBufferPtr result = renderEffectInBlocks({ 1000, 2 }, 0, 0, 4096, effect.renderer());
    EXPECT_EQ(effect.asked, 1000);
    EXPECT_EQ(result->frameLength(), 0);
}

// The cap leaves 5 s of tail, shorter than the 10 s of silence required. The result therefore
// keeps all 6000 frames, although the effect is silent from frame 1200.
TEST_F(OfflinePluginRenderingTest, ASilenceLongerThanTheTailIsNeverFound)
{
    setLimits(6, 10.0);
    ScriptedEffect effect { [](int64_t frame) { return frame < 1200 ? 0.5f : 0.0f; } };
    const AudioBufferPtr result = renderEffectInBlocks({ 1000, 2 }, 1000, 0, 4096, effect.renderer());
    EXPECT_EQ(effect.asked, 6000);
    EXPECT_EQ(result->frameLength(), 6000);
}

TEST_F(OfflinePluginRenderingTest, RequestsOutOfBoundsAreRefusedBeforeAnythingIsAsked)
{
    setLimits(15, 0.3);
    struct Case {
        const char* name;
        AudioFormat format;
        int64_t latency;
        int64_t blockSize;
        // The error expected unless a case names its own; here only the latency case does.
        std::string error = "couldNotAllocateOutputBuffer";
    };
    // The latency is 48000 × 86400 = 4147200000 frames, more than 32 bits hold with a sign, hence
    // the 64-bit literal. The block size is likewise shifted as a 64-bit value, because shifting a
    // 32-bit int by 32 is undefined.
    const std::vector<Case> cases {
        { "a latency of a day", { 48000, 2 }, 48000LL * 86400, 4096, "latencyTooLong(frames: 4147200000)" },
        { "no block", { 48000, 2 }, 0, 0 },
        { "a block beyond 32 bits", { 48000, 2 }, 0, int64_t { 1 } << 32 },
        { "no channels", { 48000, 0 }, 0, 4096 },
        { "no sample rate", { 0, 2 }, 0, 4096 },
    };
    for (const Case& c : cases) {
        ScriptedEffect effect { [](int64_t) { return 0.0f; } };
        try {
            renderEffectInBlocks(c.format, 1000, c.latency, c.blockSize, effect.renderer());
            ADD_FAILURE() << c.name;
        } catch (const PluginRenderError& error) {
            EXPECT_EQ(error.what(), c.error) << c.name;
        }
        // A refusal has to come before the first block, so the closure must not have run at all.
        EXPECT_EQ(effect.asked, 0) << c.name;
    }
}

TEST_F(OfflinePluginRenderingTest, TheClosuresErrorsPassThroughUnchanged)
{
    setLimits(15, 0.3);
    int calls = 0;
    EXPECT_THROW(renderEffectInBlocks({ 1000, 2 }, 5000, 0, 1000,
                     [&](int64_t, AudioBuffer&) -> bool {
                         if (++calls == 3)
                             throw std::logic_error("plug-in failed");
                         return false;
                     }),
        std::logic_error);
    // The exception leaves on the third call, and the closure is not called again after it.
    EXPECT_EQ(calls, 3);
}

TEST_F(OfflinePluginRenderingTest, TheCutIsLoggedWhenDiagnosticsAreOn)
{
    setLimits(15, 0.3);
    HostDiagnostics::setEnabled(true);
    HostDiagnostics::setEchoesToStandardError(false);
    HostDiagnostics::clear();
    ScriptedEffect effect { [](int64_t frame) { return frame < 1500 ? 0.5f : 0.0f; } };
    renderEffectInBlocks({ 1000, 2 }, 1000, 0, 4096, effect.renderer());
    // The lines are copied while diagnostics are on. They are switched off before the assertions,
    // because a failing ASSERT returns at once and would leave them on for later tests.
    const std::vector<std::string> lines = HostDiagnostics::lines();
    HostDiagnostics::setEnabled(false);
    ASSERT_FALSE(lines.empty());
    // 1000 input frames plus one tail step make 2000 written, and the sound stops at 1500. The cut
    // removes only silence, so the peak is 0.5 on both sides of it.
    EXPECT_NE(lines.back().find("render-peak: peak before the cut 0.500000, after 0.500000; framesWritten 2000, "
                                "finalCutPoint 1500, originalFrameCount 1000, latencyFrames 0"),
        std::string::npos)
        << lines.back();
}

namespace {

// What an instrument was sent, and at which of its frames.
struct Message {
    bool on;
    int64_t pitch;
    int64_t frame;
    bool operator==(const Message&) const = default;
};

// Stands in for an instrument: it logs each note message with the number of frames rendered so
// far, which is the frame where the next segment begins, and logs the length of each segment.
struct ScriptedInstrument {
    std::vector<Message> messages;
    std::vector<int64_t> segments;
    int64_t rendered = 0;

    AudioBufferPtr render(int64_t frames, const std::vector<TimedNoteEvent>& events, int64_t blockSize,
        const AudioFormat& format = { 1000, 2 })
    {
        // The renderer advances both variables. After the render, position must match the frames
        // actually rendered, and next must have passed the last event, so that none is left
        // unsent.
        int64_t position = 0;
        size_t next = 0;
        AudioBufferPtr result = renderInstrumentInBlocks(
            format, frames, 0, blockSize, position, next, events,
            [this](int64_t pitch, int64_t) { messages.push_back({ true, pitch, rendered }); },
            [this](int64_t pitch, int64_t) { messages.push_back({ false, pitch, rendered }); },
            [this](int64_t count, float* left, float* right) {
                for (int64_t i = 0; i < count; ++i) {
                    left[i] = 0.5f;
                    // Only the right channel stops at frame 1500; the left stays at 0.5.
                    right[i] = rendered + i < 1500 ? 0.5f : 0.0f;
                }
                segments.push_back(count);
                rendered += count;
            });
        EXPECT_EQ(position, rendered);
        EXPECT_EQ(next, events.size());
        return result;
    }
};

// The time in seconds assumes the 1000 Hz of render's default format. An event with velocity 0
// arrives as a note-off.
TimedNoteEvent at(int64_t frame, int64_t pitch, int64_t velocity)
{
    return { frame, { static_cast<double>(frame) / 1000, pitch, velocity } };
}

} // namespace

// The events at frame 100 split the first block of 256 into 100 and 156 frames, after which the
// block grid continues with a full 256. Events sharing a frame keep their list order, so 62 goes
// on before 60 goes off.
TEST_F(OfflinePluginRenderingTest, NotesAreSentBeforeTheSegmentThatStartsAtTheirFrame)
{
    setLimits(15, 0.3);
    ScriptedInstrument instrument;
    instrument.render(1000, { at(0, 60, 100), at(100, 62, 90), at(100, 60, 0), at(1000, 62, 0) }, 256);
    const std::vector<Message> expected {
        { true, 60, 0 },
        { true, 62, 100 },
        { false, 60, 100 },
        // At the start of the first tail block.
        { false, 62, 1000 },
    };
    EXPECT_EQ(instrument.messages, expected);
    EXPECT_EQ(std::vector<int64_t>(instrument.segments.begin(), instrument.segments.begin() + 3),
        (std::vector<int64_t> { 100, 156, 256 }));
}

// Events are taken in list order, not sorted. The one at 100 waits behind the one at 500, and by
// then its frame has passed, so both go out at 500.
TEST_F(OfflinePluginRenderingTest, ALateEventIsSentAtTheNextSegment)
{
    setLimits(15, 0.3);
    ScriptedInstrument instrument;
    instrument.render(1000, { at(500, 60, 100), at(100, 61, 100) }, 256);
    const std::vector<Message> expected { { true, 60, 500 }, { true, 61, 500 } };
    EXPECT_EQ(instrument.messages, expected);
}

TEST_F(OfflinePluginRenderingTest, AnInstrumentNeedsTwoChannels)
{
    setLimits(15, 0.3);
    ScriptedInstrument instrument;
    try {
        // The call throws, so the checks after the render inside the helper are not reached.
        instrument.render(1000, {}, 256, { 1000, 1 });
        ADD_FAILURE();
    } catch (const PluginRenderError& error) {
        EXPECT_EQ(error.kind(), PluginRenderError::Kind::renderFailed);
    }
}
