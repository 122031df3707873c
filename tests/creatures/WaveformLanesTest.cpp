/*
 * Checks where and how strongly waveform lanes are drawn, without painting anything.
 * waveformLayerFrame() turns a layer, its column's span and a time into a playback position, a
 * scroll speed and an opacity. waveformLaneOutline() turns position and speed into points above
 * and below a centre line, which path() joins into a closed shape. Input that gives no place or no
 * finite time has to end in an empty result. The last test covers recordPlaybackFractions(), which
 * stores the positions a later fade starts from.
 */
#include "creatures/WaveformLanes.h"

#include "core/AudioBuffer.h"
#include "engine/SoundItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;
using TimePoint = WaveformDisplay::TimePoint;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
const TimePoint start = TimePoint(100s);

// Ten seconds at ten bins per second, every peak 0.5.
WaveformDisplay::Layer tenSecondLayer()
{
    WaveformDisplay::Layer layer;
    layer.soundID = QUuid::createUuid();
    layer.peaks.left.assign(100, 0.5f);
    layer.peaks.right = layer.peaks.left;
    layer.peaks.binsPerSecond = 10;
    // Must agree with 100 bins at 10 per second: a frame multiplies fractions by the duration,
    // while an outline counts bins.
    layer.peaks.duration = 10;
    return layer;
}

const WaveformDisplay::Span column { 600, 900 };

TEST(WaveformLanes, APlayingLayerScrollsItsPositionToTheColumnsRightEdge)
{
    const WaveformDisplay::Layer layer = tenSecondLayer();
    // Full opacity is 0.6 and the position 0.45 of ten seconds, so 4.5 s. The 300 points of the
    // column over three seconds give 100 points per second.
    const std::optional<WaveformLayerFrame> frame = waveformLayerFrame(layer, column, 0.6, 0.45, start);
    ASSERT_TRUE(frame);
    EXPECT_DOUBLE_EQ(frame->played, 4.5);
    EXPECT_DOUBLE_EQ(frame->speed, 100) << "a column's width shows three seconds";
    EXPECT_DOUBLE_EQ(frame->opacity, 0.6);
    EXPECT_EQ(frame->x0, 600);
    EXPECT_EQ(frame->x1, 900);

    const WaveformLaneOutline lane
        = waveformLaneOutline(layer.peaks.left, 10, frame->played, frame->x1, frame->speed, 50, 40);
    ASSERT_EQ(lane.upper.size(), 46u) << "bins 0 … 4.5 s, nothing after the playback position";
    // Bin j lies at j / 10 s.
    EXPECT_DOUBLE_EQ(lane.upper[45].x(), 900);
    // A bin at t seconds lies at x = 900 - (4.5 - t) * 100, so neighbouring bins are 10 points
    // apart.
    EXPECT_DOUBLE_EQ(lane.upper[15].x(), 600) << "1.5 s on the column's left edge: older bins are history";
    EXPECT_DOUBLE_EQ(lane.upper[5].x(), 500);
    // The centre line is at 50 and a full peak reaches 40 points from it, so a peak of 0.5 spans
    // 30 to 70.
    EXPECT_DOUBLE_EQ(lane.upper[45].y(), 30);
    EXPECT_DOUBLE_EQ(lane.lower[45].y(), 70);

    const QPainterPath path = lane.path();
    EXPECT_EQ(path.elementCount(), 2 * 46 + 1) << "along the top, back along the bottom, closed";
    EXPECT_EQ(path.boundingRect(), QRectF(450, 30, 450, 40));
    // The stretches each pass is clipped to, with the point on either side.
    EXPECT_EQ(lane.path(600, 900).boundingRect(), QRectF(600, 30, 300, 40));
    EXPECT_EQ(lane.path(0, 600).boundingRect(), QRectF(450, 30, 150, 40));
    // The edges fall between bins here. The points at 600 and 900 are taken along, so that the
    // shape fills the stretch right up to 605 and 895.
    EXPECT_EQ(lane.path(605, 895).boundingRect(), QRectF(600, 30, 300, 40));
    EXPECT_TRUE(lane.path(950, 1000).isEmpty() || lane.path(950, 1000).boundingRect().left() >= 900);
}

TEST(WaveformLanes, LanesVisitOnlyWhatCanBeOnScreen)
{
    struct Case {
        const char* name;
        std::vector<float> peaks;
        double played;
        double rightEdge;
        double speed;
        std::size_t points;
        double firstX;
    };
    // In the first case x = 300 - (10 - t) * 100 reaches 0 at 7 s, so bins 70 to 99 remain, 30
    // points. In the second the position is past the sound: x is 0 at 2 s, which leaves bins 20 to
    // 99, and the last bin has already moved to 790.
    const Case cases[] = {
        // Bins from 0.7 s (x = 0) on; those further left than 4 pt are skipped.
        { "long history", std::vector<float>(100, 0.5f), 10, 300, 100, 30, 0 },
        { "a second past the end, fading: up to the last bin", std::vector<float>(100, 0.5f), 11, 900, 100, 80, 0 },
        { "at the start: one bin", std::vector<float>(100, 0.5f), 0, 900, 100, 1, 900 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveformLaneOutline lane = waveformLaneOutline(c.peaks, 10, c.played, c.rightEdge, c.speed, 50, 40);
        ASSERT_EQ(lane.upper.size(), c.points);
        EXPECT_DOUBLE_EQ(lane.upper.front().x(), c.firstX);
    }
}

TEST(WaveformLanes, SilenceIsALineOnePointThick)
{
    const WaveformLaneOutline lane = waveformLaneOutline(std::vector<float>(20, 0.0f), 10, 1, 300, 100, 50, 40);
    ASSERT_FALSE(lane.upper.empty());
    for (std::size_t i = 0; i < lane.upper.size(); ++i) {
        // A peak of zero would give a shape without height. Half a point on either side of the
        // centre line at 50 keeps it visible.
        EXPECT_DOUBLE_EQ(lane.upper[i].y(), 49.5);
        EXPECT_DOUBLE_EQ(lane.lower[i].y(), 50.5);
    }
}

TEST(WaveformLanes, NothingIsDrawnFromValuesThatAreNotNumbers)
{
    const std::vector<float> peaks(100, 0.5f);
    struct Case {
        const char* name;
        double binsPerSecond;
        double played;
        double rightEdge;
        double speed;
    };
    // Each case spoils one value of a set that would draw: 10 bins per second, 4 s played, right
    // edge 900, speed 100.
    const Case cases[] = {
        { "played not a number", 10, nan, 900, 100 },
        { "played infinite", 10, infinity, 900, 100 },
        { "played negative", 10, -0.5, 900, 100 },
        { "no speed", 10, 4, 900, 0 },
        { "speed not a number", 10, 4, 900, nan },
        { "right edge left of the view", 10, 4, -10, 100 },
        { "no bins per second", 0, 4, 900, 100 },
        { "bins per second not a number", nan, 4, 900, 100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveformLaneOutline lane = waveformLaneOutline(peaks, c.binsPerSecond, c.played, c.rightEdge, c.speed, 50, 40);
        EXPECT_TRUE(lane.upper.empty());
        EXPECT_TRUE(lane.path().isEmpty());
    }
    EXPECT_TRUE(waveformLaneOutline({}, 10, 1, 900, 100, 50, 40).upper.empty()) << "no peaks";
}

TEST(WaveformLanes, LayersWithoutAPlaceOrAFiniteTimeSkipTheFrame)
{
    WaveformDisplay::Layer layer = tenSecondLayer();
    EXPECT_FALSE(waveformLayerFrame(layer, std::nullopt, 0.75, 0.5, start)) << "no span";
    EXPECT_FALSE(waveformLayerFrame(layer, column, 0.75, nan, start)) << "position not a number";
    EXPECT_FALSE(waveformLayerFrame(layer, column, 0.75, infinity, start));

    // A fading layer of no duration would scroll at an infinite rate.
    layer.peaks.duration = 0;
    // From here on the position comes from the fade's start and the time since, and no longer from
    // the fraction passed in.
    layer.fadeStartedAt = start;
    // At 100 ms the 0.3 s fade is still visible, so the frame is refused for its duration and not
    // for having faded out.
    EXPECT_FALSE(waveformLayerFrame(layer, column, 0.75, 0.5, start + 100ms));
}

TEST(WaveformLanes, FadingLayersKeepScrollingWhileTheyFade)
{
    WaveformDisplay::Layer stopped = tenSecondLayer();
    stopped.fadeStartedAt = start;
    stopped.fadeStartFraction = 0.5;
    WaveformDisplay::Layer playedOut = stopped;
    playedOut.fadeStartFraction = 0.96;
    playedOut.fadeDelay = 3s;

    struct Case {
        const char* name;
        const WaveformDisplay::Layer& layer;
        WaveformDisplay::Seconds after;
        std::optional<double> opacity; // none: faded out, not drawn
        double played;
    };
    // Played time is the start fraction times ten seconds plus the time since the fade began: 5 +
    // 0.15 = 5.15, and 9.6 + 2 = 11.6, beyond the end of the sound. Opacity is 0.8 times the
    // layer's strength.
    const Case cases[] = {
        { "at once", stopped, 0s, 0.8, 5 },
        { "half faded", stopped, 150ms, 0.4, 5.15 },
        { "faded", stopped, 300ms, std::nullopt, 0 },
        { "played out: full strength for 3 s", playedOut, 2s, 0.8, 11.6 },
        { "then fading", playedOut, 3.15s, 0.4, 12.75 },
        { "then gone", playedOut, 3.4s, std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto now = start + std::chrono::duration_cast<WaveformDisplay::TimePoint::duration>(c.after);
        // The fraction 0.1 is a decoy: a frame that used it would report 1 s played.
        const std::optional<WaveformLayerFrame> frame = waveformLayerFrame(c.layer, column, 0.8, 0.1, now);
        ASSERT_EQ(frame.has_value(), c.opacity.has_value());
        if (!frame)
            continue;
        EXPECT_NEAR(frame->opacity, *c.opacity, 1e-9);
        EXPECT_NEAR(frame->played, c.played, 1e-9) << "from where the fade began, not the last position";
    }
}

TEST(WaveformLanes, OnlyPlayingLayersRecordFinitePositions)
{
    // The clock stands still and the scheduler drops its tasks, so the fading layer stays in the
    // list for the whole test.
    WaveformDisplay display([] { return start; }, [](auto, auto) {});
    SoundItem playing;
    playing.buffer = AudioBuffer::make(1, 4800, 48000);
    display.showSound(playing, 0, {});
    SoundItem next;
    next.buffer = playing.buffer;
    display.showSound(next, 0, {}); // the first layer fades now
    ASSERT_EQ(display.layers().size(), 2u);

    std::vector<QUuid> asked;
    double answer = 0.25;
    // Notes each id it is asked for and reads `answer` by reference, so the later change to NaN
    // reaches it.
    const auto fraction = [&](const QUuid& id) -> std::optional<double> {
        asked.push_back(id);
        return answer;
    };
    recordPlaybackFractions(display, fraction);
    // The fading layer is not even asked about, so its fade cannot be given a new position.
    EXPECT_EQ(asked, std::vector<QUuid> { next.id });
    EXPECT_EQ(display.lastFractions().value(next.id), 0.25);
    EXPECT_FALSE(display.lastFractions().contains(playing.id));

    answer = nan;
    recordPlaybackFractions(display, fraction);
    EXPECT_EQ(display.lastFractions().value(next.id), 0.25) << "not a number: the last position stays";
}

} // namespace
