// One turned sprite drawn into a frame, straight into the image by the
// renderer's canvas (with each of its row loops the processor runs) and
// through Qt's painter, per pixel of the sprite.

#include "creatures/RasterCanvas.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace {

QImage spritePicture()
{
    QImage picture(240, 240, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(120, 200, 255, 220));
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QRectF(10, 10, 220, 220));
    return picture;
}

QTransform turned()
{
    return QTransform::fromTranslate(-120, -120) * QTransform().rotate(23) * QTransform::fromTranslate(300, 300);
}

// The argument is the loop: 0 scalar, 1 SSE2, 2 AVX2.
void BM_RasterCanvasSprite(benchmark::State& state)
{
    const auto loop = static_cast<RasterCanvas::Loop>(state.range(0));
    if (!RasterCanvas::canRun(loop)) {
        state.SkipWithError("this processor does not run the loop");
        return;
    }
    const QImage picture = spritePicture();
    const RasterCanvas::InkExtent ink(picture);
    QImage frame(600, 600, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(8, 34, 56));
    RasterCanvas canvas(frame, frame.rect(), loop);
    for (auto _ : state)
        canvas.drawPicture(picture, ink, turned(), 0.9, RasterCanvas::Blend::sourceOver);
    state.SetItemsProcessed(state.iterations() * picture.width() * picture.height());
}
BENCHMARK(BM_RasterCanvasSprite)->Arg(0)->Arg(1)->Arg(2);

void BM_PainterSprite(benchmark::State& state)
{
    const QImage picture = spritePicture();
    QImage frame(600, 600, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(8, 34, 56));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(0.9);
    painter.setTransform(turned());
    for (auto _ : state)
        painter.drawImage(QPointF(0, 0), picture);
    state.SetItemsProcessed(state.iterations() * picture.width() * picture.height());
}
BENCHMARK(BM_PainterSprite)->MeasureProcessCPUTime();

} // namespace
