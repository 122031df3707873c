/*
 * Checks how WaveformDisplay adds, fades and removes waveform layers, with time in the test's
 * hands. The fixture gives the display a clock that reads `now` and a scheduler that only stores
 * each task in `pending`, so a removal runs when a test calls runDue() or runAll(), usually after
 * advance(). showSound() and fadeOutLayers() start fades and queue removals, while a signal spy
 * counts layersChanged. The later tests cover the peaks cache, reset(), the column lookup and the
 * gradients a layer carries.
 */
#include "creatures/WaveformDisplay.h"

#include "core/PreferenceStore.h"
#include "engine/SoundItem.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Seconds = WaveformDisplay::Seconds;
using TimePoint = WaveformDisplay::TimePoint;

const QColor coral(240, 124, 124);
const QColor teal(22, 122, 122);

// Keeps the order given, which matters because a layer takes its gradients from the first two
// colours.
std::vector<ColorShades> shadesOf(std::initializer_list<QColor> colours)
{
    std::vector<ColorShades> shades;
    for (const QColor& colour : colours)
        shades.push_back(ColorShades::of(colour));
    return shades;
}

// Silent stereo at 48 kHz apart from one sample: 2 s gives 96000 frames. The sample at frame 100
// puts a peak of 0.5 in the first bin on the left, so the sound must be longer than 100 frames.
SoundItem soundOfSeconds(double seconds)
{
    SoundItem sound;
    sound.buffer = AudioBuffer::make(2, static_cast<int64_t>(seconds * 48000), 48000);
    sound.buffer->channel(0)[100] = 0.5f;
    return sound;
}

// The display on a clock the test moves and a scheduler whose removals the
// test fires by hand.
class WaveformDisplayTest : public ::testing::Test {
protected:
    struct Pending {
        TimePoint due;
        std::function<void()> task;
    };

    void advance(double seconds) { now += std::chrono::duration_cast<TimePoint::duration>(Seconds(seconds)); }

    // Fires the removals whose time has come, in the order they fall due.
    void runDue()
    {
        // Stable, so that removals due at the same time run in the order they were scheduled.
        std::stable_sort(pending.begin(), pending.end(), [](const Pending& x, const Pending& y) { return x.due < y.due; });
        while (!pending.empty() && pending.front().due <= now) {
            // The task leaves the queue before it runs, because it may schedule another one, and a
            // push_back could move the entry being executed.
            const std::function<void()> task = std::move(pending.front().task);
            pending.erase(pending.begin());
            task();
        }
    }

    // Fires every pending removal now, however early.
    void runAll()
    {
        // Runs from a list of its own, so that a task which schedules a new removal adds to the
        // emptied `pending` and not to the vector being looped over.
        std::vector<Pending> tasks = std::move(pending);
        pending.clear();
        for (Pending& entry : tasks)
            entry.task();
    }

    // Gives null when the sound has no layer. The pointer leads into the display's own list, so
    // look the layer up again after a call that adds or removes layers.
    const WaveformDisplay::Layer* layerOf(const SoundItem& sound) const
    {
        for (const WaveformDisplay::Layer& layer : display->layers()) {
            if (layer.soundID == sound.id)
                return &layer;
        }
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the test's preferences are in
    // place before the display exists and outlast it.
    ScopedPreferenceStore prefs;
    TimePoint now { std::chrono::seconds(1000) };
    std::vector<Pending> pending;
    // Each delay the display asked for, kept after its task has run so that a test can still look
    // at the latest.
    std::vector<std::chrono::milliseconds> delays;
    // Both lambdas reach into the fixture, so `now`, `pending` and `delays` have to be declared
    // above the display. The due time is fixed when the task is scheduled: a delay of 400 ms at
    // 1001 s falls due at 1001.4 s.
    std::unique_ptr<WaveformDisplay> display = std::make_unique<WaveformDisplay>(
        [this] { return now; },
        [this](std::chrono::milliseconds delay, std::function<void()> task) {
            delays.push_back(delay);
            pending.push_back({ now + delay, std::move(task) });
        });
    QSignalSpy changes { display.get(), &WaveformDisplay::layersChanged };
    SoundItem a = soundOfSeconds(2);
    SoundItem b = soundOfSeconds(1);
};

TEST_F(WaveformDisplayTest, ANewRenderFadesTheOldOneAtOnce)
{
    display->showSound(a, 0, shadesOf({ coral, teal }));
    ASSERT_EQ(display->layers().size(), 1u);
    EXPECT_FALSE(display->layers()[0].fadeStartedAt);
    EXPECT_EQ(display->layers()[0].column, 0);
    // At 50 bins per second the two seconds of `a` make 100 bins of 960 samples.
    EXPECT_EQ(display->layers()[0].peaks, *WaveformPeaks::make(*a.buffer, 50));
    EXPECT_EQ(changes.count(), 1);

    // The last recorded position is where a fade takes its start fraction from, so it has to be
    // set before showSound() fades the layer.
    display->lastFractions()[a.id] = 0.5;
    advance(1);
    display->showSound(b, 2, shadesOf({ coral, teal }));
    ASSERT_EQ(display->layers().size(), 2u);
    const WaveformDisplay::Layer& faded = display->layers()[0];
    EXPECT_EQ(faded.soundID, a.id);
    EXPECT_EQ(faded.fadeStartedAt, now);
    EXPECT_EQ(faded.fadeDelay, Seconds(0));
    EXPECT_EQ(faded.fadeStartFraction, 0.5);
    EXPECT_EQ(display->layers()[1].soundID, b.id);
    EXPECT_EQ(display->layers()[1].column, 2);
    EXPECT_NE(display->layers()[1].id, faded.id);
    EXPECT_EQ(changes.count(), 2);
    // The fade lasts 0.3 s and the removal is asked for 0.1 s later, so that the layer is fully
    // faded when it runs.
    EXPECT_EQ(delays.back(), std::chrono::milliseconds(400));

    advance(0.4);
    runDue();
    ASSERT_EQ(display->layers().size(), 1u);
    EXPECT_EQ(display->layers()[0].soundID, b.id);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(WaveformDisplayTest, ALayerIsRemovedOnlyOnceItHasFaded)
{
    display->showSound(a, 0, {});
    display->showSound(b, 0, {});
    advance(0.2);
    // Fires the removal of `a` 0.2 s into its 0.3 s fade. The task has to look at the layer again
    // and keep it, here at a strength of one third.
    runAll();
    ASSERT_NE(layerOf(a), nullptr);
    EXPECT_NEAR(layerOf(a)->strength(now), 1 - 0.2 / 0.3, 1e-9);
    // The two changes are the two showSound() calls; a removal that removes nothing sends no
    // signal.
    EXPECT_EQ(changes.count(), 2);

    // A later removal takes it once its fade is over.
    display->fadeOutLayers(true);
    // By now `a` has been fading for 0.6 s and `b` for 0.4 s, both longer than the 0.3 s a fade
    // takes.
    advance(0.4);
    runDue();
    EXPECT_TRUE(display->layers().empty());
}

TEST_F(WaveformDisplayTest, ARenderPlayedToItsEndStaysThreeSecondsThenFades)
{
    display->showSound(a, 0, shadesOf({ coral }));
    display->lastFractions()[a.id] = 0.96;
    // 1.92 s is 0.96 of the two seconds in `a`, so the clock agrees with the recorded position.
    advance(1.92);
    display->fadeOutLayers(true);
    const TimePoint stop = now;
    const WaveformDisplay::Layer layer = display->layers().at(0);
    EXPECT_EQ(layer.fadeStartedAt, stop);
    EXPECT_EQ(layer.fadeDelay, Seconds(3));
    EXPECT_EQ(layer.fadeStartFraction, 0.96);
    // 3000 ms of waiting, 300 ms of fading and 100 ms of margin.
    EXPECT_EQ(delays.back(), std::chrono::milliseconds(3400));

    const auto at = [&](double seconds) { return stop + std::chrono::duration_cast<TimePoint::duration>(Seconds(seconds)); };
    EXPECT_EQ(layer.strength(at(0)), 1);
    EXPECT_EQ(layer.strength(at(3)), 1);
    // Halfway through the fade: 0.15 s of 0.3 s after the wait has ended.
    EXPECT_NEAR(layer.strength(at(3.15)), 0.5, 1e-9);
    EXPECT_NEAR(layer.strength(at(3.3)), 0, 1e-9);

    // The strength is zero at 3.3 s, but the removal falls due at 3.4 s, so the layer is still
    // listed until the next step.
    advance(3.3);
    runDue();
    EXPECT_EQ(display->layers().size(), 1u);
    advance(0.1);
    runDue();
    EXPECT_TRUE(display->layers().empty());
}

TEST_F(WaveformDisplayTest, OnlyARenderPlayedToItsEndWaits)
{
    struct Case {
        std::string name;
        std::optional<double> lastFraction;
        bool afterPlayback;
        Seconds delay;
    };
    // A fade waits under two conditions: the last position is at least 0.95, and the caller says
    // playback has ended. So 0.95 waits and 0.94 does not, and 0.96 does not either when the sound
    // is merely replaced.
    const std::vector<Case> cases {
        { "played to the end", 1.0, true, Seconds(3) },
        { "played to 95 %", 0.95, true, Seconds(3) },
        { "stopped at 94 %", 0.94, true, Seconds(0) },
        { "replaced at 96 %", 0.96, false, Seconds(0) },
        { "never drawn", std::nullopt, true, Seconds(0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the layer and position of the case before. Otherwise "never drawn" would find a
        // fraction, and the layer of `a` would already be fading.
        display->reset();
        display->showSound(a, 0, {});
        if (c.lastFraction)
            display->lastFractions()[a.id] = *c.lastFraction;
        display->fadeOutLayers(c.afterPlayback);
        ASSERT_EQ(display->layers().size(), 1u);
        EXPECT_EQ(display->layers()[0].fadeDelay, c.delay);
        EXPECT_EQ(display->layers()[0].fadeStartFraction, c.lastFraction.value_or(0));
    }
}

TEST_F(WaveformDisplayTest, AFadingLayerKeepsItsStart)
{
    display->showSound(a, 0, {});
    display->lastFractions()[a.id] = 0.97;
    display->fadeOutLayers(true);
    const WaveformDisplay::Layer before = display->layers().at(0);
    const int changesBefore = static_cast<int>(changes.count());

    advance(1);
    // If the second call restarted the fade, this position would show as a start fraction of 0.2
    // and a delay of zero in place of 0.97 and 3 s.
    display->lastFractions()[a.id] = 0.2;
    display->fadeOutLayers(false);
    display->showSound(b, 0, {});
    const WaveformDisplay::Layer* after = layerOf(a);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->fadeStartedAt, before.fadeStartedAt);
    EXPECT_EQ(after->fadeDelay, before.fadeDelay);
    EXPECT_EQ(after->fadeStartFraction, before.fadeStartFraction);
    // Only the new layer was news.
    EXPECT_EQ(changes.count(), changesBefore + 1);
}

TEST_F(WaveformDisplayTest, NoNewLayerAtTheLowestOpacityButOldOnesStillFade)
{
    display->showSound(a, 0, {});
    // The limit itself counts as too faint: 0.005 adds no layer, 0.006 does. The old layer fades
    // in both cases, and no peaks are computed for a sound that is not shown.
    prefs.store().setValue("waveformOpacity", 0.005);
    display->showSound(b, 0, {});
    ASSERT_EQ(display->layers().size(), 1u);
    EXPECT_TRUE(display->layers()[0].fadeStartedAt);
    EXPECT_FALSE(display->cache().contains(b.id));

    prefs.store().setValue("waveformOpacity", 0.006);
    display->showSound(b, 0, {});
    // The clock has not moved, so `a` is still listed as a fading layer beside `b`.
    EXPECT_EQ(display->layers().size(), 2u);
}

TEST_F(WaveformDisplayTest, ARenderWithoutAudioShowsNothing)
{
    display->showSound(a, 0, {});
    SoundItem silent;
    SoundItem empty;
    empty.buffer = AudioBuffer::make(2, 0, 48000);
    // One sound has no buffer, the other a buffer without frames. Neither may leave a layer or a
    // cache entry, yet the first call already starts the fade of `a`.
    for (const SoundItem* sound : { &silent, &empty }) {
        display->showSound(*sound, 1, {});
        EXPECT_EQ(layerOf(*sound), nullptr);
        EXPECT_FALSE(display->cache().contains(sound->id));
    }
    ASSERT_EQ(display->layers().size(), 1u);
    EXPECT_TRUE(display->layers()[0].fadeStartedAt);
}

TEST_F(WaveformDisplayTest, PeaksAreComputedOnceAndCached)
{
    const std::optional<WaveformPeaks> first = display->peaks(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(display->cache().value(a.id), *first);

    // The cache answers, not the buffer.
    WaveformPeaks marked { { 0.125f }, { 0.25f }, 50, 0.02 };
    // Peaks that the audio of `b` could not give: one bin, where its one second would make 50. If
    // they come back, they came from the cache, through peaks() as well as through showSound().
    display->cache()[b.id] = marked;
    EXPECT_EQ(display->peaks(b), marked);
    display->showSound(b, 0, {});
    EXPECT_EQ(layerOf(b)->peaks, marked);
}

TEST_F(WaveformDisplayTest, ResetForgetsLayersPositionsAndPeaks)
{
    display->showSound(a, 0, {});
    display->lastFractions()[a.id] = 0.3;
    const int changesBefore = static_cast<int>(changes.count());
    display->reset();
    EXPECT_TRUE(display->layers().empty());
    EXPECT_TRUE(display->lastFractions().isEmpty());
    EXPECT_TRUE(display->cache().isEmpty());
    EXPECT_EQ(changes.count(), changesBefore + 1);
    // With nothing left to forget, a second reset sends no signal.
    display->reset();
    EXPECT_EQ(changes.count(), changesBefore + 1);
}

TEST_F(WaveformDisplayTest, ARemovalAfterTheDisplayIsGoneDoesNothing)
{
    display->showSound(a, 0, {});
    display->fadeOutLayers(false);
    advance(1);
    // This is the reset of the unique_ptr, which destroys the display, and not
    // WaveformDisplay::reset(). Its removal is still in `pending` and must notice that the display
    // is gone; the test passes by getting through runAll().
    display.reset();
    runAll();
}

TEST_F(WaveformDisplayTest, ColumnsHaveNoSpanUntilALookupIsInstalled)
{
    EXPECT_FALSE(display->columnSpan(0));
    display->setColumnSpan([](int column) -> std::optional<WaveformDisplay::Span> {
        if (column == 1)
            return WaveformDisplay::Span { 600, 900 };
        return std::nullopt;
    });
    EXPECT_EQ(display->columnSpan(1), (WaveformDisplay::Span { 600, 900 }));
    EXPECT_FALSE(display->columnSpan(2));
}

TEST_F(WaveformDisplayTest, LayersTakeTheFirstTwoColoursOfTheColumn)
{
    const QColor sand(232, 201, 155);
    struct Case {
        std::string name;
        std::vector<ColorShades> palette;
        QColor first;
        QColor second;
    };
    // A single colour serves as both, and an empty palette falls back to white.
    const std::vector<Case> cases {
        { "three colours", shadesOf({ coral, teal, sand }), coral, teal },
        { "one colour", shadesOf({ coral }), coral, coral },
        { "no colour", {}, QColor(Qt::white), QColor(Qt::white) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display->reset();
        display->showSound(a, 0, c.palette);
        const WaveformDisplay::Layer& layer = display->layers().at(0);
        EXPECT_EQ(layer.creaturesGradient, waveformGradient(c.first, c.second));
        EXPECT_EQ(layer.invertedGradient, waveformGradient(c.second, c.first));
        // Second colour on the centre line, first at the edges.
        EXPECT_EQ(layer.creaturesGradient[8].second.rgba(), c.second.rgba());
        // Stop 8 is the middle of the 17 stops and stop 0 one end. The inverted gradient swaps the
        // two colours.
        EXPECT_EQ(layer.creaturesGradient[0].second.rgba(), c.first.rgba());
        EXPECT_EQ(layer.invertedGradient[8].second.rgba(), c.first.rgba());
        if (c.first == c.second) {
            for (const QGradientStop& stop : layer.creaturesGradient)
                EXPECT_EQ(stop.second.rgba(), c.first.rgba());
        }
    }
}

TEST(WaveformGradientTest, BlendsOutwardsFromTheInnerColour)
{
    // Outer white over inner black: each stop's level is the outer colour's share.
    const QGradientStops stops = waveformGradient(Qt::white, Qt::black);
    ASSERT_EQ(stops.size(), 17);
    // Shares for 0 to 8 steps away from the centre, the same on both sides. From the fifth step
    // on, only the outer colour is left.
    const double shares[] = { 0, 0.4029, 0.7025, 0.8988, 0.9917, 1, 1, 1, 1 };
    for (int i = 0; i <= 8; ++i) {
        SCOPED_TRACE(i);
        for (int side : { -1, 1 }) {
            const QGradientStop& stop = stops[8 + side * i];
            // For i = 1 these are stops 7 and 9, at 0.4375 and 0.5625; for i = 8 they are the
            // ends, 0 and 1.
            EXPECT_DOUBLE_EQ(stop.first, 0.5 + side * i / 16.0);
            EXPECT_NEAR(stop.second.redF(), shares[i], 1e-4);
            EXPECT_NEAR(stop.second.blueF(), shares[i], 1e-4);
            EXPECT_EQ(stop.second.alphaF(), 1);
        }
    }
    // Alpha blends as well.
    const QGradientStops translucent = waveformGradient(QColor(255, 0, 0, 0), QColor(0, 0, 255, 255));
    // One step out, the transparent red has a share of 0.4029. Red is not scaled by its alpha of
    // zero, so the channels are blended one by one.
    EXPECT_NEAR(translucent[9].second.alphaF(), 1 - 0.4029, 1e-4);
    EXPECT_NEAR(translucent[9].second.redF(), 0.4029, 1e-4);
}

} // namespace
