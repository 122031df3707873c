// The Creatures panel at a wide window's size: one overlay frame with five
// long waveforms fading at once, and one whole panel frame (the sea, a
// playing waveform and 160 creatures: the scene's step and the paint of all
// three layers). The frame budget at 60 Hz is 16.7 ms.

#include "app/theme/ThemeColors.h"
#include "core/AudioBuffer.h"
#include "core/PreferenceStore.h"
#include "creatures/SceneCreatureWorld.h"
#include "creatures/SceneView.h"
#include "creatures/WaveformDisplay.h"
#include "engine/SoundItem.h"
#include "ui/creatures/CreaturesPanelView.h"
#include "ui/creatures/WaveformOverlay.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>

namespace {

using namespace std::chrono_literals;

constexpr QSize frameSize(1920, 800);
constexpr int panelColumnCount = 5;

// A minute of a slowly beating tone at 8 kHz (the peaks are what counts).
SoundItem minuteLongRender()
{
    constexpr int rate = 8000;
    constexpr int frames = 60 * rate;
    SoundItem item;
    item.buffer = AudioBuffer::make(2, frames, rate);
    for (int channel = 0; channel < 2; ++channel) {
        float* samples = item.buffer->channel(channel);
        for (int i = 0; i < frames; ++i)
            samples[i] = static_cast<float>(std::sin(i * 0.05) * (0.5 + 0.5 * std::sin(i * 1e-4 * (channel + 1))));
    }
    return item;
}

std::vector<ColorShades> shades()
{
    return { ColorShades::of(QColor(230, 120, 80)), ColorShades::of(QColor(70, 170, 220)) };
}

std::optional<WaveformDisplay::Span> columnSpan(int column)
{
    const double pitch = frameSize.width() / static_cast<double>(panelColumnCount);
    return WaveformDisplay::Span { pitch * column, pitch * column + pitch - 1 };
}

// Five 60 s layers, one per column, all half way through their fade from the
// middle of the sound, in the creatures' colours.
void BM_WaveformOverlayFadingLayers(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    preferences.store().setValue("waveformColor", std::string("creatures"));
    ThemeColors colors(preferences.store());
    WaveformDisplay::TimePoint now(1000s);
    WaveformDisplay display([&] { return now; }, [](auto, auto) {});
    display.setColumnSpan(columnSpan);
    const SoundItem render = minuteLongRender();
    for (int column = 0; column < panelColumnCount; ++column) {
        SoundItem layerRender = render;
        layerRender.id = QUuid::createUuid();
        display.showSound(layerRender, column, shades());
        display.lastFractions()[layerRender.id] = 0.5;
    }
    display.fadeOutLayers(false);
    now += 150ms;
    WaveformOverlay overlay(display, colors, [](const QUuid&) { return std::nullopt; });
    overlay.resize(frameSize);
    QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        overlay.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["layers"] = static_cast<double>(display.layers().size());
}
BENCHMARK(BM_WaveformOverlayFadingLayers)->Unit(benchmark::kMillisecond);

// The whole panel: five columns of 32 renders (the default budget of 160
// creatures on screen), one of them playing at 40 %.
void BM_CreaturesPanelFrame(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    SceneCreatureWorld world;
    const SoundItem played = minuteLongRender();
    CreaturesPanelView panel(world, colors, [&](const QUuid& id) -> std::optional<double> {
        return id == played.id ? std::optional(0.4) : std::nullopt;
    }, [] { return 0.0; });
    panel.sceneView().setAnimating(false);
    panel.resize(frameSize);
    panel.show();
    for (int column = 0; column < panelColumnCount; ++column) {
        const WaveformDisplay::Span span = *columnSpan(column);
        world.setColumnFrame(column, span.lower, span.upper);
        std::vector<SoundItem> renders(32);
        if (column == 2)
            renders.front() = played;
        world.setColumn(renders, column);
    }
    world.showWaveform(played, 2);
    panel.overlay().tick();
    for (int i = 0; i < 6 * 60; ++i)
        world.scene()->step();

    QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        world.scene()->step();
        panel.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["creatures"] = static_cast<double>(world.scene()->creatures().size());
}
BENCHMARK(BM_CreaturesPanelFrame)->Unit(benchmark::kMillisecond);

} // namespace
