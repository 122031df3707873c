#pragma once

#include "creatures/SceneRenderer.h"

#include <QTransform>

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
class PainterSceneRenderer final : public SceneRenderer {
public:
    // Points per god-ray grid cell.
    static constexpr int rayCellSize = 8;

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

    void draw(const DrawItem& item, QPainter& painter) const;
    void drawSprite(const SpriteNode& sprite, const QTransform& transform, QPainter& painter) const;

    std::vector<DrawItem> items_; // reused by every frame
    bool bandSprites_ = true; // false while the caller's painter clips
    double devicePixelRatio_ = 1;
};
