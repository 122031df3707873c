#include "app/parameters/LFOPanelRules.h"
#include "app/theme/ThemeColors.h"
#include "chain/LFOState.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/LFOCurveEditor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cmath>

// One step of a point drag on a 64-point curve, as the LFO panel runs it: the
// pointer's move through the editor's gesture, the edited curve written back
// to the LFO state and handed to the editor again, and the editor's repaint
// (63 segments of 49 samples, grid, fill, handles and points) into an image.
namespace {

LFOCurve busyCurve()
{
    LFOCurve curve;
    curve.points.clear();
    curve.bends.clear();
    constexpr int count = 64;
    for (int k = 0; k < count; ++k) {
        const double x = k / double(count - 1);
        curve.points.push_back({ x, 0.5 + 0.45 * std::sin(x * 12) });
        if (k + 1 < count)
            curve.bends.push_back(k % 3 == 0 ? 0.5 : (k % 3 == 1 ? 0.2 : 0.85));
    }
    return curve;
}

void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

static void dragStepOn64PointCurve(benchmark::State& state)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    LFOState lfos;
    LFOPanelRules rules(lfos);
    rules.setCurve(busyCurve());
    LFOCurveEditor* shown = nullptr;
    LFOCurveEditor editor(colors, rules.shownCurve(), [&](const LFOCurve& curve) {
        rules.setCurve(curve);
        shown->setCurve(rules.shownCurve());
    });
    shown = &editor;
    editor.resize(480, 260);
    QImage image(editor.size(), QImage::Format_ARGB32_Premultiplied);

    const LFOCurveGeometry geometry = editor.geometry();
    const QPointF grabbed = geometry.pointCentre(editor.curve(), 32);
    send(editor, QEvent::MouseButtonPress, grabbed, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        const double y = 0.1 + 0.8 * ((step++ % 50) / 50.0);
        send(editor, QEvent::MouseMove, geometry.viewPosition(editor.curve().points[32].x, y), Qt::LeftButton);
        editor.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    send(editor, QEvent::MouseButtonRelease, grabbed, Qt::NoButton);
    state.counters["samples"] = static_cast<double>(geometry.polyline(editor.curve()).size());
}
BENCHMARK(dragStepOn64PointCurve)->Unit(benchmark::kMicrosecond);
