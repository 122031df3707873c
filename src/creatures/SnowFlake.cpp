#include "creatures/SnowFlake.h"

#include "creatures/SceneRandom.h"

#include <algorithm>
#include <cmath>

namespace {

// How far below the top edge an entering flake has arrived.
constexpr double entryDepth = 10;
// Slack around the roaming rectangle that still counts as inside it.
constexpr double roamSlack = 1;
// The spread of a new direction around the current one, and the time until the next.
constexpr double turnSpread = 0.5;
constexpr double shortestTurnGap = 2;
constexpr double longestTurnGap = 5;

} // namespace

SnowFlake::SnowFlake(QUuid sound, int columnIndex, double opacity, double initialHeading, double stepDrift,
    QImage texture, QColor color, QSizeF size)
    : SpriteNode(std::move(texture), size)
    , soundID(sound)
    , column(columnIndex)
    , baseOpacity(opacity)
    , heading(initialHeading)
    , targetHeading(initialHeading)
    , drift(stepDrift)
{
    setColor(color);
}

void SnowFlake::step(const QRectF& roam, double top, double t)
{
    if (isFading)
        return;
    const QPointF at = position();
    if (isEntering) {
        if (at.y() < top - entryDepth) {
            isEntering = false;
            nextTurn = t + uniformClosed(shortestTurnGap, longestTurnGap);
        }
    } else {
        // QRectF's top() is its lowest y here: scene y points up.
        const bool inside = at.x() >= roam.left() - roamSlack && at.x() <= roam.right() + roamSlack
            && at.y() >= roam.top() - roamSlack && at.y() <= roam.bottom() + roamSlack;
        if (inside) {
            isReturning = false;
            if (t >= nextTurn) {
                targetHeading = heading + uniformClosed(-turnSpread, turnSpread);
                nextTurn = t + uniformClosed(shortestTurnGap, longestTurnGap);
            }
        } else {
            const QPointF centre = roam.center();
            targetHeading = std::atan2(centre.y() - at.y(), centre.x() - at.x());
            isReturning = true;
        }
    }

    const double difference = targetHeading - heading;
    const double limit = isReturning ? returningTurn : wanderingTurn;
    heading += std::clamp(std::atan2(std::sin(difference), std::cos(difference)), -limit, limit);
    setPosition(at + QPointF(std::cos(heading), std::sin(heading)) * drift);
    setZRotation(zRotation() + spin);
}
