/*
 * Steers, moves and draws one creature of the scene. Each swim() call is one step: it turns the
 * heading, may shed a bubble, advances the look fade and then moves. The flags isEntering and
 * isLeaving choose between swimming in, roaming the habitat and heading for an edge. applyLook()
 * starts a change of opacity and darkening, which stepLook() spreads over the following steps.
 * rebuildVisual() replaces the node tree made from the DNA, measures it, starts its endless
 * motions and puts the look shown so far back on it.
 */
#include "creatures/Creature.h"

#include "core/AppSettings.h"
#include "creatures/Scene.h"
#include "creatures/SceneAction.h"
#include "creatures/SceneRandom.h"
#include "creatures/ShapeNode.h"
#include "creatures/SpriteNode.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

// Steering: the wander per step, the turn limits, and how far the inner
// rectangle lies inside the habitat.
constexpr double wander = 0.04;
constexpr double roamingTurn = 0.05;
constexpr double enteringTurn = 0.05;
constexpr double leavingTurn = 0.06;
constexpr double innerInset = 12;
constexpr double entryDepth = 10; // below the top edge, entering is over
constexpr double leavingSpeed = 1.2; // points per step at least

constexpr double fadeStep = 1.0 / 30;

// Bubbles: how often a highlighted creature sheds one, and the rim they start on.
constexpr double trailChance = 0.03;
constexpr double rimShare = 0.85;
constexpr int burstBubbles = 6;
constexpr double burstGap = 0.1;

// The glow: a disc of 1.4 r, its edge blurred over 0.5 r beyond.
constexpr double glowRadius = 1.4;
constexpr double glowBlur = 0.5;
constexpr int glowTextureSide = 128;

Creature::Look lookBetween(const Creature::Look& from, const Creature::Look& to, double progress)
{
    return { from.opacity + progress * (to.opacity - from.opacity),
        from.darkening + progress * (to.darkening - from.darkening) };
}

// Brings an angle into -pi…pi, so that a turn takes the short way round. From heading 3.0 to
// target -3.0 the plain difference is -6.0, but the wrapped one is about 0.28.
double wrapped(double angle)
{
    return std::atan2(std::sin(angle), std::cos(angle));
}

// A white disc fading out over its outer rim: 1 inside glowRadius, 0 at
// glowRadius + glowBlur, smooth between, in units of the texture's half side.
const QImage& glowTexture()
{
    static const QImage texture = [] {
        QImage image(glowTextureSide, glowTextureSide, QImage::Format_ARGB32_Premultiplied);
        const double half = glowTextureSide / 2.0;
        const double outer = glowRadius + glowBlur;
        for (int y = 0; y < glowTextureSide; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < glowTextureSide; ++x) {
                // Distances are taken from pixel centres and scaled so that half the side is 1.9,
                // the outer radius. addGlow() makes the sprite 2 * 1.9 * r wide, so one unit here
                // is one body radius there.
                const double distance = std::hypot(x + 0.5 - half, y + 0.5 - half) / half * outer;
                const double t = std::clamp((distance - glowRadius) / glowBlur, 0.0, 1.0);
                // Smoothstep: at distance 1.65, t is 0.5 and the level is 128. The format is
                // premultiplied, so white at that opacity has the same level in all four channels.
                const int level = static_cast<int>(std::lround(255 * (1 - t * t * (3 - 2 * t))));
                line[x] = qRgba(level, level, level, level);
            }
        }
        return image;
    }();
    return texture;
}

} // namespace

Creature::Creature(CreatureDNA creatureDNA, std::optional<int> columnIndex, std::optional<QUuid> sound, double initialHeading)
    : dna(std::move(creatureDNA))
    , column(columnIndex)
    , soundID(sound)
    , heading(initialHeading)
{
}

// The look the creature should have now, which may differ from shownLook while a fade runs. With
// depth effects turned off, each appearance gives the plain look.
Creature::Look Creature::targetLook() const
{
    if (!AppSettings::creatureDepthEffects())
        return plainLook;
    switch (appearance) {
    case Appearance::resting:
        return restingLook;
    case Appearance::selected:
        return plainLook;
    case Appearance::background:
        return backgroundLook;
    }
    return plainLook;
}

void Creature::swim(const QRectF& habitat, double top)
{
    heading += uniformClosed(-wander, wander);

    std::optional<double> target;
    double limit = 0;
    const QPointF at = position();
    if (isLeaving) {
        target = exitHeading;
        limit = leavingTurn;
    } else if (isEntering) {
        // Scene y points up and the creature comes in from above: with top at 300, entering ends
        // below 290. This last entering step still steers downwards, but the clamp to the habitat
        // at the end of swim() already applies to it.
        if (at.y() < top - entryDepth) {
            isEntering = false;
            if (isHighlighted)
                startBubbleBurst();
        }
        target = -pi / 2;
        limit = enteringTurn;
    } else {
        // A habitat under 1 pt across gives an inner rectangle a little larger than itself.
        const double insetX = std::min(innerInset, habitat.width() / 2 - 0.5);
        const double insetY = std::min(innerInset, habitat.height() / 2 - 0.5);
        // The half point in the insets keeps the inner rectangle 1 pt across at least: a habitat
        // 20 pt wide is inset by 9.5 instead of 12 on each side.
        const QRectF inner = habitat.adjusted(insetX, insetY, -insetX, -insetY);
        const bool inside = at.x() >= inner.left() && at.x() <= inner.right() && at.y() >= inner.top()
            && at.y() <= inner.bottom();
        // Inside the inner rectangle there is no target and only the wander turns the creature.
        // Outside it the heading bends towards the centre by a limited angle per step, so the
        // creature swims a curve back.
        if (!inside) {
            const QPointF centre = habitat.center();
            target = std::atan2(centre.y() - at.y(), centre.x() - at.x());
            limit = roamingTurn;
        }
    }
    if (target)
        heading += std::clamp(wrapped(*target - heading), -limit, limit);

    setZRotation(heading);
    // The body node turns against the creature, so its picture does not turn with the heading.
    // Spikes hang on the visual node instead and do turn, as does the axis of the visual's
    // stretch.
    if (bodyNode_)
        bodyNode_->setZRotation(-zRotation());
    if (isHighlighted)
        emitTrailBubble();
    stepLook();

    const double speed = isLeaving ? std::max(leavingSpeed, dna.swimSpeed) : dna.swimSpeed;
    QPointF next = position() + QPointF(std::cos(heading), std::sin(heading)) * speed;
    // Entering and leaving creatures must pass outside the habitat, so only roaming ones are held
    // in it. The std::max calls keep the upper bound from falling below the lower one, which
    // std::clamp does not allow.
    if (!isEntering && !isLeaving) {
        // QRectF's top() is its lowest y here: scene y points up.
        next.setX(std::clamp(next.x(), habitat.left(), std::max(habitat.left(), habitat.right())));
        next.setY(std::clamp(next.y(), habitat.top(), std::max(habitat.top(), habitat.bottom())));
    }
    setPosition(next);
}

// Picks the way to the nearest scene edge. In a scene of 800 by 600, a creature at (100, 550) is
// 100, 700, 550 and 50 from the left, right, bottom and top edges, so it heads up. A second call
// changes nothing, so the heading chosen first is kept.
void Creature::beginLeaving(QSizeF sceneSize)
{
    if (isLeaving)
        return;
    isLeaving = true;
    isEntering = false;
    const QPointF at = position();
    const struct {
        double distance;
        double heading;
    } edges[] = {
        { at.x(), pi },
        { sceneSize.width() - at.x(), 0 },
        { at.y(), -pi / 2 },
        { sceneSize.height() - at.y(), pi / 2 },
    };
    // The first of the nearest wins: a later edge only when strictly nearer.
    double nearest = edges[0].distance;
    exitHeading = edges[0].heading;
    for (const auto& edge : edges) {
        if (edge.distance < nearest) {
            nearest = edge.distance;
            exitHeading = edge.heading;
        }
    }
}

void Creature::startBubbleBurst()
{
    // The block is handed the creature it runs on and never runs once the
    // creature has left its scene, so a gone creature spawns nothing.
    const SceneAction::Pointer spawn
        = SceneAction::block([](SceneNode& node) { static_cast<Creature&>(node).spawnBurstBubble(); });
    run(SceneAction::repeat(SceneAction::sequence({ spawn, SceneAction::wait(burstGap) }), burstBubbles), burstKey);
}

// A fade starts from the look shown now, not from the last target, so a change in the middle of a
// fade does not jump. Progress 0 lets stepLook() run; progress 1 makes it return at once, as the
// target is then set here.
void Creature::applyLook(bool immediately)
{
    fadeStart = shownLook;
    fadeProgress = immediately ? 1 : 0;
    if (!immediately)
        return;
    shownLook = targetLook();
    if (!isLeaving)
        setAlpha(shownLook.opacity);
    applyDarkening();
}

void Creature::stepLook()
{
    if (fadeProgress >= 1)
        return;
    fadeProgress = std::min(1.0, fadeProgress + fadeStep);
    // Thirty sums of 1/30 fall just short of 1: the fade ends at its thirtieth step.
    if (fadeProgress > 1 - 1e-9)
        fadeProgress = 1;
    // The target is asked for anew at each step, so a change of appearance during the fade bends
    // it towards the new look. While the creature is leaving, its alpha is not touched here and
    // only the darkening goes on.
    shownLook = lookBetween(fadeStart, targetLook(), fadeProgress);
    if (!isLeaving)
        setAlpha(shownLook.opacity);
    applyDarkening();
}

void Creature::applyDarkening()
{
    applyDarkening(*this);
}

// Walks the whole tree below `node` and blends textured sprites towards black. The glow is passed
// over because its colour and blend factor carry the glow colour, which black would overwrite.
void Creature::applyDarkening(SceneNode& node)
{
    for (const std::shared_ptr<SceneNode>& child : node.children()) {
        if (child.get() == glowNode_.get())
            continue;
        if (child->kind() == Kind::sprite) {
            auto& sprite = static_cast<SpriteNode&>(*child);
            if (!sprite.texture().isNull()) {
                sprite.setColor(Qt::black);
                sprite.setColorBlendFactor(shownLook.darkening);
            }
        }
        applyDarkening(*child);
    }
}

void Creature::emitTrailBubble()
{
    // Called once per step while highlighted, so a chance of 0.03 sheds about one bubble in 33
    // steps.
    if (!scene() || uniformClosed(0, 1) >= trailChance)
        return;
    const double life = uniformClosed(1, 3);
    releaseBubble({ life, 12 * life, 0.5, { 4, 9 }, { 1, 3 } });
}

void Creature::spawnBurstBubble()
{
    if (!scene())
        return;
    const double life = uniformClosed(6, 8);
    const double rise = uniformClosed(110, 190);
    releaseBubble({ life, rise, 0.85, { 8, 16 }, { 3, 7 } });
}

// The creature must be in a scene, which both callers check first, as `home` is used without a
// test.
void Creature::releaseBubble(const Bubble& kind)
{
    Scene* const home = scene();
    const double life = kind.life;
    const double rim = dna.size * CreatureDrawing::pointsPerSize * rimShare;
    const double angle = uniformHalfOpen(0, 2 * pi);
    const QPointF start = position() + QPointF(std::cos(angle), std::sin(angle)) * rim;
    const double side = uniformClosed(kind.side.first, kind.side.second);
    const double amplitude = uniformClosed(kind.amplitude.first, kind.amplitude.second);
    const double f0 = uniformClosed(0.15, 0.3);
    const double f1 = uniformClosed(1.9, 3.6);

    auto bubble = std::make_shared<SpriteNode>(bubbleTexture(), QSizeF(side, side));
    bubble->setPosition(start);
    bubble->setZPosition(bubbleDepth);
    bubble->setAlpha(0);
    // The bubble belongs to the scene, not to the creature, so it does not follow the creature's
    // moves and turns.
    home->addChild(bubble);

    const double x0 = start.x();
    // The three parts end before the bubble's life does: for a life of 2 they take 0.08 + 0.7 +
    // 1.0 = 1.78, so it is already invisible when removed.
    const SceneAction::Pointer fade = SceneAction::sequence({ SceneAction::fadeAlpha(kind.peak, std::min(0.08, 0.15 * life)),
        SceneAction::wait(0.35 * life), SceneAction::fadeAlpha(0, 0.5 * life) });
    const SceneAction::Pointer rising = SceneAction::moveBy(QPointF(0, kind.rise), life)->withTiming(ActionTiming::easeIn);
    // Everything is captured by value, since the block runs after this function has returned. It
    // sets x alone and keeps the node's y, which the rising action moves at the same time.
    const SceneAction::Pointer wobble = SceneAction::custom(life, [=](SceneNode& node, double elapsed) {
        node.setPosition(QPointF(bubbleWobble(elapsed, life, amplitude, f0, f1, x0), node.position().y()));
    });
    bubble->run(SceneAction::sequence(
        { SceneAction::group({ fade, rising, wobble }), SceneAction::removeFromParent() }));
}

// The frequency climbs evenly from f0 to f1, and the phase is its integral, so the swing speeds up
// without jumps. With life 2, f0 0.2 and f1 2.0, the end is at 0.4 + 1.8 = 2.2 cycles. The swing
// widens from a quarter of the amplitude to all of it. A life of 0 counts as over, which avoids
// dividing by zero.
double Creature::bubbleWobble(double elapsed, double life, double amplitude, double f0, double f1, double x0)
{
    const double share = life > 0 ? elapsed / life : 1;
    const double phase = elapsed * f0 + 0.5 * elapsed * share * (f1 - f0);
    return x0 + std::sin(2 * pi * phase) * amplitude * (0.25 + 0.75 * share);
}

const QImage& Creature::bubbleTexture()
{
    static const QImage texture = [] {
        constexpr double side = 64;
        QImage image(static_cast<int>(2 * side), static_cast<int>(2 * side), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Points, y up, as the scene draws.
        painter.translate(0, image.height());
        painter.scale(2, -2);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 3));
        painter.drawEllipse(QRectF(3, 3, side - 6, side - 6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.85f));
        painter.drawEllipse(QRectF(16.64, 37.12, 10.24, 10.24)); // a highlight at the upper left
        painter.end();
        // Set only after painting: QPainter applies an image's pixel ratio itself, which would
        // double the scale of 2 above.
        image.setDevicePixelRatio(2);
        return image;
    }();
    return texture;
}

void Creature::rebuildVisual()
{
    if (const std::shared_ptr<SceneNode> visual = childNamed(QStringLiteral("visual")))
        visual->removeFromParent();
    // Both pointers are cleared because buildVisual() makes a glow only for bioluminescent DNA; an
    // old one would otherwise stay on. The visual must be built before measureReach() and
    // startWobble(), which look it up by name.
    bodyNode_.reset();
    glowNode_.reset();
    buildVisual();
    measureReach();
    startWobble();
    if (bodyNode_)
        bodyNode_->setZRotation(-zRotation());
    // The new sprites know nothing of the look, so the one shown now is put on them. A fade under
    // way goes on from there at the next step.
    if (!(shownLook == plainLook)) {
        if (!isLeaving)
            setAlpha(shownLook.opacity);
        applyDarkening();
    }
}

std::shared_ptr<SpriteNode> Creature::renderToSprite(const CreatureShapes& shapes, const QRectF& frame)
{
    std::optional<QImage> picture = CreatureDrawing::render(shapes, frame);
    if (!picture)
        return nullptr;
    auto sprite = std::make_shared<SpriteNode>(std::move(*picture), frame.size());
    // The shapes need not be centred on the origin, so the sprite is moved to the middle of their
    // frame to keep them where they were drawn.
    sprite->setPosition(frame.center());
    return sprite;
}

std::shared_ptr<SceneNode> Creature::shapeNodes(const CreatureShapes& shapes)
{
    auto holder = std::make_shared<SceneNode>();
    for (const CreatureShape& shape : shapes) {
        auto node = std::make_shared<ShapeNode>(shape.path());
        node->setFillColor(shape.fill);
        node->setStrokeColor(shape.stroke);
        node->setLineWidth(shape.lineWidth);
        node->setLineCap(shape.cap);
        node->setLineJoin(shape.join);
        holder->addChild(std::move(node));
    }
    return holder;
}

void Creature::buildVisual()
{
    const double r = CreatureDrawing::radius(dna);
    // The square root splits the elongation between the axes and keeps the area: 1.44 gives scales
    // of 1.2 and 0.83. The lower bound keeps 1 / stretch finite for an elongation of 0.
    const double stretch = std::sqrt(std::max(dna.bodyElongation, 1e-6));
    auto visual = std::make_shared<SceneNode>();
    visual->setName(QStringLiteral("visual"));
    visual->setXScale(stretch);
    visual->setYScale(1 / stretch);
    addChild(visual);

    // A picture too large to render stays as live shapes.
    const auto pictureOf = [](const CreatureShapes& shapes, QRectF& frame) -> std::shared_ptr<SceneNode> {
        const QRectF shapesFrame = CreatureDrawing::frameOf(shapes);
        // The 3 pt margin is part of the picture's frame and so counts in the reach; live shapes
        // report their frame without it.
        const QRectF grown = shapesFrame.adjusted(-3, -3, 3, 3);
        if (std::shared_ptr<SpriteNode> sprite = renderToSprite(shapes, grown)) {
            frame = grown;
            return sprite;
        }
        frame = shapesFrame;
        return shapeNodes(shapes);
    };

    bodyNode_ = std::make_shared<SceneNode>();
    bodyNode_->setName(QStringLiteral("body"));
    bodyNode_->addChild(pictureOf(CreatureDrawing::makeBody(dna, r), bodyFrame_));
    visual->addChild(bodyNode_);

    // Cleared first, so that spikes of an earlier build do not count in measureReach() when the
    // new DNA has none.
    spikesFrame_ = QRectF();
    const CreatureShapes spikes = CreatureDrawing::addSpikes(dna, r);
    if (!spikes.empty())
        visual->addChild(pictureOf(spikes, spikesFrame_));

    if (dna.isBioluminescent)
        addGlow(*visual, r);
}

void Creature::addGlow(SceneNode& visual, double r)
{
    const double side = 2 * (glowRadius + glowBlur) * r;
    glowNode_ = std::make_shared<SpriteNode>(glowTexture(), QSizeF(side, side));
    glowNode_->setColor(dna.glowColor);
    // The texture is white, so blending fully to the glow colour tints the whole disc.
    glowNode_->setColorBlendFactor(1);
    glowNode_->setBlendMode(BlendMode::additive);
    glowNode_->setAlpha(0.35);
    glowNode_->setZPosition(-2);
    // Both halves go to fixed values, not by changes, so the pulse cannot drift however long it
    // runs.
    const SceneAction::Pointer dim = SceneAction::group({ SceneAction::fadeAlpha(0.15, 1.2), SceneAction::scaleTo(0.85, 1.2) });
    const SceneAction::Pointer brighten = SceneAction::group({ SceneAction::fadeAlpha(0.4, 1.2), SceneAction::scaleTo(1.1, 1.2) });
    glowNode_->run(SceneAction::repeatForever(SceneAction::sequence({ dim, brighten })));
    visual.addChild(glowNode_);
}

// The reach is the farthest any frame side lies from the creature's origin, after the stretch.
// Sides at -20, 22, -15 and 18 with scales 1.2 and 0.83 give 26.4, from the right side. The glow
// is not counted, and with nothing to measure the earlier reach stays.
void Creature::measureReach()
{
    const std::shared_ptr<SceneNode> visual = childNamed(QStringLiteral("visual"));
    QRectF frame = bodyFrame_;
    if (!spikesFrame_.isNull())
        frame = frame.isNull() ? spikesFrame_ : frame.united(spikesFrame_);
    if (!visual || frame.isNull())
        return;
    const double xs = std::abs(visual->xScale());
    const double ys = std::abs(visual->yScale());
    reach = std::max({ std::abs(frame.left()) * xs, std::abs(frame.right()) * xs, std::abs(frame.top()) * ys,
        std::abs(frame.bottom()) * ys });
}

void Creature::startWobble()
{
    const std::shared_ptr<SceneNode> visual = childNamed(QStringLiteral("visual"));
    if (!visual)
        return;
    const double w = dna.wobbleAmount;
    const double angle = 0.12 * w + 0.08;
    // The wobble amount must stay below 2.2, or the durations would no longer be positive.
    const double period = 2.2 - w;
    // The turns add up to zero, so the sway returns to its start in each round. For an amount of
    // 0.5 the angle is 0.14 and the period 1.7: a round of sway takes 6.8 and one of bobbing 4.42,
    // so the two keep shifting against each other.
    visual->run(SceneAction::repeatForever(SceneAction::sequence({ SceneAction::rotateBy(angle, period),
        SceneAction::rotateBy(-2 * angle, 2 * period), SceneAction::rotateBy(angle, period) })));
    visual->run(SceneAction::repeatForever(SceneAction::sequence(
        { SceneAction::moveBy(QPointF(0, 6 * w), 1.3 * period), SceneAction::moveBy(QPointF(0, -6 * w), 1.3 * period) })));
}
