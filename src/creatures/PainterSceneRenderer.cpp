#include "creatures/PainterSceneRenderer.h"

#include "creatures/GodRaysNode.h"
#include "creatures/Scene.h"
#include "creatures/ShapeNode.h"
#include "creatures/SpriteNode.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QTransform localTransform(const SceneNode& node)
{
    const double cosine = std::cos(node.zRotation());
    const double sine = std::sin(node.zRotation());
    const QPointF at = node.position();
    // Scale, then rotate counter-clockwise (y up), then move.
    return QTransform(node.xScale() * cosine, node.xScale() * sine, -node.yScale() * sine, node.yScale() * cosine,
        at.x(), at.y());
}

// Pictures are stored top row first; in the y-up node they stand upright
// once flipped about their centre line.
const QTransform pictureFlip(1, 0, 0, -1, 0, 0);

QRectF centredRect(QSizeF size)
{
    return QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height());
}

QPainter::CompositionMode compositionOf(BlendMode mode)
{
    return mode == BlendMode::additive ? QPainter::CompositionMode_Plus : QPainter::CompositionMode_SourceOver;
}

} // namespace

void PainterSceneRenderer::render(const Scene& scene, QPainter& painter)
{
    items_.clear();
    if (scene.isHidden() || scene.alpha() <= 0)
        return;
    collect(scene, scene.viewTransform() * painter.transform(), scene.alpha(), scene.zPosition());
    std::stable_sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) { return a.depth < b.depth; });

    painter.save();
    // Banding sets clips of its own: only where the caller set none.
    bandSprites_ = !painter.hasClipping();
    devicePixelRatio_ = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const DrawItem& item : items_)
        draw(item, painter);
    painter.restore();
    items_.clear();
}

void PainterSceneRenderer::collect(
    const SceneNode& parent, const QTransform& parentTransform, double parentAlpha, double parentDepth)
{
    for (const std::shared_ptr<SceneNode>& child : parent.children()) {
        const SceneNode& node = *child;
        const double alpha = parentAlpha * node.alpha();
        // Hidden or invisible: so is everything below it.
        if (node.isHidden() || alpha <= 0)
            continue;
        const QTransform transform = localTransform(node) * parentTransform;
        const double depth = parentDepth + node.zPosition();
        if (node.kind() != SceneNode::Kind::group)
            items_.push_back({ &node, transform, alpha, depth });
        collect(node, transform, alpha, depth);
    }
}

void PainterSceneRenderer::drawSprite(const SpriteNode& sprite, const QTransform& transform, QPainter& painter) const
{
    const QRectF rect = centredRect(sprite.size());
    const double ratio = devicePixelRatio_;
    const QSizeF pixels(sprite.size().width() * std::hypot(transform.m11(), transform.m12()) * ratio,
        sprite.size().height() * std::hypot(transform.m21(), transform.m22()) * ratio);
    const QImage& texture = sprite.drawnTexture(pixels);
    if (texture.isNull())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(compositionOf(sprite.blendMode()));

    // Upright at the texture's own size: a plain copy to whole pixels, no filtering.
    const bool upright = transform.type() <= QTransform::TxScale && transform.m11() > 0 && transform.m22() > 0;
    if (upright && std::abs(pixels.width() - texture.width()) < 0.01
        && std::abs(pixels.height() - texture.height()) < 0.01) {
        const QPointF corner = transform.map(rect.topLeft()) * ratio;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setWorldTransform(QTransform());
        painter.drawImage(
            QRectF(QPointF(std::round(corner.x()), std::round(corner.y())) / ratio, QSizeF(texture.size()) / ratio),
            texture);
        return;
    }

    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Qt's raster engine hands a fill of 96 or more scan lines to its thread
    // pool; for a sprite of a few dozen lines that hand-off costs several
    // times the drawing itself. Drawn in bands of at most 64 lines, each fill
    // stays on this thread; the clips fall on whole pixel rows, so every
    // pixel is drawn once and the picture is the same.
    // Bands are counted in device pixels and clipped in points.
    const QRectF box = transform.mapRect(rect);
    const int top = static_cast<int>(std::floor(box.top() * ratio));
    const int bottom = static_cast<int>(std::ceil(box.bottom() * ratio));
    if (!bandSprites_ || bottom - top <= bandLines) {
        painter.setWorldTransform(transform);
        painter.drawImage(rect, texture);
        return;
    }
    const double left = std::floor(box.left()) - 1;
    const double width = std::ceil(box.right()) + 1 - left;
    for (int band = top; band < bottom; band += bandLines) {
        painter.setWorldTransform(QTransform());
        painter.setClipRect(QRectF(left, band / ratio, width, std::min(bandLines, bottom - band) / ratio), Qt::ReplaceClip);
        painter.setWorldTransform(transform);
        painter.drawImage(rect, texture);
    }
    painter.setClipping(false);
}

void PainterSceneRenderer::draw(const DrawItem& item, QPainter& painter) const
{
    painter.setOpacity(std::min(item.alpha, 1.0));
    switch (item.node->kind()) {
    case SceneNode::Kind::sprite: {
        const auto& sprite = static_cast<const SpriteNode&>(*item.node);
        if (sprite.size().isEmpty())
            return;
        // Textures have transparent margins: filtering smooths their edges,
        // and antialiasing a turned picture costs about four times as much.
        drawSprite(sprite, pictureFlip * item.transform, painter);
        return;
    }
    case SceneNode::Kind::shape: {
        const auto& shape = static_cast<const ShapeNode&>(*item.node);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setCompositionMode(compositionOf(shape.blendMode()));
        painter.setTransform(item.transform);
        painter.setPen(shape.strokeColor().alpha() > 0 && shape.lineWidth() > 0
                ? QPen(shape.strokeColor(), shape.lineWidth(), Qt::SolidLine, shape.lineCap(), shape.lineJoin())
                : QPen(Qt::NoPen));
        painter.setBrush(shape.fillColor().alpha() > 0 ? QBrush(shape.fillColor()) : QBrush(Qt::NoBrush));
        painter.drawPath(shape.path());
        return;
    }
    case SceneNode::Kind::godRays: {
        const auto& rays = static_cast<const GodRaysNode&>(*item.node);
        if (rays.strength() <= 0 || rays.size().isEmpty())
            return;
        const QSize cells(static_cast<int>(std::ceil(rays.size().width() / rayCellSize)),
            static_cast<int>(std::ceil(rays.size().height() / rayCellSize)));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setTransform(pictureFlip * item.transform);
        painter.drawImage(centredRect(rays.size()), rays.rayGrid(cells));
        return;
    }
    case SceneNode::Kind::group:
    case SceneNode::Kind::scene:
        return;
    }
}
