#pragma once

#include "creatures/RasterCanvas.h"
#include "creatures/SceneRenderer.h"

#include <QImage>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <vector>

class SceneNode;
class SpriteNode;

// The raster renderer: QPainter on whatever device it is given (a widget's
// backing store, an image offscreen). One transform per node (its position,
// rotation and scale after its parent's), alpha as the painter's opacity,
// additive nodes through CompositionMode_Plus, sprites with linear filtering
// from their blended copies reduced near their drawn size (an upright sprite
// at that size is copied without filtering), antialiasing for shapes only. The god rays are
// drawn from a grid of 1/8 of the scene each way, stretched over it; at
// strength 0 not at all.
//
// Where the painter draws into a 32-bit premultiplied image through Qt's
// raster engine (a widget's backing store, a grabbed picture, an image),
// sprites and rays are drawn straight into that image by a RasterCanvas with
// the same sampling, inside the painter's clip; shapes and every other
// device go through the painter.
class PainterSceneRenderer final : public SceneRenderer {
public:
    // Points per god-ray grid cell.
    static constexpr int rayCellSize = 8;

    enum class Drawing {
        direct, // sprites and rays drawn straight into the image where the device allows
        painter, // everything through the painter (the reference the direct drawing is held to)
    };

    explicit PainterSceneRenderer(Drawing drawing = Drawing::direct);

    void render(const Scene& scene, QPainter& painter) override;

private:
    struct DrawItem {
        const SceneNode* node;
        QTransform transform; // node to device
        double alpha;
        double depth;
    };

    void collect(const SceneNode& parent, const QTransform& parentTransform, double parentAlpha, double parentDepth);
    // Device pixel rows per band of a turned sprite (see drawSprite).
    static constexpr int bandLines = 64;

    void draw(const DrawItem& item, QPainter& painter);
    void drawSprite(const SpriteNode& sprite, const QTransform& transform, QPainter& painter);
    // Starts canvas_ where the painter's device allows drawing into it.
    void openCanvas(QPainter& painter);

    Drawing drawing_;
    std::vector<DrawItem> items_; // reused by every frame, in tree order
    std::vector<uint32_t> order_; // items_ by depth, tree order among equals
    std::optional<RasterCanvas> canvas_; // during a frame drawn into the device's image
    QTransform toDevice_; // the painter's coordinates (its world transform reset) to the device's pixels
    bool bandSprites_ = true; // false while the caller's painter clips
    double devicePixelRatio_ = 1;
};
