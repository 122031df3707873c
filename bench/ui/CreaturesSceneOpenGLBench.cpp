// The creatures scene's frame drawn by the same renderer through Qt's OpenGL
// paint engine (Mesa's software rasteriser here, on threads of its own), to
// set beside the raster frame of CreaturesSceneBench.cpp; timed on the wall
// and as the whole process's CPU time. It needs an OpenGL context: run under
// an X server with
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/bench/tidewhelk_ui_bench --benchmark_filter=CreaturesSceneFrame

#include "creatures/PainterSceneRenderer.h"

#include "CreaturesSceneFixture.h"

#include <benchmark/benchmark.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>

#include <set>

namespace {

using namespace CreaturesSceneFixture;

// The same frame drawn by the same renderer through Qt's OpenGL paint engine
// into a framebuffer object, finished before the frame counts as drawn: the
// drawing alone, without putting the frame on screen.
void BM_CreaturesSceneFrameOpenGL(benchmark::State& state)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        state.SkipWithError("no OpenGL context (run under an X server with QT_QPA_PLATFORM=xcb)");
        return;
    }
    const int creatures = static_cast<int>(state.range(0));
    const int columns = creatures >= 1000 ? 32 : 5;
    ReadyScene ready(creatures, columns, (creatures + columns - 1) / columns, 3);
    ready.scene->setHighlightedSoundIDs(std::set<QUuid>(ready.ids.begin(), ready.ids.end()));
    for (int i = 0; i < 6 * 60; ++i)
        ready.scene->step();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject target(frameSize, format);
    target.bind();
    QOpenGLPaintDevice device(frameSize);
    PainterSceneRenderer renderer;
    const auto frame = [&] {
        QPainter painter(&device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(QPoint(0, 0), frameSize), QColor(8, 34, 56));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        renderer.render(*ready.scene, painter);
        painter.end();
        context.functions()->glFinish();
    };
    frame(); // the textures are uploaded at the first frame
    for (auto _ : state) {
        ready.scene->step();
        frame();
    }
    state.counters["creatures"] = static_cast<double>(ready.scene->creatures().size());
    state.SetLabel(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    context.doneCurrent();
}
BENCHMARK(BM_CreaturesSceneFrameOpenGL)->Arg(160)->Arg(1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
