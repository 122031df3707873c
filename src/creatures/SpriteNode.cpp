/*
 * Keeps a sprite's texture in the forms drawing needs, each made when first asked for and then
 * cached: blended towards a colour, reduced in steps of √2, or just premultiplied. drawnPicture()
 * chooses the form for a size in pixels with the help of reduction(); drawnTexture() and
 * canvasPicture() turn to the full texture when it gives none. A new texture drops every cached
 * form, a new colour or factor only the blended ones. Reductions come from a table shared between
 * sprites, which holds weak pointers, so the sprites own them. The references handed out point
 * into these caches and must not be kept across a change or a later request for another size.
 */
#include "creatures/SpriteNode.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

SpriteNode::SpriteNode()
    : SceneNode(Kind::sprite)
{
}

SpriteNode::SpriteNode(QImage texture)
    : SpriteNode()
{
    // The size has to be read before the next line moves the texture away.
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
    // A deep copy, since the source may be a reduction that other sprites share.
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
            // A premultiplied pixel without alpha has no colour either, and mixing would leave it
            // at 0.
            if (alpha == 0)
                continue;
            // Adding 128 rounds to nearest. With f = 0.25, keep is 192 and a full colour channel's
            // share 64, so channel 100 at alpha 128 gives (19200 + 8192 + 128) >> 8 = 107. Keep
            // and share are rounded separately and can add up to 257; the cap at alpha then keeps
            // the pixel valid as premultiplied.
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

// Reductions by their texture's cacheKey and step, for as long as a sprite
// holds them. A cacheKey names one unchanged picture: a texture edited in
// place gets a new one.
struct ReductionKey {
    qint64 texture;
    int steps;
    bool operator==(const ReductionKey&) const = default;
};

struct ReductionKeyHash {
    size_t operator()(const ReductionKey& key) const noexcept
    {
        // The multiplier spreads the small step counts over the high bits, so they don't just flip
        // the low bits of neighbouring cache keys.
        return std::hash<qint64>()(key.texture) ^ (static_cast<size_t>(key.steps) * 0x9e3779b97f4a7c15ULL);
    }
};

std::shared_ptr<const SpriteNode::CanvasPicture> sharedReduction(const QImage& texture, int steps)
{
    static std::unordered_map<ReductionKey, std::weak_ptr<const SpriteNode::CanvasPicture>, ReductionKeyHash> reductions;
    static size_t pruneAt = 64;
    const ReductionKey key { texture.cacheKey(), steps };
    // Creates an empty entry for a new key; lock() then fails just as it does for a picture no
    // sprite holds any more.
    std::weak_ptr<const SpriteNode::CanvasPicture>& entry = reductions[key];
    if (std::shared_ptr<const SpriteNode::CanvasPicture> kept = entry.lock())
        return kept;
    // Two steps halve the side: 100 × 60 becomes 50 × 30 at step 2 and 71 × 42 at step 1. The
    // lower bound of 1 keeps a very thin texture from losing a side.
    const double factor = std::exp2(-steps / 2.0);
    const QSize size(std::max(1, static_cast<int>(std::lround(texture.width() * factor))),
        std::max(1, static_cast<int>(std::lround(texture.height() * factor))));
    auto made = std::make_shared<const SpriteNode::CanvasPicture>(
        texture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    entry = made;
    // Entries whose sprites are all gone are dropped now and then.
    if (reductions.size() >= pruneAt) {
        // The new entry survives this, as `made` still holds its picture. The reference `entry` is
        // not used after this point.
        std::erase_if(reductions, [](const auto& kept) { return kept.second.expired(); });
        // Doubling the limit keeps the sweeps rare while many pictures are alive: with 100 left,
        // the next sweep comes at 200 entries.
        pruneAt = std::max<size_t>(64, 2 * reductions.size());
    }
    return made;
}

} // namespace

SpriteNode::CanvasPicture::CanvasPicture(QImage premultiplied)
    : picture_(std::move(premultiplied))
{
}

const RasterCanvas::InkExtent& SpriteNode::CanvasPicture::ink() const
{
    if (!ink_)
        ink_.emplace(picture_);
    return *ink_;
}

void SpriteNode::setTexture(QImage texture)
{
    // The sprite's size stays as it was, whatever the new texture measures.
    texture_ = std::move(texture);
    blended_.reset();
    premultiplied_.reset();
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

// The reduced and the premultiplied copies don't depend on the colour or factor, so they stay.
void SpriteNode::forgetBlends()
{
    blended_.reset();
    for (Reduction& reduction : reductions_)
        reduction.blended.reset();
}

const QImage& SpriteNode::blendedTexture() const
{
    const double factor = std::clamp(colorBlendFactor_, 0.0, 1.0);
    if (factor <= 0 || texture_.isNull())
        return texture_;
    if (!blended_)
        blended_.emplace(blendedTowards(texture_.convertToFormat(QImage::Format_ARGB32_Premultiplied), color_, factor));
    return blended_->picture();
}

const SpriteNode::CanvasPicture* SpriteNode::drawnPicture(QSizeF pixels) const
{
    if (texture_.isNull())
        return nullptr;
    const double factor = std::clamp(colorBlendFactor_, 0.0, 1.0);
    Reduction* const chosen = reduction(pixels);
    if (!chosen) {
        if (factor <= 0)
            return nullptr;
        // Called to fill blended_, which is certain here: the texture isn't null and the factor is
        // above 0.
        blendedTexture();
        return &*blended_;
    }
    if (factor <= 0)
        return chosen->reduced.get();
    if (!chosen->blended)
        chosen->blended.emplace(blendedTowards(chosen->reduced->picture(), color_, factor));
    return &*chosen->blended;
}

SpriteNode::Reduction* SpriteNode::reduction(QSizeF pixels) const
{
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return nullptr;
    // The side shrunk least decides: a 400 × 200 texture drawn at 100 × 100 gives min(4, 2) = 2,
    // so 2 steps. At 150 × 150 a 200 × 200 texture gives 2 × log2(1.33) = 0.83, so no step and the
    // full texture.
    const double reduction = std::min(texture_.width() / pixels.width(), texture_.height() / pixels.height());
    // The slack keeps an exact halving (a 2× texture at its point size) on its step.
    const int steps = static_cast<int>(std::floor(2 * std::log2(reduction) + 1e-6));
    if (steps <= 0)
        return nullptr;
    int entry = 0;
    while (entry < 2 && (!reductions_[entry].reduced || reductions_[entry].steps != steps))
        ++entry;
    if (entry == 2) {
        // Replaces the entry not used last, along with its blended copy, so switching between two
        // neighbouring steps finds both still there.
        entry = 1 - lastReduction_;
        reductions_[entry] = Reduction { steps, sharedReduction(texture_, steps), std::nullopt };
    }
    lastReduction_ = entry;
    return &reductions_[entry];
}

const QImage& SpriteNode::drawnTexture(QSizeF pixels) const
{
    const CanvasPicture* const drawn = drawnPicture(pixels);
    return drawn ? drawn->picture() : texture_;
}

const SpriteNode::CanvasPicture& SpriteNode::canvasPicture(QSizeF pixels) const
{
    if (const CanvasPicture* const drawn = drawnPicture(pixels))
        return *drawn;
    // Reached with no reduction and no blend, or with a null texture. Neither a colour nor a
    // factor change affects this copy; only setTexture() drops it.
    if (!premultiplied_) {
        premultiplied_.emplace(texture_.format() == QImage::Format_ARGB32_Premultiplied
                ? texture_
                : texture_.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return *premultiplied_;
}
