#include "creatures/SpriteNode.h"

#include <algorithm>
#include <cmath>

SpriteNode::SpriteNode()
    : SceneNode(Kind::sprite)
{
}

SpriteNode::SpriteNode(QImage texture)
    : SpriteNode()
{
    size_ = texture.deviceIndependentSize();
    texture_ = std::move(texture);
}

SpriteNode::SpriteNode(QImage texture, QSizeF size)
    : SpriteNode()
{
    texture_ = std::move(texture);
    size_ = size;
}

namespace {

// rgb (1 − f) + colour × alpha × f per pixel of a premultiplied picture, its alpha kept.
QImage blendedTowards(const QImage& premultiplied, QColor color, double factor)
{
    QImage blended = premultiplied.copy();
    // Fixed point in 1/256: keep = 1 − f, and the colour's share per unit of alpha.
    const auto keep = static_cast<uint32_t>(std::lround((1 - factor) * 256));
    const auto tint = [factor](float channel) { return static_cast<uint32_t>(std::lround(channel * factor * 256)); };
    const QColor colour = color.toRgb();
    const uint32_t tintRed = tint(colour.redF());
    const uint32_t tintGreen = tint(colour.greenF());
    const uint32_t tintBlue = tint(colour.blueF());
    for (int y = 0; y < blended.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(blended.scanLine(y));
        for (int x = 0; x < blended.width(); ++x) {
            const QRgb pixel = line[x];
            const uint32_t alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            const auto mix = [&](uint32_t channel, uint32_t tintShare) {
                return std::min<uint32_t>(alpha, (channel * keep + alpha * tintShare + 128) >> 8);
            };
            line[x] = qRgba(static_cast<int>(mix(static_cast<uint32_t>(qRed(pixel)), tintRed)),
                static_cast<int>(mix(static_cast<uint32_t>(qGreen(pixel)), tintGreen)),
                static_cast<int>(mix(static_cast<uint32_t>(qBlue(pixel)), tintBlue)), static_cast<int>(alpha));
        }
    }
    return blended;
}

} // namespace

void SpriteNode::setTexture(QImage texture)
{
    texture_ = std::move(texture);
    blended_ = QImage();
    for (Reduction& reduction : reductions_)
        reduction = Reduction();
}

void SpriteNode::setColor(QColor color)
{
    if (color == color_)
        return;
    color_ = color;
    forgetBlends();
}

void SpriteNode::setColorBlendFactor(double factor)
{
    if (factor == colorBlendFactor_)
        return;
    colorBlendFactor_ = factor;
    forgetBlends();
}

void SpriteNode::forgetBlends()
{
    blended_ = QImage();
    for (Reduction& reduction : reductions_)
        reduction.blended = QImage();
}

const QImage& SpriteNode::blendedTexture() const
{
    const double factor = std::clamp(colorBlendFactor_, 0.0, 1.0);
    if (factor <= 0 || texture_.isNull())
        return texture_;
    if (blended_.isNull())
        blended_ = blendedTowards(texture_.convertToFormat(QImage::Format_ARGB32_Premultiplied), color_, factor);
    return blended_;
}

const QImage& SpriteNode::drawnTexture(QSizeF pixels) const
{
    if (texture_.isNull() || pixels.width() <= 0 || pixels.height() <= 0)
        return blendedTexture();
    const double reduction = std::min(texture_.width() / pixels.width(), texture_.height() / pixels.height());
    // The slack keeps an exact halving (a 2× texture at its point size) on its step.
    const int steps = static_cast<int>(std::floor(2 * std::log2(reduction) + 1e-6));
    if (steps <= 0)
        return blendedTexture();
    int entry = 0;
    while (entry < 2 && (reductions_[entry].reduced.isNull() || reductions_[entry].steps != steps))
        ++entry;
    if (entry == 2) {
        entry = 1 - lastReduction_;
        const double factor = std::exp2(-steps / 2.0);
        const QSize size(std::max(1, static_cast<int>(std::lround(texture_.width() * factor))),
            std::max(1, static_cast<int>(std::lround(texture_.height() * factor))));
        reductions_[entry] = Reduction { steps,
            texture_.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            QImage() };
    }
    lastReduction_ = entry;
    Reduction& chosen = reductions_[entry];
    const double factor = std::clamp(colorBlendFactor_, 0.0, 1.0);
    if (factor <= 0)
        return chosen.reduced;
    if (chosen.blended.isNull())
        chosen.blended = blendedTowards(chosen.reduced, color_, factor);
    return chosen.blended;
}
