#pragma once

#include "creatures/SpriteNode.h"

#include <QRectF>
#include <QUuid>

#include <cstdint>
#include <vector>

class Creature;

// One flake of marine snow: a faint texture sprite that drifts down into the
// scene from above the top edge, then wanders inside a roaming rectangle,
// picking a new direction every 2 to 5 s and turning back when it strays.
// The scene makes the flakes, chooses their rectangles and fades them; the
// state below is shared with it. Turn limits, drift and spin are per step.
// Random draws from systemRandom(). Main thread only.
class SnowFlake : public SpriteNode {
public:
    // Turning per step while returning to the rectangle, and otherwise.
    static constexpr double returningTurn = 0.03;
    static constexpr double wanderingTurn = 0.006;
    static constexpr double spin = 0.0015; // radians per step

    SnowFlake(QUuid sound, int columnIndex, double opacity, double initialHeading, double stepDrift, QImage texture,
        QColor color, QSizeF size);

    QUuid soundID; // the render whose creature the flake belongs to
    int column = 0; // that render's column
    double baseOpacity = 0; // the flake's alpha while it lives
    double heading = 0; // direction of drift, radians (0 right, pi/2 up)
    double targetHeading = 0; // the direction it turns towards
    double nextTurn = 0; // frame time of the next choice of direction
    double drift = 0; // points per step
    bool isEntering = true; // still drifting in from above the top edge
    bool isFading = false; // fading out; it no longer moves
    bool isReturning = false; // strayed out of its rectangle, turning back
    // The scene's creatures of this sound as last looked up (none: no
    // creature), valid while the scene's count of sound changes is `soundCreaturesVersion`.
    const std::vector<Creature*>* soundCreatures = nullptr;
    uint64_t soundCreaturesVersion = 0;

    // One step of motion in the roaming rectangle `roam` (scene coordinates,
    // y up), with the scene's height `top` and the frame time t in seconds.
    void step(const QRectF& roam, double top, double t);
};
