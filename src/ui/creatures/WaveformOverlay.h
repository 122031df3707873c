#pragma once

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class ThemeColors;
class WaveformDisplay;

// Draws the waveform display's layers between the sea and the creatures:
// each render's envelope scrolling so that its playback position sits at the
// right edge of its column, the history left of the column dimmed. Takes no
// mouse input, so clicks reach the creatures behind it.
//
// A 16 ms timer runs only while there are layers, the overlay is shown and
// not suspended (the window is hidden), and the opacity setting is above
// 0.005; each tick stores the playing render's position in the display and
// asks for a paint. Colour mode and opacity are read on every paint; time is
// the display's clock. Main thread only.
class WaveformOverlay : public QWidget {
    Q_OBJECT
public:
    using PlaybackFraction = std::function<std::optional<double>(const QUuid&)>;

    static constexpr int tickMilliseconds = 16;

    // `display` and `colors` must outlive the overlay.
    WaveformOverlay(WaveformDisplay& display, ThemeColors& colors, PlaybackFraction playbackFraction,
        QWidget* parent = nullptr);

    bool isSuspended() const { return suspended_; }
    void setSuspended(bool suspended);

    // Whether the timer runs.
    bool isTicking() const { return timer_.isActive(); }
    // One tick: the playback positions, then a paint.
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    WaveformDisplay& display_;
    ThemeColors& colors_;
    PlaybackFraction playbackFraction_;
    QTimer timer_;
    bool suspended_ = false;
};
