/*
 * Takes waveform layers from appearing to removal. showSound() first sets the layers on screen
 * fading, then appends one for the new sound with its peaks; startFades() stamps each layer's fade
 * and books a removal, and removeFadedLayers() drops those whose fade is over. No fade is stepped:
 * its progress is worked out from the clock and the stamp whenever asked. The last positions must
 * be current before a fade starts, because startFades() copies them into the layers. layersChanged
 * is emitted after the list has been altered, so a receiver sees the new state.
 */
#include "creatures/WaveformDisplay.h"

#include "core/AppSettings.h"
#include "engine/SoundItem.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int gradientHalfSteps = 8;
// A layer played this far and then stopped stays at full strength a while,
// so the end of the sound can be seen before it goes.
constexpr double playedToEndFraction = 0.95;
constexpr WaveformDisplay::Seconds playedToEndDelay { 3 };
// The removal runs a little after the longest fade should have ended.
constexpr WaveformDisplay::Seconds removalMargin { 0.1 };
constexpr double minimumOpacity = 0.005;

QColor blended(const QColor& from, const QColor& to, float fraction)
{
    const auto mix = [fraction](float a, float b) { return a + (b - a) * fraction; };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
        mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace

QGradientStops waveformGradient(const QColor& outer, const QColor& inner)
{
    const auto stopAt = [&](int step, double location) {
        // The share rises fast and levels off at 1: step 2 gives t = 0.25 / 0.55 = 0.4545 and a
        // share of 0.7025. Without the cap the curve would turn back, and step 8 would end at a
        // share of 0.33.
        const double t = std::min(1.0, (step / double(gradientHalfSteps)) / 0.55);
        const double fraction = 1 - (1 - t) * (1 - t);
        return QGradientStop(location, blended(inner, outer, static_cast<float>(fraction)));
    };
    QGradientStops stops;
    stops.reserve(2 * gradientHalfSteps + 1);
    // Counting down and then up gives the locations in rising order, with the centre stop added
    // once, by this loop.
    for (int step = gradientHalfSteps; step >= 0; --step)
        stops.append(stopAt(step, 0.5 - step / (2.0 * gradientHalfSteps)));
    for (int step = 1; step <= gradientHalfSteps; ++step)
        stops.append(stopAt(step, 0.5 + step / (2.0 * gradientHalfSteps)));
    return stops;
}

double WaveformDisplay::Layer::fadeProgress(TimePoint now) const
{
    if (!fadeStartedAt)
        return 0;
    const Seconds elapsed = now - *fadeStartedAt;
    // Negative while the delay lasts, hence the lower bound. With a 3 s delay, 3.15 s after the
    // start gives 0.15 / 0.3 = 0.5.
    return std::max(0.0, (elapsed - fadeDelay) / fadeDuration);
}

WaveformDisplay::WaveformDisplay(Clock clock, Scheduler scheduler, QObject* parent)
    : QObject(parent)
    , clock_(std::move(clock))
    , scheduler_(std::move(scheduler))
{
    if (!scheduler_) {
        scheduler_ = [this](std::chrono::milliseconds delay, std::function<void()> task) {
            // With this object as the timer's context, the task is dropped if the display is
            // destroyed first.
            QTimer::singleShot(delay, this, std::move(task));
        };
    }
}

std::optional<WaveformDisplay::Span> WaveformDisplay::columnSpan(int column) const
{
    // Calling an empty std::function would throw.
    if (!columnSpan_)
        return std::nullopt;
    return columnSpan_(column);
}

std::optional<WaveformPeaks> WaveformDisplay::peaks(const SoundItem& sound)
{
    // Looked up before the buffer is checked, so a cached envelope is still found for a sound that
    // has no buffer now.
    if (const auto cached = cache_.constFind(sound.id); cached != cache_.constEnd())
        return *cached;
    if (!sound.buffer)
        return std::nullopt;
    std::optional<WaveformPeaks> made = WaveformPeaks::make(*sound.buffer, peakBinsPerSecond);
    // A failure isn't cached, so the next call tries again.
    if (made)
        cache_.insert(sound.id, *made);
    return made;
}

void WaveformDisplay::showSound(const SoundItem& sound, int column, const std::vector<ColorShades>& palette)
{
    // Must come before the new layer is added, or that layer would start fading too.
    bool changed = startFades(false);
    std::optional<WaveformPeaks> soundPeaks;
    // A waveform too faint to show isn't worth computing peaks for; the old layers fade all the
    // same.
    if (AppSettings::waveformOpacity() > minimumOpacity)
        soundPeaks = peaks(sound);
    if (soundPeaks) {
        const QColor first = palette.empty() ? QColor(Qt::white) : palette[0].base;
        const QColor second = palette.size() < 2 ? first : palette[1].base;
        Layer layer;
        layer.id = QUuid::createUuid();
        layer.soundID = sound.id;
        layer.peaks = std::move(*soundPeaks);
        layer.column = column;
        layer.creaturesGradient = waveformGradient(first, second);
        layer.invertedGradient = waveformGradient(second, first);
        layers_.push_back(std::move(layer));
        changed = true;
    }
    if (changed)
        emit layersChanged();
}

void WaveformDisplay::fadeOutLayers(bool afterPlayback)
{
    if (startFades(afterPlayback))
        emit layersChanged();
}

bool WaveformDisplay::startFades(bool afterPlayback)
{
    const TimePoint now = clock_();
    Seconds longest { 0 };
    bool changed = false;
    for (Layer& layer : layers_) {
        // A running fade keeps its stamp. Restarting it at every call could keep a layer on screen
        // indefinitely.
        if (layer.fadeStartedAt)
            continue;
        const double fraction = lastFractions_.value(layer.soundID, 0.0);
        layer.fadeStartedAt = now;
        layer.fadeStartFraction = fraction;
        layer.fadeDelay = afterPlayback && fraction >= playedToEndFraction ? playedToEndDelay : Seconds { 0 };
        // Only the layers stamped in this call count; those already fading have a removal booked
        // by the call that stamped them.
        longest = std::max(longest, layer.fadeDelay);
        changed = true;
    }
    // Scheduled even when nothing began to fade; it only ever removes layers
    // whose fade has ended by the time it runs.
    const auto delay = std::chrono::round<std::chrono::milliseconds>(longest + fadeDuration + removalMargin);
    // The delay is 400 ms, or 3400 ms if a layer waits out its 3 s. An injected scheduler may run
    // the task after the display is gone, hence the QPointer.
    scheduler_(delay, [display = QPointer<WaveformDisplay>(this)] {
        if (display)
            display->removeFadedLayers();
    });
    return changed;
}

void WaveformDisplay::removeFadedLayers()
{
    const TimePoint now = clock_();
    // A layer still waiting or fading stays for its own, later task.
    if (std::erase_if(layers_, [now](const Layer& layer) { return layer.hasFadedOut(now); }) > 0)
        emit layersChanged();
}

// Removals already booked still run afterwards; they test each layer's own fade, so they can't cut
// short one added since.
void WaveformDisplay::reset()
{
    const bool hadLayers = !layers_.empty();
    layers_.clear();
    lastFractions_.clear();
    cache_.clear();
    if (hadLayers)
        emit layersChanged();
}
