#pragma once

#include "creatures/CreatureDNA.h"
#include "creatures/CreatureDrawing.h"
#include "creatures/SceneNode.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

class SpriteNode;

// One creature of the creatures scene: one per render on screen, plus the
// start creature (no column, no sound). It swims a step at a time inside the
// habitat the scene gives it, enters from above, leaves over the nearest edge
// when sent away, eases between its looks, and sheds bubbles while
// highlighted. The scene decides; the creature carries it out step by step.
//
// Scene coordinates: points, y up; angles in radians, 0 right, pi/2 up.
// Speeds and turn limits are per step (per call of swim()). Its picture,
// built from its DNA (CreatureDrawing), hangs below a child named "visual":
//     creature (turned to its heading)
//       "visual" (x scale √elongation, y scale 1/√elongation, wobbling)
//         "body" (bodyNode(), turned back every step so the light stays put)
//           the body sprite
//         the spikes sprite (when there are spikes)
//         the glow (additive, pulsing; when bioluminescent)
//
// Bubbles are sprites of the scene itself at z 10, so they stay where they
// were released. Random draws (wander, bubbles) come from systemRandom().
// The scene writes the public state directly, as it needs. Main thread only.
class Creature : public SceneNode {
public:
    // How a creature is shown: opacity is its alpha, darkening how far its
    // sprites are blended towards black.
    struct Look {
        double opacity = 1;
        double darkening = 0;
        bool operator==(const Look&) const = default;
    };
    enum class Appearance { resting, selected, background };

    static constexpr Look plainLook { 1, 0 };
    static constexpr Look backgroundLook { 0.6, 0.45 };
    static constexpr double bubbleDepth = 10;
    // The action key of a burst; a new burst replaces the running one.
    static inline const QString burstKey = QStringLiteral("bubbleBurst");

    Creature(CreatureDNA creatureDNA, std::optional<int> columnIndex, std::optional<QUuid> sound, double initialHeading);

    CreatureDNA dna;
    std::optional<int> column; // none for the start creature
    std::optional<QUuid> soundID; // none for the start creature
    bool isLeaving = false;
    double exitHeading = 3.141592653589793; // the heading it leaves on
    bool isEntering = false; // swimming straight down into the scene
    double heading = 0; // never wrapped: it may wind up beyond ±pi
    bool isHighlighted = false; // sheds trail bubbles
    double restingZPosition = 0;
    Look restingLook = plainLook;
    Appearance appearance = Appearance::resting;
    Look shownLook = plainLook;
    Look fadeStart = plainLook;
    double fadeProgress = 1; // 1: no fade running
    double reach = 40; // radius of the picture, set when it is built
    QPointF lightDirection = CreatureDrawing::lightDirection;

    // The body container; none until the picture is built.
    SceneNode* bodyNode() const { return bodyNode_.get(); }
    // The glow; none unless bioluminescent.
    SpriteNode* glowNode() const { return glowNode_.get(); }

    // The look the creature eases towards: by appearance with the
    // creatureDepthEffects preference on, plainLook whatever it is with it off.
    Look targetLook() const;

    // One step of swimming inside `habitat` (scene coordinates) in a scene
    // `top` points high.
    void swim(const QRectF& habitat, double top);
    // Starts leaving over the nearest edge of a scene of `sceneSize`; nothing
    // when it is already leaving.
    void beginLeaving(QSizeF sceneSize);

    // Six bubbles 0.1 s apart, under burstKey.
    void startBubbleBurst();
    // A fade to the target look over 30 steps, or the target look at once.
    void applyLook(bool immediately);
    // The shown darkening on every sprite below the creature but the glow.
    void applyDarkening();
    // One step of the look fade.
    void stepLook();
    // While highlighted, one step's chance (0.03) of a small trail bubble.
    void emitTrailBubble();
    // One bubble of a burst; nothing outside a scene.
    void spawnBurstBubble();

    // Removes the picture and builds it again from the DNA, measures the
    // reach, starts the wobble and re-applies the shown look.
    void rebuildVisual();

    // The drawing turned into a sprite of `frame` (the shapes' coordinates),
    // at twice the point resolution and at most maxTextureSide pixels a side;
    // none when the frame is empty or 4000 pt or more either way.
    static std::shared_ptr<SpriteNode> renderToSprite(const CreatureShapes& shapes, const QRectF& frame);
    // The same shapes as live vector nodes below one node, for a frame too
    // large to render.
    static std::shared_ptr<SceneNode> shapeNodes(const CreatureShapes& shapes);

    // The 64 × 64 pt bubble picture (at twice that), made once and shared.
    static const QImage& bubbleTexture();
    // A bubble's sideways wobble over its life L with amplitude A: the
    // frequency rises from f0 to f1 cycles per second; x0 is where it started.
    static double bubbleWobble(double elapsed, double life, double amplitude, double f0, double f1, double x0);

private:
    void buildVisual();
    void measureReach();
    void startWobble();
    void addGlow(SceneNode& visual, double r);
    // A bubble living `life` seconds, rising by `rise` points, its alpha
    // peaking at `peak`; its side and wobble amplitude are drawn from the spans.
    struct Bubble {
        double life;
        double rise;
        double peak;
        std::pair<double, double> side;
        std::pair<double, double> amplitude;
    };
    // A bubble released at the rim into the scene.
    void releaseBubble(const Bubble& kind);
    void applyDarkening(SceneNode& node);

    std::shared_ptr<SceneNode> bodyNode_;
    std::shared_ptr<SpriteNode> glowNode_;
    QRectF bodyFrame_; // picture coordinates, for the reach
    QRectF spikesFrame_;
};
