#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/KnobView.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

// What one parameter card costs to paint: a framed, lit 58-pt knob card with
// an LFO ring and badge, rendered with its children into an image, as a panel
// of tracked parameters repaints each card when its values are re-read.
namespace {

KnobCard::Fields cardFields(double* value)
{
    KnobCard::Fields fields;
    fields.title = QStringLiteral("Cutoff Frequency");
    fields.hasFrame = true;
    fields.value = { [value] { return *value; }, [value](double v) { *value = v; } };
    fields.valueText = [value] { return QString::asprintf("%.0f Hz", 20 + *value * 19980); };
    fields.isSelected = Binding<bool>::constant(true);
    fields.lfoIndex = 2;
    fields.lfoAmount = Binding<double>::constant(0.3);
    fields.lfoBipolar = Binding<bool>::constant(true);
    return fields;
}

} // namespace

// The value changes on every paint, so the value text is laid out afresh.
static void paintKnobCard(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    double value = 0.5;
    KnobCard card(colors, cardFields(&value));
    card.resize(110, card.heightForWidth(110));
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        value = (step++ % 100) / 100.0;
        card.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["width"] = card.width();
    state.counters["height"] = card.height();
}
BENCHMARK(paintKnobCard)->Unit(benchmark::kMicrosecond);

// The knob alone, its text unchanged between paints.
static void paintKnobView(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    KnobView knob(colors);
    knob.setBindings({ Binding<double>::constant(0.5), 0, 1, std::nullopt, Binding<double>::constant(0.3),
        Binding<bool>::constant(false) });
    knob.resize(58, 58);
    QImage image(knob.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        knob.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(paintKnobView)->Unit(benchmark::kMicrosecond);
