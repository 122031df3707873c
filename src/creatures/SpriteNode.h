#pragma once

#include "creatures/SceneNode.h"

#include <QColor>
#include <QImage>
#include <QSizeF>

// A textured rectangle of `size` points centred on the node's position. The
// texture is an ordinary picture (its first row is the top on screen),
// usually at twice the point resolution; it is stretched over the size with
// linear filtering. `colorBlendFactor` f blends the texture towards `color`:
// each pixel becomes rgb (1 − f) + colour × alpha × f, its alpha kept (with
// black: the drawing darkened by f). Main thread only.
class SpriteNode : public SceneNode {
public:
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

private:
    QImage texture_;
    QSizeF size_;
    QColor color_ = Qt::white;
    double colorBlendFactor_ = 0;
    BlendMode blendMode_ = BlendMode::normal;
    // The texture reduced by `steps` halvings of the side by √2 (premultiplied),
    // and that copy blended; null until made.
    struct Reduction {
        int steps = 0;
        QImage reduced;
        QImage blended; // null until made, and after every change of the blend
    };

    void forgetBlends();

    mutable QImage blended_; // null until made, and after every change
    mutable Reduction reductions_[2];
    mutable int lastReduction_ = 0; // the entry used last
};
