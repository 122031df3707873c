#include "creatures/GodRaysNode.h"
#include "creatures/PainterSceneRenderer.h"
#include "creatures/Scene.h"
#include "creatures/SpriteNode.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr QSize frameSize(1920, 800);

QImage makeFrame()
{
    QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(8, 34, 56));
    return frame;
}

// One frame of the god rays over a wide window: the light function on its
// coarse grid, stretched over the scene and added. The scene draws this every
// frame once any renders exist, so it should stay under 4 ms.
void BM_GodRayPass(benchmark::State& state)
{
    Scene scene;
    scene.setSize(QSizeF(frameSize));
    const auto rays = std::make_shared<GodRaysNode>();
    rays->setSize(scene.size());
    rays->setPosition(QPointF(frameSize.width() / 2.0, frameSize.height() / 2.0));
    rays->setAspect(static_cast<float>(frameSize.width()) / static_cast<float>(frameSize.height()));
    rays->setTargetBase(0.04);
    scene.addChild(rays);
    double t = 0;
    while (rays->shownBase() != 0.04) {
        rays->update(t);
        t += 1.0 / 60;
    }
    QImage frame = makeFrame();
    PainterSceneRenderer renderer;
    for (auto _ : state) {
        rays->update(t); // a new clock: the grid is computed afresh
        t += 1.0 / 60;
        QPainter painter(&frame);
        renderer.render(scene, painter);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_GodRayPass)->Unit(benchmark::kMillisecond);

// The creature load of a full screen: 2500 sprites of 70 pt (textures at
// twice that), each turned its own way and tinted towards a dark colour,
// turning a little every frame. Milliseconds per frame.
void BM_TintedRotatedSprites(benchmark::State& state)
{
    constexpr int spriteCount = 2500;
    constexpr double side = 70;
    QImage texture(static_cast<int>(2 * side), static_cast<int>(2 * side), QImage::Format_ARGB32_Premultiplied);
    texture.fill(Qt::transparent);
    {
        QPainter painter(&texture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(120, 200, 255, 220));
        painter.setPen(QPen(QColor(255, 255, 255), 6));
        painter.drawEllipse(QRectF(10, 30, 2 * side - 20, 2 * side - 60));
    }
    texture.setDevicePixelRatio(2);

    Scene scene;
    scene.setSize(QSizeF(frameSize));
    std::vector<std::shared_ptr<SpriteNode>> sprites;
    for (int i = 0; i < spriteCount; ++i) {
        auto sprite = std::make_shared<SpriteNode>(texture);
        sprite->setPosition(QPointF(std::fmod(i * 97.0, frameSize.width()), std::fmod(i * 53.0, frameSize.height())));
        sprite->setZRotation(std::fmod(i * 0.37, 2 * std::numbers::pi));
        sprite->setColor(QColor(0, 0, 0));
        sprite->setColorBlendFactor(0.3 + 0.4 * (i % 3) / 2.0);
        sprite->setZPosition(-0.001 * i);
        scene.addChild(sprite);
        sprites.push_back(std::move(sprite));
    }
    QImage frame = makeFrame();
    PainterSceneRenderer renderer;
    {
        // The tinted copies are made at the first frame and kept: not part of a frame's cost.
        QPainter painter(&frame);
        renderer.render(scene, painter);
    }
    for (auto _ : state) {
        for (const std::shared_ptr<SpriteNode>& sprite : sprites)
            sprite->setZRotation(sprite->zRotation() + 0.01);
        frame.fill(QColor(8, 34, 56));
        QPainter painter(&frame);
        renderer.render(scene, painter);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_TintedRotatedSprites)->Unit(benchmark::kMillisecond);

} // namespace
