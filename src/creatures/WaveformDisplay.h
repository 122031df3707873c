#pragma once

#include "creatures/ColorShades.h"
#include "creatures/WaveformPeaks.h"

#include <QColor>
#include <QGradientStops>
#include <QHash>
#include <QObject>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

struct SoundItem;

// The colours across one lane of a waveform: 17 stops at 0, 1/16, …, 1,
// `inner` on the centre line blending quickly into `outer` towards both edges
// (outer's share at 1/16, 2/16, 3/16, 4/16 from the centre: 0.4029, 0.7025,
// 0.8988, 0.9917; all outer from 5/16 on). The blend mixes red, green, blue
// and alpha linearly.
QGradientStops waveformGradient(const QColor& outer, const QColor& inner);

// The model of the waveforms drawn behind the creatures: the layer of the
// playing render and those still fading out, the last playback position seen
// of each render, where each column lies, and the peak envelopes by render.
//
// Time comes from an injected clock; the overlay that draws the layers reads
// the same clock, so fades and scrolling agree. Removals of faded layers are
// handed to an injected scheduler (by default a single-shot timer on this
// object). Publishes layers through layersChanged, emitted only on a real
// change. Main thread only.
class WaveformDisplay : public QObject {
    Q_OBJECT
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Seconds = std::chrono::duration<double>;
    using Clock = std::function<TimePoint()>;
    // Runs a task once, after a delay, on the main thread.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

    // The x extent of a column in the panel, in points.
    struct Span {
        double lower = 0;
        double upper = 0;
        bool operator==(const Span&) const = default;
    };
    using ColumnSpan = std::function<std::optional<Span>(int column)>;

    // How long a layer takes to fade out once its delay has passed.
    static constexpr Seconds fadeDuration { 0.3 };
    // Bins per second of the envelopes the display computes.
    static constexpr double peakBinsPerSecond = 50;

    struct Layer {
        QUuid id; // new for every layer
        QUuid soundID;
        WaveformPeaks peaks;
        int column = 0;
        QGradientStops creaturesGradient; // the column's second colour on the centre line, its first at the edges
        QGradientStops invertedGradient; // the two colours swapped
        std::optional<TimePoint> fadeStartedAt; // absent while the layer shows the playing render
        double fadeStartFraction = 0; // playback position 0…1 when the fade began
        Seconds fadeDelay { 0 }; // time at full strength after fadeStartedAt, before the fade

        // How far the fade has gone: 0 while the layer plays or waits out its
        // delay, 1 once it has faded out (and above, later).
        double fadeProgress(TimePoint now) const;
        // 1 down to 0 over the fade.
        double strength(TimePoint now) const { return 1 - std::min(fadeProgress(now), 1.0); }
        bool hasFadedOut(TimePoint now) const { return fadeStartedAt && fadeProgress(now) >= 1; }
    };

    explicit WaveformDisplay(Clock clock = std::chrono::steady_clock::now, Scheduler scheduler = {},
        QObject* parent = nullptr);

    TimePoint now() const { return clock_(); }

    // Drawn in this order.
    const std::vector<Layer>& layers() const { return layers_; }

    // Last playback position 0…1 seen for a render (the overlay writes them).
    QHash<QUuid, double>& lastFractions() { return lastFractions_; }
    const QHash<QUuid, double>& lastFractions() const { return lastFractions_; }

    // Peak envelopes by render identifier.
    QHash<QUuid, WaveformPeaks>& cache() { return cache_; }
    const QHash<QUuid, WaveformPeaks>& cache() const { return cache_; }

    // Installs the lookup of column positions; until then no column has one.
    void setColumnSpan(ColumnSpan lookup) { columnSpan_ = std::move(lookup); }
    std::optional<Span> columnSpan(int column) const;

    // The cached envelope of `sound`, else one computed from its buffer (and
    // cached); nothing for a sound without audio or whose audio gives none.
    std::optional<WaveformPeaks> peaks(const SoundItem& sound);

    // A render in `column` started to play: every layer on screen starts to
    // fade at once, and the render's waveform is added in the first two
    // colours of `palette` (one colour serves twice; none gives white) unless
    // the waveform opacity setting is 0.005 or below or the sound has no peaks.
    void showSound(const SoundItem& sound, int column, const std::vector<ColorShades>& palette);

    // Lets every layer that is not fading yet fade out, starting from its
    // render's last position. After playback, a layer played to 95 % or more
    // stays at full strength for 3 s first. Layers are removed once faded.
    void fadeOutLayers(bool afterPlayback);

    // Forgets every layer, position and envelope.
    void reset();

signals:
    void layersChanged();

private:
    bool startFades(bool afterPlayback);
    void removeFadedLayers();

    Clock clock_;
    Scheduler scheduler_;
    ColumnSpan columnSpan_;
    std::vector<Layer> layers_;
    QHash<QUuid, double> lastFractions_;
    QHash<QUuid, WaveformPeaks> cache_;
};
