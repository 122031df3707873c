#pragma once

#include "creatures/WaveformDisplay.h"

#include <QPainterPath>
#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

// The geometry of the waveforms drawn behind the creatures. A layer scrolls
// so that its render's playback position sits at the right edge of its
// column, a column's width showing three seconds; the part inside the column
// is drawn at full strength, the history scrolled out to the left of it at
// 30 %. Every lane shows the bins up to the playback position, newest at the
// right. Plain functions, main thread (they read the display).

// What one layer draws in one frame.
struct WaveformLayerFrame {
    double opacity = 0; // full strength inside the column
    double played = 0; // seconds of the render shown
    double x0 = 0; // the column's left edge: history left of it is dimmed
    double x1 = 0; // the column's right edge: the playback position
    double speed = 0; // points per second

    static constexpr double historyStrength = 0.3;
    static constexpr double secondsPerColumn = 3;
};

// The frame of `layer` at `now`, with the opacity setting (clamped to 0…1)
// and the render's last known playback position: nothing when its column has
// no span, when it has faded out, or when its position or played time is not
// a finite number (a frame is skipped rather than drawn from nonsense). A
// fading layer keeps scrolling from where its fade began.
std::optional<WaveformLayerFrame> waveformLayerFrame(const WaveformDisplay::Layer& layer,
    std::optional<WaveformDisplay::Span> span, double opacitySetting, double lastFraction,
    WaveformDisplay::TimePoint now);

// Stores the playback position of every layer still playing, as `fraction`
// reports it, into the display's last positions; a position that is not a
// finite number is not stored.
void recordPlaybackFractions(WaveformDisplay& display, const std::function<std::optional<double>(const QUuid&)>& fraction);

// The outline of one lane: a point above and one below the centre line per
// bin drawn, left to right. Silence still shows as a line 1 pt thick.
struct WaveformLaneOutline {
    std::vector<QPointF> upper;
    std::vector<QPointF> lower;

    // Along the upper points, back along the lower ones, closed; empty
    // without points.
    QPainterPath path() const;
    // The same over the stretch from `left` to `right` only (with the point
    // on either side of it), for drawing clipped to that stretch: a path of
    // fewer edges fills faster.
    QPainterPath path(double left, double right) const;
};

// The lane of `peaks` (at `binsPerSecond`) with its centre line at `centre`
// and a full-scale peak reaching `scale` from it, at `played` seconds, the
// playback position at x = `rightEdge`, scrolling at `speed` points per
// second. Visits only the bins that can be on screen from x = 0 on; empty
// when nothing has played, the speed is not positive or a value is not finite.
WaveformLaneOutline waveformLaneOutline(const std::vector<float>& peaks, double binsPerSecond, double played,
    double rightEdge, double speed, double centre, double scale);
