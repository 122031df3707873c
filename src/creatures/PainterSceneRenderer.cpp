#include "creatures/PainterSceneRenderer.h"

#include "creatures/GodRaysNode.h"
#include "creatures/Scene.h"
#include "creatures/ShapeNode.h"
#include "creatures/SpriteNode.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

QTransform localTransform(const SceneNode& node)
{
    // Most nodes below a creature are not turned: no trigonometry for them.
    const double rotation = node.zRotation();
    const double cosine = rotation == 0 ? 1.0 : std::cos(rotation);
    const double sine = rotation == 0 ? 0.0 : std::sin(rotation);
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

// Maps a picture's pixels onto `rect`.
QTransform pictureToRect(QSize picture, const QRectF& rect)
{
    return QTransform(rect.width() / picture.width(), 0, 0, rect.height() / picture.height(), rect.left(), rect.top());
}

} // namespace

PainterSceneRenderer::PainterSceneRenderer(Drawing drawing)
    : drawing_(drawing)
{
}

void PainterSceneRenderer::render(const Scene& scene, QPainter& painter)
{
    items_.clear();
    if (scene.isHidden() || scene.alpha() <= 0)
        return;
    collect(scene, scene.viewTransform() * painter.transform(), scene.alpha(), scene.zPosition());
    // Sorting indices moves four bytes an item instead of a whole transform.
    order_.resize(items_.size());
    std::iota(order_.begin(), order_.end(), uint32_t { 0 });
    std::stable_sort(order_.begin(), order_.end(),
        [this](uint32_t a, uint32_t b) { return items_[a].depth < items_[b].depth; });

    painter.save();
    // Banding sets clips of its own: only where the caller set none.
    bandSprites_ = !painter.hasClipping();
    devicePixelRatio_ = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    openCanvas(painter);
    for (const uint32_t index : order_)
        draw(items_[index], painter);
    canvas_.reset();
    painter.restore();
    items_.clear();
}

void PainterSceneRenderer::openCanvas(QPainter& painter)
{
    canvas_.reset();
    QPaintEngine* const engine = painter.paintEngine();
    if (drawing_ != Drawing::direct || !engine || engine->type() != QPaintEngine::Raster)
        return;
    // The raster engine paints widgets, pixmaps and images alike into an image.
    QPaintDevice* const device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    auto& image = *static_cast<QImage*>(device);
    if (!RasterCanvas::canDrawOn(image))
        return;
    // Items carry the painter's transform at the start; what lies beyond it
    // (the window, a widget's place in its backing store, the pixel ratio)
    // is the device transform with the world transform reset.
    painter.setWorldTransform(QTransform());
    toDevice_ = painter.deviceTransform();
    QRegion clip = engine->systemClip();
    if (clip.isEmpty())
        clip = image.rect();
    if (painter.hasClipping())
        clip &= toDevice_.map(painter.clipRegion());
    canvas_.emplace(image, clip);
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

void PainterSceneRenderer::drawSprite(const SpriteNode& sprite, const QTransform& transform, QPainter& painter)
{
    const QRectF rect = centredRect(sprite.size());
    const double ratio = devicePixelRatio_;
    const QSizeF pixels(sprite.size().width() * std::hypot(transform.m11(), transform.m12()) * ratio,
        sprite.size().height() * std::hypot(transform.m21(), transform.m22()) * ratio);
    // The canvas takes the same pixels premultiplied, with their ink counted.
    const SpriteNode::CanvasPicture* const picture = canvas_ ? &sprite.canvasPicture(pixels) : nullptr;
    const QImage& texture = picture ? picture->picture() : sprite.drawnTexture(pixels);
    if (texture.isNull())
        return;
    // Upright at the texture's own size: a plain copy to whole pixels, no filtering.
    const bool upright = transform.type() <= QTransform::TxScale && transform.m11() > 0 && transform.m22() > 0;
    const bool copied = upright && std::abs(pixels.width() - texture.width()) < 0.01
        && std::abs(pixels.height() - texture.height()) < 0.01;

    if (picture) {
        const RasterCanvas::Blend blend = sprite.blendMode() == BlendMode::additive ? RasterCanvas::Blend::plus
                                                                                    : RasterCanvas::Blend::sourceOver;
        QTransform toDevice = pictureToRect(texture.size(), rect) * transform * toDevice_;
        if (copied) {
            const QPointF corner = toDevice.map(QPointF(0, 0));
            toDevice = QTransform::fromTranslate(std::round(corner.x()), std::round(corner.y()));
        }
        canvas_->drawPicture(texture, picture->ink(), toDevice, painter.opacity(), blend);
        return;
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(compositionOf(sprite.blendMode()));
    if (copied) {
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

void PainterSceneRenderer::draw(const DrawItem& item, QPainter& painter)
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
        if (canvas_) {
            const QImage& grid = rays.rayGrid(cells);
            canvas_->addStretched(grid,
                pictureToRect(grid.size(), centredRect(rays.size())) * pictureFlip * item.transform * toDevice_,
                painter.opacity());
            return;
        }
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
