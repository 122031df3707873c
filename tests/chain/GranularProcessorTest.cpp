/*
 * Renders granular sound from synthetic sources and checks the result against values worked out by
 * hand. Tests of a single control start from singleGrain, change a few fields, call process and
 * read the sound back through samples. Others call the stages directly: normalizeSource,
 * renderGrains, mixStereo and applyFades. The last tests go in through granularSettings and
 * renderModule, where module parameters and preferences become Settings. The random source and the
 * preference store are shared state, so a test replaces them with scoped objects that must be in
 * place before the render that reads them.
 */
#include "chain/LFOShape.h"
#include "chain/ModuleProcessor.h"
#include "chain/modules/GranularProcessor.h"
#include "core/PreferenceStore.h"
#include "support/ScriptedRandomSource.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace GranularProcessor;
using namespace TestSignals;

namespace {

// At this rate a millisecond is 8 frames, so 100 ms is 800 frames and 5 ms is 40. Many expected
// frame numbers below are written out for it and would have to change with it.
constexpr double signalRate = 8000;

// Copies one channel into a vector so that == compares whole renders sample by sample. The channel
// must exist in the buffer.
std::vector<float> samples(const AudioBufferPtr& buffer, int channel)
{
    return { buffer->channel(channel), buffer->channel(channel) + buffer->frameLength() };
}

// No randomness and no jitter: one forward grain a second, 100 ms long with a
// trapezoid envelope (flat over its middle half), read from the middle of the
// source at its own pitch, in a 1 s result with full width.
Settings singleGrain()
{
    // Fields not set here keep their defaults. The one grain fills frames 0 to 799 of 8000; the
    // next onset would fall on frame 8000, just past the end, so a longer duration or a higher
    // rate brings in more grains.
    Settings settings;
    settings.seed = 1;
    settings.grainsPerSecond.constant = 1;
    settings.grainsRandom.constant = 0;
    settings.lengthMilliseconds.constant = 100;
    settings.lengthRandom.constant = 0;
    settings.tune.constant = 0;
    settings.tuneRandom.constant = 0;
    settings.positionRandom.constant = 0;
    settings.levelRandom.constant = 0;
    settings.minimumJitter = false;
    settings.direction = Direction::forward;
    settings.envelope = Envelope::trapezoid;
    settings.width.constant = 1;
    settings.durationSeconds = 1;
    return settings;
}

// The pitch ratio of a sine over [from, to): rising zero crossings, interpolated.
double measuredHertz(const std::vector<float>& channel, size_t from, size_t to)
{
    // A crossing's position is at least 0, so −1 can stand for "none found yet".
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (size_t i = from; i + 1 < to; ++i) {
        // Taking 0 on the left side and not on the right counts a sample of exactly 0 once, and
        // keeps the divisor below from being 0. For −0.1 followed by 0.3 the crossing lies −0.1 /
        // −0.4 = 0.25 of the way to the next frame.
        if (channel[i] <= 0 && channel[i + 1] > 0) {
            const double at = static_cast<double>(i) + channel[i] / (channel[i] - channel[i + 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // N crossings enclose N − 1 periods: 51 crossings spread over 4000 frames give 50 / 4000 ×
    // 8000 = 100 Hz. With fewer than two the result is 0, whose log2 is minus infinity in the
    // callers, so their range checks fail.
    return crossings > 1 ? (crossings - 1) / (last - first) * signalRate : 0;
}

} // namespace

TEST(GranularProcessor, OutputIsStereoOfTheDurationEndingOnSilence)
{
    struct Case {
        double durationSeconds;
        double sampleRate;
        int64_t maxFrames;
        int inputChannels;
        int64_t expectedFrames;
    };
    const int64_t unbounded = std::numeric_limits<int64_t>::max();
    // The length is the duration times the sample rate, held between one frame and maxFrames: 1.5
    // × 8000 = 12000, 4 × 8000 is cut to 1000, and 0.00001 × 8000 = 0.08 still gives one frame.
    // The lower bound wins when maxFrames is 0. Mono and three-channel inputs both have to come
    // out as stereo.
    const Case cases[] = {
        { 4, 44100, unbounded, 1, 176400 },
        { 1.5, signalRate, unbounded, 2, 12000 },
        { 1.5, signalRate, unbounded, 3, 12000 },
        { 4, signalRate, 1000, 2, 1000 },
        { 0.00001, signalRate, unbounded, 1, 1 },
        { 1, signalRate, 0, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.durationSeconds << " s at " << c.sampleRate << ", " << c.inputChannels
                                        << " channels");
        auto input = noise(c.inputChannels, 2000, c.sampleRate);
        Settings settings;
        settings.seed = 3;
        settings.durationSeconds = c.durationSeconds;
        settings.maxFrames = c.maxFrames;
        const AudioBufferPtr output = process(input, settings);
        // Compares the buffers' identity, not their samples: a render has to be a new buffer,
        // while an input that can't be read is handed back as it is.
        ASSERT_NE(output, input);
        EXPECT_EQ(output->channelCount(), 2);
        EXPECT_EQ(output->frameLength(), c.expectedFrames);
        EXPECT_EQ(output->frameCapacity(), c.expectedFrames);
        EXPECT_EQ(output->sampleRate(), c.sampleRate);
        // A one-frame result is left out, as it is both the first frame and the last.
        if (c.expectedFrames > 1) {
            EXPECT_EQ(output->channel(0)[c.expectedFrames - 1], 0.0f);
            EXPECT_EQ(output->channel(1)[c.expectedFrames - 1], 0.0f);
        }
    }
}

TEST(GranularProcessor, InputsWithNothingToReadComeBackThemselves)
{
    const Settings settings;
    // In turn: one frame too few, a single frame, no channels, a sample rate of 0, and null, which
    // comes back as null.
    const AudioBufferPtr inputs[] = {
        noise(2, 16, signalRate),
        noise(1, 1, signalRate),
        AudioBuffer::make(0, 1000, signalRate),
        noise(2, 1000, 0),
        nullptr,
    };
    for (const AudioBufferPtr& input : inputs)
        EXPECT_EQ(process(input, settings), input);
    // 17 frames is the shortest source that process renders, one more than the first row above, so
    // the two pin the limit from both sides.
    const AudioBufferPtr shortest = noise(1, 17, signalRate);
    EXPECT_NE(process(shortest, settings), shortest);
}

TEST(GranularProcessor, SeededRendersRepeatAndChannelsHaveTheirOwnStreams)
{
    const AudioBufferPtr mono = noise(1, 4000, signalRate);
    Settings settings;
    settings.durationSeconds = 0.5;
    // Width has to be full for the two channels' own random streams to show; narrowing blends
    // them, and at 0 they are identical.
    settings.width.constant = 1;
    settings.seed = 42;
    const AudioBufferPtr first = process(mono, settings);
    const AudioBufferPtr again = process(mono, settings);
    EXPECT_EQ(samples(first, 0), samples(again, 0));
    EXPECT_EQ(samples(first, 1), samples(again, 1));
    EXPECT_NE(samples(first, 0), samples(first, 1)) << "a mono source still gives two different channels";

    // The neighbouring seed must already give another sound, so seeds need not be far apart.
    settings.seed = 43;
    EXPECT_NE(samples(process(mono, settings), 0), samples(first, 0));

    settings.seed = 42;
    settings.width.constant = 0;
    const AudioBufferPtr narrow = process(mono, settings);
    EXPECT_EQ(samples(narrow, 0), samples(narrow, 1)) << "Width 0 folds both channels into one";
}

TEST(GranularProcessor, WithoutASeedEachRenderTakesOneSystemDraw)
{
    const AudioBufferPtr mono = noise(1, 4000, signalRate);
    Settings settings;
    settings.durationSeconds = 0.5;
    {
        // The script holds a single value, so remaining() at 0 shows that the render took it. That
        // the render seeded with the same number matches shows that the draw is used as the seed
        // itself, unaltered.
        ScriptedRandomSource script { 0xC0FFEE };
        ScopedRandomSource installed(script);
        const AudioBufferPtr drawn = process(mono, settings);
        EXPECT_EQ(script.remaining(), 0u);
        settings.seed = 0xC0FFEE;
        const AudioBufferPtr seeded = process(mono, settings);
        EXPECT_EQ(samples(drawn, 0), samples(seeded, 0));
        EXPECT_EQ(samples(drawn, 1), samples(seeded, 1));
        // Clears the seed again, since the two renders after this block must draw their own. The
        // block's end also takes the scripted source away before they run.
        settings.seed.reset();
    }
    EXPECT_NE(samples(process(mono, settings), 0), samples(process(mono, settings), 0))
        << "unseeded renders differ";
}

TEST(GranularProcessor, GrainLengthFollowsLengthPitchAndSource)
{
    struct Case {
        int64_t sourceFrames;
        double lengthMilliseconds;
        double tune;
        int64_t expectedFrames;
    };
    // Length in frames is milliseconds × 8, at least 40 for ordinary sources, and pitching down
    // doesn't lengthen it. The readable span is 17 frames less than the source: 1000 frames leave
    // 983. Read at double speed, the 15983 frames left of 16000 last 7991 output frames.
    const Case cases[] = {
        { 16000, 100, 0, 800 },
        { 16000, 5, 0, 40 },
        { 16000, 1, 0, 40 }, // held at 5 ms
        { 16000, 3, 0, 40 }, // never under 5 ms of frames
        { 16000, 100, -12, 800 },
        { 16000, 1000, 12, 7991 }, // an octave up reads twice the source: at most the readable span
        { 1000, 500, 0, 983 }, // never longer than the readable span
        { 17, 100, 0, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceFrames << " frames, " << c.lengthMilliseconds << " ms, tune "
                                        << c.tune);
        // A constant source: every grain shows its envelope at 0.9 (the normalised peak).
        const AudioBufferPtr steady = constant(1, c.sourceFrames, signalRate, 0.5f);
        Settings settings = singleGrain();
        settings.lengthMilliseconds.constant = c.lengthMilliseconds;
        settings.tune.constant = c.tune;
        const std::vector<float> left = samples(process(steady, settings), 0);
        int64_t firstSounding = -1;
        int64_t lastSounding = -1;
        // The first and last non-zero samples mark the grain's ends. This works because the
        // envelope is already above 0 on its first frame and still is on its last; a source with
        // zeros of its own would hide the edges.
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i] != 0) {
                if (firstSounding < 0)
                    firstSounding = static_cast<int64_t>(i);
                lastSounding = static_cast<int64_t>(i);
            }
        }
        EXPECT_EQ(firstSounding, 0);
        EXPECT_EQ(lastSounding - firstSounding + 1, c.expectedFrames);
        EXPECT_NEAR(left[static_cast<size_t>(c.expectedFrames / 2)], 0.9, 1e-5);
        // An eighth of the grain lies halfway up the rise, which takes the first quarter. The
        // envelope is sampled at frame centres, hence the 0.5: with 800 frames, frame 100 has 4 ×
        // 100.5 / 800 = 0.5025, so the output is about 0.452.
        const int64_t rising = c.expectedFrames / 8;
        const double shape = 4 * (static_cast<double>(rising) + 0.5) / static_cast<double>(c.expectedFrames);
        EXPECT_NEAR(left[static_cast<size_t>(rising)], 0.9 * shape, 1e-4) << "the envelope's rise";
    }
}

TEST(GranularProcessor, UnpitchedGrainsReadWholeSourceFramesEitherWay)
{
    const int64_t frames = 16000;
    // On a ramp each source frame has its own value, so an output sample tells which frame was
    // read.
    const AudioBufferPtr rising = ramp(1, frames, signalRate, 1.0 / static_cast<double>(frames));
    // The normalised ramp: peak 0.9.
    const auto normalised = [&](int64_t i) { return 0.9 * static_cast<double>(i) / static_cast<double>(frames - 1); };
    // The grain's 800 frames are centred on the source's middle: they start at frame 7600.
    for (Direction direction : { Direction::forward, Direction::reverse }) {
        Settings settings = singleGrain();
        settings.direction = direction;
        const std::vector<float> left = samples(process(rising, settings), 0);
        // Over the envelope's flat middle the grain is the source itself.
        for (int64_t k = 200; k < 600; ++k) {
            // Frame 200 reads source frame 7800 forwards and 8199 in reverse. Neighbouring frames
            // differ by 0.9 / 15999, about 0.000056, which is more than the tolerance, so a read
            // one frame off fails.
            const int64_t read = direction == Direction::forward ? 7600 + k : 7600 + 799 - k;
            ASSERT_NEAR(left[static_cast<size_t>(k)], normalised(read), 1e-5) << "frame " << k;
        }
    }
}

TEST(GranularProcessor, TuneAndQuantizeSetTheGrainPitch)
{
    struct Case {
        double tune;
        Quantize quantize;
        Scale scale;
        int64_t customNotes;
        double expectedSemitones;
    };
    // Quantizing goes to the nearest allowed note, octaves included: with only the root allowed,
    // 5.4 is nearer to 0 than to 12, but 7 is nearer to 12. Bit n of customNotes allows the note n
    // semitones above the root, so 1 << 3 pulls 2.2 to 3.
    const Case cases[] = {
        { 0, Quantize::off, Scale::major, 0, 0 },
        { 12, Quantize::off, Scale::major, 0, 12 },
        { -12, Quantize::off, Scale::major, 0, -12 },
        { 5.4, Quantize::off, Scale::major, 0, 5.4 },
        { 5.4, Quantize::scale, Scale::major, 0, 5 },
        { 6.5, Quantize::scale, Scale::major, 0, 7 },
        { 5.4, Quantize::scale, Scale::octaves, 0, 0 },
        { 5.4, Quantize::custom, Scale::major, 0, 5.4 }, // an empty mask leaves the pitch
        { 5.4, Quantize::custom, Scale::major, 1, 0 }, // the root only: whole octaves
        { 7, Quantize::custom, Scale::major, 1, 12 },
        { 2.2, Quantize::custom, Scale::chromatic, 1 << 3, 3 },
    };
    // The source is three seconds long so that a one-second grain an octave up, which reads 16000
    // frames, fits without being shortened.
    const AudioBufferPtr tone = sine(1, 24000, signalRate, 100, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tune " << c.tune << " quantize " << int(c.quantize));
        Settings settings = singleGrain();
        settings.lengthMilliseconds.constant = 1000;
        settings.tune.constant = c.tune;
        settings.quantize = c.quantize;
        settings.scale = c.scale;
        settings.customNotes = c.customNotes;
        // Measured over the flat middle of the one 8000-frame grain.
        const double hertz = measuredHertz(samples(process(tone, settings), 0), 2000, 6000);
        EXPECT_NEAR(12 * std::log2(hertz / 100), c.expectedSemitones, 0.01);
    }
}

TEST(GranularProcessor, TuneRandomSpreadsPitchCubically)
{
    // Tune Random 0.5: 0.5³ × 24 = ±3 semitones around Tune.
    const AudioBufferPtr tone = sine(1, 24000, signalRate, 100, 1.0f);
    // Both start well outside the pitches that can occur, so the first seed replaces them.
    double lowest = 100;
    double highest = -100;
    // Each render holds one grain and so shows one pitch draw; the seeds supply the spread. The
    // 0.01 in the bounds below allows for measuring error.
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        Settings settings = singleGrain();
        settings.seed = seed;
        settings.lengthMilliseconds.constant = 1000;
        settings.tune.constant = 2;
        settings.tuneRandom.constant = 0.5;
        const double semitones = 12 * std::log2(measuredHertz(samples(process(tone, settings), 0), 2000, 6000) / 100);
        lowest = std::min(lowest, semitones);
        highest = std::max(highest, semitones);
    }
    EXPECT_GE(lowest, 2 - 3.01);
    EXPECT_LE(highest, 2 + 3.01);
    EXPECT_GT(highest - lowest, 4) << "the draws use most of the range";
}

TEST(GranularProcessor, ScanMovesThePositionThroughTheSourceAndWraps)
{
    // A 1 s ramp tells which source frame a grain read. Ten 20 ms grains a second;
    // the middle of the grain at onset O reads frame frac(scan × (O + 80) / 8000) × 8000.
    const int64_t frames = 8000;
    const AudioBufferPtr rising = ramp(1, frames, signalRate, 1.0 / static_cast<double>(frames));
    // The signs and sizes cover both directions and wrapping more than once in the 2.5 s result.
    for (double scan : { 1.0, -1.0, 2.0, 0.5 }) {
        Settings settings = singleGrain();
        settings.position.constant = 0;
        settings.scan.constant = scan;
        settings.grainsPerSecond.constant = 10;
        settings.lengthMilliseconds.constant = 20;
        settings.durationSeconds = 2.5;
        const std::vector<float> left = samples(process(rising, settings), 0);
        int checked = 0;
        // Begins at the second grain, which keeps onset − 2 from going below 0 in an unsigned
        // index. Grains of 160 frames every 800 leave silence between them, so the search for a
        // start begins in a gap.
        for (int64_t onset = 800; onset + 160 < 20000; onset += 800) {
            // For scan 1 and onset 800 this is 880 / 8000 = 0.11, source frame 880. For scan −1 it
            // is −0.11, and taking off its floor of −1 gives 0.89, frame 7120.
            double travelled = scan * static_cast<double>(onset + 80) / static_cast<double>(frames);
            travelled -= std::floor(travelled);
            const double middle = travelled * static_cast<double>(frames);
            if (middle < 400 || middle > 7400)
                continue; // near the ends the grain is held inside the source
            ++checked;
            // Onsets add up the grain intervals in floating point, so a grain may
            // start a frame early; its position follows the same sum.
            size_t start = static_cast<size_t>(onset) - 2;
            while (left[start] == 0)
                ++start;
            EXPECT_NEAR(left[start + 80], 0.9 * middle / (frames - 1), 1e-4) << "scan " << scan << " onset " << onset;
        }
        // Makes sure that the skipping above leaves enough grains for the test to mean something.
        EXPECT_GE(checked, 15);
    }
}

TEST(GranularProcessor, StaysFiniteAndBoundedOnNoiseSilenceAndAClick)
{
    const int64_t frames = 4000;
    const std::vector<std::pair<const char*, AudioBufferPtr>> sources {
        { "noise", noise(2, frames, signalRate) },
        { "silence", AudioBuffer::make(1, frames, signalRate) },
        { "click", impulse(1, frames, signalRate, frames / 2) },
        { "loud noise at 44.1 kHz",
            generated(2, 22050, 44100,
                [](int c, int64_t i) { return static_cast<double>((i * 7 + c) % 13) * 100 - 600; }) },
    };
    // Grains of 1000 ms starting 200 times a second pile up some 200 deep if not shortened, and
    // the tune settings ask for up to 24 + 24 semitones, which strains both the summing and the
    // reading past the source's end.
    Settings dense;
    dense.grainsPerSecond.constant = 200;
    dense.grainsRandom.constant = 0;
    dense.lengthMilliseconds.constant = 1000;
    dense.lengthRandom.constant = 0;
    dense.tune.constant = 24;
    dense.tuneRandom.constant = 1;
    dense.positionRandom.constant = 1;
    dense.levelRandom.constant = 1;
    Settings low;
    low.tune.constant = -24;
    low.tuneRandom.constant = 1;
    low.direction = Direction::reverse;
    low.scan.constant = -2;
    low.level.constant = 12;
    low.envelope = Envelope::halfSine;
    low.quantize = Quantize::scale;
    low.scale = Scale::pentatonic;
    const std::vector<std::pair<const char*, Settings>> settingsTable {
        { "defaults", Settings {} },
        { "dense and pitched up", dense },
        { "low, reversed, scanning back, loud", low },
    };
    for (const auto& [sourceName, source] : sources) {
        // Taken by value on purpose: the seed and duration set below change a copy and not the
        // table.
        for (auto [settingsName, settings] : settingsTable) {
            SCOPED_TRACE(testing::Message() << sourceName << ", " << settingsName);
            settings.seed = 5;
            settings.durationSeconds = 0.5;
            const AudioBufferPtr output = process(source, settings);
            float peak = 0;
            for (int c = 0; c < 2; ++c) {
                for (int64_t i = 0; i < output->frameLength(); ++i) {
                    const float sample = output->channel(c)[i];
                    // Has to come before the peak is updated, because std::max(peak, NaN) returns
                    // peak and a NaN would go unnoticed.
                    ASSERT_TRUE(std::isfinite(sample)) << "channel " << c << " frame " << i;
                    peak = std::max(peak, std::abs(sample));
                }
            }
            // The margin covers float rounding in the scaling to the limit.
            EXPECT_LE(peak, 0.98f + 1e-6f);
            // Silence must stay exactly 0, so neither normalising nor limiting may divide by a
            // zero peak. The click has no lower bound, since grains may miss its single frame.
            if (std::string_view(sourceName) == "silence") {
                EXPECT_EQ(peak, 0.0f);
            } else if (std::string_view(sourceName) != "click") {
                EXPECT_GT(peak, 0.01f);
            }
        }
    }
}

TEST(GranularProcessor, RenderGrainsTakesTheShortestSources)
{
    Settings settings;
    settings.seed = 9;
    settings.grainsPerSecond.constant = 200;
    settings.grainsRandom.constant = 0;
    // Grains are at least 8 frames long, longer than these sources; every result
    // length puts some grain's onset among the last frames.
    for (const Channels& source : { Channels { { 0.1f, -0.5f } }, Channels { { 0.1f, -0.5f, 0.3f }, { 1, 0, 0 } } }) {
        // Onsets come every 8000 / 200 = 40 frames, and these 41 lengths cover each remainder of
        // 40, so the last onset falls at each possible distance from the end.
        for (int64_t frames = 1960; frames <= 2000; ++frames) {
            settings.durationSeconds = static_cast<double>(frames) / signalRate;
            const Channels output = renderGrains(source, settings, signalRate);
            ASSERT_EQ(output.size(), 2u);
            for (const std::vector<float>& channel : output) {
                ASSERT_EQ(channel.size(), size_t(frames));
                for (float sample : channel)
                    ASSERT_TRUE(std::isfinite(sample) && std::abs(sample) <= 0.98f);
            }
        }
    }
    // Nothing to read: the channels come back as they are.
    const Channels unreadable[] = { {}, { { 0.5f } }, { { 0.1f, 0.2f, 0.3f }, {} } };
    for (const Channels& source : unreadable)
        EXPECT_EQ(renderGrains(source, settings, signalRate), source);
    EXPECT_EQ(renderGrains({ { 0.1f, 0.2f, 0.3f } }, settings, 0), (Channels { { 0.1f, 0.2f, 0.3f } }));
}

TEST(GranularProcessor, SourceIsNormalisedToAPeakOfNineTenths)
{
    // One gain serves both channels, set by the largest magnitude in either: 0.9 / 2.0 = 0.45, so
    // 0.5 becomes 0.225 and the balance between channels is kept.
    const Channels loud = normalizeSource({ { 0.5f, -2.0f }, { 1.0f, 0.0f } });
    EXPECT_EQ(loud, (Channels { { 0.225f, -0.9f }, { 0.45f, 0.0f } }));
    // Normalising a peak of 1e-10 would take a gain of 9e9, which would turn rounding noise into
    // sound, so such a source is left alone.
    const Channels nearlySilent { { 1e-10f, -1e-10f } };
    EXPECT_EQ(normalizeSource(nearlySilent), nearlySilent);
}

TEST(GranularProcessor, MixSetsWidthAndLevel)
{
    struct Case {
        double width;
        double levelDB;
        float left;
        float right;
    };
    const double halfLevel = 20 * std::log10(0.5);
    // Width scales half the channels' difference around their mean. For 0.8 and 0.2 the mean is
    // 0.5 and the half difference 0.3, so width 0.5 gives 0.5 ± 0.15. These levels stay under
    // 0.98, so the limiter leaves them alone.
    const Case cases[] = {
        { 1, 0, 0.8f, 0.2f },
        { 0, 0, 0.5f, 0.5f },
        { 0.5, 0, 0.65f, 0.35f },
        { 1, halfLevel, 0.4f, 0.1f },
        { 2, 0, 0.8f, 0.2f }, // held at full width
        { -1, 0, 0.5f, 0.5f },
    };
    for (const Case& c : cases) {
        std::vector<float> left(1000, 0.8f);
        std::vector<float> right(1000, 0.2f);
        Settings settings;
        settings.width.constant = c.width;
        settings.level.constant = c.levelDB;
        mixStereo(left, right, settings, 1000);
        // Frame 500 lies well before the closing fade, so it shows width and level by themselves.
        EXPECT_NEAR(left[500], c.left, 1e-6) << c.width << " " << c.levelDB;
        EXPECT_NEAR(right[500], c.right, 1e-6) << c.width << " " << c.levelDB;
    }

    // A modulated width is read at every frame.
    std::vector<float> left(1000, 0.5f);
    std::vector<float> right(1000, 0.0f);
    Settings settings;
    // The curve's points lie 128 frames apart, so width is 0.5 at frame 64: mean 0.25 and half
    // difference 0.25 give 0.25 + 0.125 on the left and 0.25 − 0.125 on the right.
    settings.width.points = std::vector<double> { 0, 1 };
    mixStereo(left, right, settings, 1000);
    EXPECT_FLOAT_EQ(left[0], 0.25f);
    EXPECT_FLOAT_EQ(left[64], 0.375f);
    EXPECT_FLOAT_EQ(left[128], 0.5f);
    EXPECT_FLOAT_EQ(right[64], 0.125f);
}

TEST(GranularProcessor, MixLimitsThePeakThenFades)
{
    std::vector<float> left(1000, 2.0f);
    std::vector<float> right(1000, -1.0f);
    Settings settings;
    settings.width.constant = 1;
    settings.fadeInSeconds = 0.1;
    mixStereo(left, right, settings, 1000);
    EXPECT_FLOAT_EQ(left[500], 0.98f) << "scaled to a peak of 0.98";
    // Both channels share the limiter's gain, 0.98 / 2 = 0.49, although the right one alone needs
    // almost none; separate gains would shift the stereo image.
    EXPECT_FLOAT_EQ(right[500], -0.49f);
    EXPECT_FLOAT_EQ(left[50], 0.98f * 0.5f) << "the fade-in comes after the limit";
    EXPECT_EQ(left[0], 0.0f);
    // The closing 10 ms fade ends on 0.
    EXPECT_FLOAT_EQ(left[989], 0.98f);
    EXPECT_FLOAT_EQ(left[994], 0.98f * 0.5f);
    EXPECT_EQ(left[999], 0.0f);
    EXPECT_EQ(right[999], 0.0f);
}

TEST(GranularProcessor, FadesShrinkInProportionWhenTheyOverlap)
{
    struct Case {
        size_t frames;
        double sampleRate;
        double fadeIn;
        double fadeOut;
        size_t expectedIn;
        size_t expectedOut;
    };
    // When the two fades exceed the sound, both are scaled by length / sum: 0.3 s and 0.9 s over 1
    // s become 0.3 / 1.2 = 0.25 and 0.9 / 1.2 = 0.75, so they meet without overlapping. A negative
    // time counts as no fade.
    const Case cases[] = {
        { 4 * 44100, 44100, 10, 10, 2 * 44100, 2 * 44100 },
        { 1000, 1000, 0.1, 0, 100, 0 },
        { 1000, 1000, 0, 0.25, 0, 250 },
        { 1000, 1000, 0.6, 0.6, 500, 500 },
        { 1000, 1000, 0.3, 0.9, 250, 750 },
        { 1000, 1000, -1, 0.2, 0, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fadeIn << " s in, " << c.fadeOut << " s out over " << c.frames);
        std::vector<float> left(c.frames, 1.0f);
        std::vector<float> right(c.frames, -1.0f);
        applyFades(left, right, c.sampleRate, c.fadeIn, c.fadeOut);
        for (size_t k : { size_t { 0 }, size_t { 1 }, c.expectedIn / 2, c.expectedIn - 1 }) {
            // With no fade expected, expectedIn − 1 wraps round to the largest size_t; this check
            // drops it along with the other indices, before any of them is used.
            if (k < c.expectedIn) {
                EXPECT_FLOAT_EQ(left[k], float(double(k) / double(c.expectedIn))) << "in " << k;
            }
        }
        for (size_t k : { size_t { 0 }, size_t { 1 }, c.expectedOut / 2, c.expectedOut - 1 }) {
            if (k < c.expectedOut) {
                // The fade-out mirrors the fade-in, counted from the last frame, which is 0. It is
                // read from the right channel, held at −1, so both channels are seen to fade.
                EXPECT_FLOAT_EQ(right[c.frames - 1 - k], -float(double(k) / double(c.expectedOut))) << "out " << k;
            }
        }
        if (c.expectedIn + c.expectedOut < c.frames) {
            EXPECT_EQ(left[c.expectedIn], 1.0f) << "untouched between the fades";
        }
        EXPECT_EQ(left[0], c.expectedIn > 0 ? 0.0f : 1.0f);
    }
}

TEST(GranularProcessor, SettingsFromTheModuleParameters)
{
    ScopedPreferenceStore preferences;
    // Set before granularSettings runs, because the longest render is taken from this preference:
    // 3 s × 8000 frames.
    preferences.store().setValue("maxFileSeconds", 3);
    const ModuleParameters defaults(ModuleType::granular, {}, std::nullopt, 1000, signalRate);
    const Settings fromDefaults = granularSettings(defaults);
    const Settings expected;
    EXPECT_EQ(fromDefaults.position, expected.position);
    EXPECT_EQ(fromDefaults.grainsPerSecond, expected.grainsPerSecond);
    EXPECT_EQ(fromDefaults.tuneRandom, expected.tuneRandom);
    EXPECT_EQ(fromDefaults.width, expected.width);
    EXPECT_EQ(fromDefaults.quantize, Quantize::off);
    EXPECT_EQ(fromDefaults.scale, Scale::major);
    EXPECT_EQ(fromDefaults.customNotes, 2741);
    EXPECT_EQ(fromDefaults.direction, Direction::random);
    EXPECT_EQ(fromDefaults.envelope, Envelope::rampDown);
    EXPECT_EQ(fromDefaults.durationSeconds, 4);
    EXPECT_EQ(fromDefaults.maxFrames, 3 * 8000);
    EXPECT_FALSE(fromDefaults.seed.has_value());
    EXPECT_TRUE(fromDefaults.minimumJitter);
    EXPECT_TRUE(fromDefaults.antiAlias);

    // Choices round half away from zero; anything outside a list falls back.
    struct Case {
        double quantize, scale, direction, envelope;
        Quantize expectedQuantize;
        Scale expectedScale;
        Direction expectedDirection;
        Envelope expectedEnvelope;
    };
    // So 4.5 becomes 5, octaves, while 5.5 becomes 6, which is past the list and gives major. For
    // direction and envelope the fallback isn't the default: 2.5 becomes 3 and gives forward,
    // though an unset direction is random, and 6.5 gives sineSquared instead of rampDown.
    const Case cases[] = {
        { 0.49, -0.4, 0.49, 0.4, Quantize::off, Scale::chromatic, Direction::forward, Envelope::sineSquared },
        { 0.5, 4.5, 0.5, 3.2, Quantize::scale, Scale::octaves, Direction::reverse, Envelope::triangle },
        { 1.5, 5.5, 1.5, 6.4, Quantize::custom, Scale::major, Direction::random, Envelope::rampUp },
        { 2.5, -0.6, 2.5, 6.5, Quantize::off, Scale::major, Direction::forward, Envelope::sineSquared },
        { -1, 2, -1, -1, Quantize::off, Scale::minor, Direction::forward, Envelope::sineSquared },
    };
    for (const Case& c : cases) {
        const ModuleParameters parameters(ModuleType::granular,
            { { "Quantize", c.quantize }, { "Scale", c.scale }, { "Direction", c.direction },
                { "Envelope", c.envelope }, { "Custom Notes", 1.5 }, { "Duration", 2.5 }, { "Fade In", 0.25 },
                { "Fade Out", 0.75 } },
            std::nullopt, 1000, signalRate);
        const Settings settings = granularSettings(parameters);
        SCOPED_TRACE(testing::Message() << c.quantize << " " << c.scale << " " << c.direction << " " << c.envelope);
        EXPECT_EQ(settings.quantize, c.expectedQuantize);
        EXPECT_EQ(settings.scale, c.expectedScale);
        EXPECT_EQ(settings.direction, c.expectedDirection);
        EXPECT_EQ(settings.envelope, c.expectedEnvelope);
        // Custom Notes is rounded in the same way, 1.5 to 2, before it serves as a mask.
        EXPECT_EQ(settings.customNotes, 2);
        EXPECT_EQ(settings.durationSeconds, 2.5);
        EXPECT_EQ(settings.fadeInSeconds, 0.25);
        EXPECT_EQ(settings.fadeOutSeconds, 0.75);
    }

    // A modulated parameter reaches the processor as its curve.
    LFOCurve curve;
    const LFOShapePreset shape = preset(LFOShape::sawUp);
    curve.points = shape.points;
    curve.bends = shape.bends;
    const ModuleAutomation automation { { { { 13, curve, 0.5, false } }, 0.5 },
        parameterDefinitions(ModuleType::granular) };
    const ModuleParameters modulated(ModuleType::granular, { { "Duration", 2 } }, automation, 1000, signalRate);
    const Settings withWidth = granularSettings(modulated);
    ASSERT_TRUE(withWidth.width.isModulated());
    // One point for each 128 frames of output, plus two: 16000 / 128 + 2 = 127. A curve spanning
    // the 1000-frame input would have just 9.
    EXPECT_EQ(withWidth.width.points->size(), size_t(2 * 8000 / 128 + 2)) << "spanning the Duration";
}

TEST(GranularProcessor, RenderModuleMakesAFreshStereoSoundOfTheDuration)
{
    ScopedPreferenceStore preferences;
    preferences.store().setValue("maxFileSeconds", 2);
    const AudioBufferPtr mono = noise(1, 4000, signalRate);
    const AudioBufferPtr capped = renderModule(mono, {}, std::nullopt, ModuleType::granular);
    EXPECT_EQ(capped->channelCount(), 2);
    EXPECT_EQ(capped->frameLength(), 2 * 8000) << "the 4 s default is held to the longest render";

    const ParameterValues values { { "Duration", 1.5 } };
    const AudioBufferPtr first = renderModule(mono, values, std::nullopt, ModuleType::granular);
    const AudioBufferPtr second = renderModule(mono, values, std::nullopt, ModuleType::granular);
    ASSERT_EQ(first->frameLength(), 12000);
    EXPECT_NE(samples(first, 0), samples(second, 0)) << "every render draws its own seed";

    // The refusal of short sources passes through renderModule too, which hands back the same
    // buffer.
    const AudioBufferPtr tooShort = noise(2, 16, signalRate);
    EXPECT_EQ(renderModule(tooShort, values, std::nullopt, ModuleType::granular), tooShort);
}

// One render from a fixed seed with the module's defaults, every random row among
// them, pinned to the sound the code made when it was written: a change in what is
// drawn, or in which order, moves and reshapes the grains. (Values within float
// rounding of those pinned pass.)
TEST(GranularProcessor, ASeededRenderGivesThePinnedSound)
{
    // Preferences reach this render, since maxFileSeconds caps its length, so it runs on a store
    // of its own.
    ScopedPreferenceStore preferences;
    const AudioBufferPtr source = sine(1, 8000, signalRate, 220);
    // Supplies the draw that renderModule makes for its seed, as these module values carry none.
    ScriptedRandomSource seed { 20240611 };
    const ScopedRandomSource installed(seed);
    const AudioBufferPtr output = renderModule(source, { { "Duration", 1 } }, std::nullopt, ModuleType::granular);
    ASSERT_EQ(output->frameLength(), 8000);
    struct Pinned {
        double rms;
        float samples[6];
    };
    const int64_t frames[] = { 500, 1700, 3100, 4600, 6200, 7500 };
    const Pinned pinned[] = {
        { 0.282435669, { -0.0539638996f, 0.350201756f, 0.050600186f, -0.262002945f, -0.319368571f, -0.256203949f } },
        { 0.343409963, { -0.215855598f, -0.021599615f, 0.187040493f, -0.306833386f, -0.294862717f, -0.152848631f } },
    };
    for (int c = 0; c < 2; ++c) {
        // The mean level covers the whole channel and so catches changes that fall between the six
        // sampled frames.
        EXPECT_NEAR(rms(*output, c, 0, 8000), pinned[c].rms, 1e-6) << "channel " << c;
        for (size_t k = 0; k < std::size(frames); ++k)
            EXPECT_NEAR(output->channel(c)[frames[k]], pinned[c].samples[k], 1e-6)
                << "channel " << c << " frame " << frames[k];
    }
}

TEST(GranularProcessor, DensitySetsTheGrainRate)
{
    const AudioBufferPtr steady = constant(1, 16000, signalRate, 0.5f);
    // A rate under one grain a second is held at one, so 0.2 gives 2 onsets in 2 s, the same as 1.
    const std::pair<double, int> cases[] = { { 0.2, 2 }, { 1, 2 }, { 10, 20 }, { 50, 100 } };
    for (const auto& [grainsPerSecond, expectedOnsets] : cases) {
        Settings settings = singleGrain();
        settings.grainsPerSecond.constant = grainsPerSecond;
        // Grains of 40 frames stay apart even at 50 a second, where onsets are 160 frames apart,
        // so each one shows as a step from 0 to sound.
        settings.lengthMilliseconds.constant = 5;
        settings.durationSeconds = 2;
        const std::vector<float> left = samples(process(steady, settings), 0);
        // The first grain sounds from frame 0 and has no silent sample before it, so the loop
        // would miss it.
        int onsets = left[0] != 0 ? 1 : 0;
        // Leaves out the last 100 frames, where a summed onset that rounds to just under 16000
        // could add a grain too many.
        for (size_t i = 1; i + 100 < left.size(); ++i)
            onsets += left[i - 1] == 0 && left[i] != 0 ? 1 : 0;
        EXPECT_EQ(onsets, expectedOnsets) << grainsPerSecond << " grains a second";
    }
}

TEST(GranularProcessor, LoudnessHoldsAsGrainsOverlap)
{
    // Grains from random places in noise add up like independent sources; the
    // mean-square amplitude keeps the level where it was with fewer of them.
    const AudioBufferPtr source = noise(1, 16000, signalRate);
    // Of the random controls just the position stays on, so the two renders differ in density and
    // in the places read, not in grain level or pitch.
    const auto rms = [&](double grainsPerSecond) {
        Settings settings;
        settings.seed = 8;
        settings.grainsPerSecond.constant = grainsPerSecond;
        settings.grainsRandom.constant = 0;
        settings.lengthMilliseconds.constant = 500;
        settings.lengthRandom.constant = 0;
        settings.tuneRandom.constant = 0;
        settings.positionRandom.constant = 1;
        settings.levelRandom.constant = 0;
        settings.envelope = Envelope::sineSquared;
        settings.level.constant = -20; // far below the 0.98 limit
        settings.durationSeconds = 1;
        const std::vector<float> left = samples(process(source, settings), 0);
        double sum = 0;
        // From the first second's last half, where the overlap has settled.
        for (size_t i = 4000; i < 7900; ++i)
            sum += double(left[i]) * left[i];
        return std::sqrt(sum / 3900);
    };
    const double sparse = rms(20);
    const double dense = rms(200);
    // Without the compensation ten times as many independent grains would be √10, about 3.2 times,
    // as loud. The wide tolerance allows for the grains being random.
    EXPECT_NEAR(dense / sparse, 1.0, 0.2) << "ten times the grains, the same loudness";
}
