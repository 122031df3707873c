/*
 * Draws the display's layers as two stacked lanes of filled outlines, left channel above right,
 * and keeps a timer going while there is something to animate. Changes of layers, preferences,
 * visibility and suspension go through updateTimer(), which decides afresh from the current state.
 * A tick records the playback fractions in the display before it asks for a paint; paintEvent()
 * then reads those fractions, the display's clock and the settings to place each layer.
 */
#include "ui/creatures/WaveformOverlay.h"

#include "app/theme/ThemeColors.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "creatures/WaveformDisplay.h"
#include "creatures/WaveformLanes.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>

namespace {

// At or below this opacity setting no waveform is drawn at all.
constexpr double minimumOpacity = 0.005;
// A full-scale peak reaches this share of half a lane from its centre line.
constexpr double laneFill = 0.92;

// Picks the colour stops by the setting as it stands at the call. White and blue ignore the layer
// and give both ends the same colour; the other two modes use stops the layer carries.
QGradientStops layerGradient(const WaveformDisplay::Layer& layer, const ThemeColors& colors)
{
    switch (AppSettings::waveformColor()) {
    case WaveformColorMode::white:
        return { { 0, Qt::white }, { 1, Qt::white } };
    case WaveformColorMode::blue:
        return { { 0, colors.accent() }, { 1, colors.accent() } };
    case WaveformColorMode::creatures:
        return layer.creaturesGradient;
    case WaveformColorMode::inverted:
        return layer.invertedGradient;
    }
    // Reached only when the setting holds a value outside the listed modes; white then stands in.
    return { { 0, Qt::white }, { 1, Qt::white } };
}

} // namespace

WaveformOverlay::WaveformOverlay(WaveformDisplay& display, ThemeColors& colors, PlaybackFraction playbackFraction,
    QWidget* parent)
    : QWidget(parent)
    , display_(display)
    , colors_(colors)
    , playbackFraction_(std::move(playbackFraction))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps Qt from filling the widget's background, so what lies behind shows wherever no outline
    // is drawn.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    timer_.setInterval(tickMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &WaveformOverlay::tick);
    connect(&display_, &WaveformDisplay::layersChanged, this, [this] {
        updateTimer();
        update();
    });
    // The signal is taken for whichever preference changed: the opacity may start or stop the
    // timer, the colour mode needs just the repaint.
    connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, this, [this] {
        updateTimer();
        update();
    });
    connect(&colors_, &ThemeColors::accentChanged, this, qOverload<>(&QWidget::update));
}

void WaveformOverlay::setSuspended(bool suspended)
{
    if (suspended == suspended_)
        return;
    suspended_ = suspended;
    updateTimer();
}

void WaveformOverlay::tick()
{
    recordPlaybackFractions(display_, playbackFraction_);
    update();
}

void WaveformOverlay::updateTimer()
{
    // Opacity is compared the same way round as in paintEvent(): a setting of exactly 0.005
    // neither ticks nor draws.
    const bool runs = !suspended_ && isVisible() && !display_.layers().empty()
        && AppSettings::waveformOpacity() > minimumOpacity;
    // A running timer is left alone, because start() would begin its interval again and frequent
    // changes could keep pushing the next tick back.
    if (runs && !timer_.isActive())
        timer_.start();
    else if (!runs)
        timer_.stop();
}

void WaveformOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void WaveformOverlay::hideEvent(QHideEvent* event)
{
    // Qt has already cleared the visible state when this event arrives, so updateTimer() sees a
    // hidden widget and stops the timer.
    QWidget::hideEvent(event);
    updateTimer();
}

void WaveformOverlay::paintEvent(QPaintEvent*)
{
    const double opacitySetting = AppSettings::waveformOpacity();
    if (opacitySetting <= minimumOpacity || display_.layers().empty())
        return;
    // Read once, so that the layers of one paint are placed at the same moment.
    const WaveformDisplay::TimePoint now = display_.now();
    const double fullHeight = height();
    const double laneHeight = fullHeight / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const WaveformDisplay::Layer& layer : display_.layers()) {
        // A layer whose sound has no recorded fraction yet counts as being at 0.
        const std::optional<WaveformLayerFrame> frame = waveformLayerFrame(layer, display_.columnSpan(layer.column),
            opacitySetting, display_.lastFractions().value(layer.soundID, 0.0), now);
        if (!frame)
            continue;
        const QGradientStops stops = layerGradient(layer, colors_);
        std::array<WaveformLaneOutline, 2> outlines;
        std::array<QLinearGradient, 2> gradients;
        for (std::size_t lane = 0; lane < 2; ++lane) {
            const double top = static_cast<double>(lane) * laneHeight;
            const std::vector<float>& peaks = lane == 0 ? layer.peaks.left : layer.peaks.right;
            outlines[lane] = waveformLaneOutline(peaks, layer.peaks.binsPerSecond, frame->played, frame->x1,
                frame->speed, top + laneHeight / 2, laneFill * laneHeight / 2);
            // Across the lane, top to bottom: the gradient's middle lies on the centre line.
            gradients[lane] = QLinearGradient(0, top, 0, top + laneHeight);
            gradients[lane].setStops(stops);
        }
        // Each pass fills only the stretch of the outline its clip lets through.
        const auto drawPass = [&](double opacity, const QRectF& clip) {
            // Saving and restoring keeps this pass's clip and opacity from carrying over to the
            // next pass or layer.
            painter.save();
            painter.setOpacity(opacity);
            painter.setClipRect(clip);
            for (std::size_t lane = 0; lane < 2; ++lane)
                painter.fillPath(outlines[lane].path(clip.left(), clip.right()), gradients[lane]);
            painter.restore();
        };
        // The dimmed history runs from the left edge to the column. A column that starts left of
        // the view would give a negative width, so the width stops at 0.
        drawPass(frame->opacity * WaveformLayerFrame::historyStrength, QRectF(0, 0, std::max(frame->x0, 0.0), fullHeight));
        // The column itself, from x0 to x1, at the layer's full opacity. It begins where the
        // history ends, so the two do not overlap and darken each other.
        drawPass(frame->opacity, QRectF(frame->x0, 0, frame->x1 - frame->x0, fullHeight));
    }
}
