#pragma once

#include "creatures/RasterCanvas.h"
#include "creatures/SceneNode.h"

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <memory>
#include <optional>

// A textured rectangle of `size` points centred on the node's position. The
// texture is an ordinary picture (its first row is the top on screen),
// usually at twice the point resolution; it is stretched over the size with
// linear filtering. `colorBlendFactor` f blends the texture towards `color`:
// each pixel becomes rgb (1 − f) + colour × alpha × f, its alpha kept (with
// black: the drawing darkened by f). Main thread only.
class SpriteNode : public SceneNode {
public:
    // A drawn texture as the raster canvas takes it: premultiplied, its ink
    // counted at first use and kept with the picture.
    class CanvasPicture {
    public:
        explicit CanvasPicture(QImage premultiplied);
        const QImage& picture() const { return picture_; }
        const RasterCanvas::InkExtent& ink() const;

    private:
        QImage picture_;
        mutable std::optional<RasterCanvas::InkExtent> ink_;
    };

    SpriteNode();
    // Sized to the texture's size in points (its pixels over its device pixel ratio).
    explicit SpriteNode(QImage texture);
    SpriteNode(QImage texture, QSizeF size);

    const QImage& texture() const { return texture_; }
    void setTexture(QImage texture);
    QSizeF size() const { return size_; }
    void setSize(QSizeF size) { size_ = size; }
    QColor color() const { return color_; }
    void setColor(QColor color);
    double colorBlendFactor() const { return colorBlendFactor_; }
    void setColorBlendFactor(double factor);
    BlendMode blendMode() const { return blendMode_; }
    void setBlendMode(BlendMode mode) { blendMode_ = mode; }

    // The texture as drawn: the texture itself while the blend factor is 0,
    // else a blended copy (premultiplied) made at first use and kept until the
    // texture, the colour or the factor changes.
    const QImage& blendedTexture() const;
    // The blended texture as drawn `pixels` wide and high: while that is at
    // least √2 times smaller each way, a smooth reduction to the nearest step
    // of √2 at or above it (so a 2× texture drawn at its point size is drawn
    // from a copy of exactly that size). The texture is reduced first and the
    // small copy blended, so a fading blend factor costs a blend of the drawn
    // pixels, not a reduction of the whole texture; the last two steps' copies
    // are kept, so a sprite whose scale pulses across a step remakes nothing.
    const QImage& drawnTexture(QSizeF pixels) const;
    // drawnTexture(pixels) premultiplied, with its ink: the same pixels.
    // Reductions are shared by every sprite of the same texture (bubbles,
    // glows, flakes), so a new sprite of a known texture reduces nothing.
    const CanvasPicture& canvasPicture(QSizeF pixels) const;

private:
    QImage texture_;
    QSizeF size_;
    QColor color_ = Qt::white;
    double colorBlendFactor_ = 0;
    BlendMode blendMode_ = BlendMode::normal;
    // The texture reduced by `steps` halvings of the side by √2 (premultiplied),
    // and that copy blended; none until made.
    struct Reduction {
        int steps = 0;
        std::shared_ptr<const CanvasPicture> reduced;
        std::optional<CanvasPicture> blended; // none until made, and after every change of the blend
    };

    void forgetBlends();
    // The reduction for drawing at `pixels`, made, kept or shared; none when
    // the texture is drawn at about its own size.
    Reduction* reduction(QSizeF pixels) const;
    // The picture drawnTexture() gives; none when that is the texture itself.
    const CanvasPicture* drawnPicture(QSizeF pixels) const;

    mutable std::optional<CanvasPicture> blended_; // none until made, and after every change
    mutable std::optional<CanvasPicture> premultiplied_; // the texture as the canvas takes it
    mutable Reduction reductions_[2];
    mutable int lastReduction_ = 0; // the entry used last
};
