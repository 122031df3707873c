#include "app/theme/FitText.h"
#include "app/theme/ThemeFonts.h"
#include "ui/theme/FitTextLabel.h"

#include <benchmark/benchmark.h>

#include <QFontMetricsF>

// A 300-character title (about 150 forms) in the button font, offered 50
// widths from 10 px to past its full width: what a column of buttons costs
// while its panel is dragged narrower.
namespace {

QString longTitle()
{
    QString title;
    while (title.size() < 300)
        title += QStringLiteral("Granular Reverse Chorus ");
    return title.left(300);
}

constexpr int widthCount = 50;

double widthAt(int index)
{
    return 10.0 + index * 40.0;
}

} // namespace

// The rule alone: forms made and measured afresh for every width.
static void fitTextChoiceAtFiftyWidths(benchmark::State& state)
{
    const FitText fitText { longTitle(), false };
    const QFontMetricsF metrics(themeFont(ThemeFontWeight::medium, 13));
    for (auto _ : state) {
        for (int i = 0; i < widthCount; ++i)
            benchmark::DoNotOptimize(fitText.choice(metrics, widthAt(i)));
    }
    state.counters["forms"] = static_cast<double>(fitText.forms().size());
    state.SetItemsProcessed(state.iterations() * widthCount);
}
BENCHMARK(fitTextChoiceAtFiftyWidths)->Unit(benchmark::kMillisecond);

// The label: forms and widths kept, each resize a scan of known widths.
static void fitTextLabelAtFiftyWidths(benchmark::State& state)
{
    FitTextLabel label(longTitle());
    label.setFont(themeFont(ThemeFontWeight::medium, 13));
    benchmark::DoNotOptimize(label.shownText());
    for (auto _ : state) {
        for (int i = 0; i < widthCount; ++i) {
            label.resize(static_cast<int>(widthAt(i)), 20);
            benchmark::DoNotOptimize(label.shownText());
        }
    }
    state.SetItemsProcessed(state.iterations() * widthCount);
}
BENCHMARK(fitTextLabelAtFiftyWidths)->Unit(benchmark::kMicrosecond);

// Making the forms of the title once (what a new title costs).
static void fitTextFormsOfALongTitle(benchmark::State& state)
{
    const FitText fitText { longTitle(), false };
    for (auto _ : state)
        benchmark::DoNotOptimize(fitText.forms());
}
BENCHMARK(fitTextFormsOfALongTitle)->Unit(benchmark::kMicrosecond);
