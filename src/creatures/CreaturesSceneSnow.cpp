// Marine snow: one flake per render whose creature is on screen and staying.

#include "creatures/CreaturesScene.h"

#include "creatures/SceneAction.h"
#include "creatures/SceneRandom.h"
#include "creatures/SnowFlake.h"

#include <algorithm>
#include <numbers>

namespace {

using std::numbers::pi;
// Flakes drift within 20 pt beyond the top and bottom edges, no further left
// than that, and 30 % of a column's width beyond either side of it.
constexpr double roamBeyondEdge = 20;
constexpr double roamBeyondColumn = 0.3;
// Half the 0.001 step between records, so a flake lies behind its own creature but in front of the
// next record's: for sequence 3 the creature rests at -0.003, the flake at -0.0035 and the next
// creature at -0.004.
constexpr double flakeBehindCreature = 0.0005;

} // namespace

void CreaturesScene::addFlake(const CreatureRecord& record)
{
    const std::vector<QImage>& textures = flakeTextures();
    // At most one flake per sound, so reconcile and stepSnow can both ask for it. The empty check
    // also protects the modulo below from dividing by zero.
    if (!showsSnow_ || textures.empty() || flakes_.contains(record.soundID))
        return;
    const ColumnSpan span = spanOf(record.column);
    const double x = uniformClosed(span.lower, span.upper);
    const double y = size().height() + uniformClosed(10, 40);
    const QImage& texture = textures[static_cast<size_t>(record.snowIndex) % textures.size()];
    // The first render the scene ever got is the most opaque; from the eighth on all alike.
    const double baseOpacity = std::max(0.2, 0.4 - 0.03 * std::max(record.sequence, 0));
    const double scale = uniformClosed(0.1, 0.25);
    const QSizeF textureSize = texture.deviceIndependentSize();
    // With y up, -π/2 points straight down; the spread is about 29 degrees to either side.
    const double heading = -pi / 2 + uniformClosed(-0.5, 0.5);
    const double drift = uniformClosed(0.12, 0.35);

    auto flake = std::make_shared<SnowFlake>(
        record.soundID, record.column, baseOpacity, heading, drift, texture, Qt::white, textureSize * scale);
    flake->setPosition(QPointF(x, y));
    flake->setZPosition(record.restingZ - flakeBehindCreature);
    flake->setAlpha(baseOpacity);
    flake->setZRotation(uniformHalfOpen(0, 2 * pi));
    addChild(flake);
    flakes_.emplace(record.soundID, std::move(flake));
}

bool CreaturesScene::showsCreatureOf(SnowFlake& flake) const
{
    // The remembered pointer leads into a map entry, which an unordered_map keeps in place through
    // rehashing but not through erasure; hence the version check before it is used.
    if (flake.soundCreaturesVersion != soundCreaturesVersion_) {
        const auto found = soundCreatures_.find(flake.soundID);
        flake.soundCreatures = found == soundCreatures_.end() ? nullptr : &found->second;
        flake.soundCreaturesVersion = soundCreaturesVersion_;
    }
    if (!flake.soundCreatures)
        return false;
    // Checked on every call, as a creature can start leaving without the version changing.
    return std::any_of(flake.soundCreatures->begin(), flake.soundCreatures->end(),
        [](const Creature* creature) { return !creature->isLeaving; });
}

// A column from 100 to 300 gives x from 40 to 360; one from 0 to 200 would start at -60 but is
// held at -20 and ends at 260. The width is at least 1, even for an empty span.
QRectF CreaturesScene::snowRoamRect(int column) const
{
    const ColumnSpan span = spanOf(column);
    const double beyond = roamBeyondColumn * (span.upper - span.lower);
    const double left = std::max(-roamBeyondEdge, span.lower - beyond);
    const double width = std::max(1.0, span.upper + beyond - left);
    return QRectF(left, -roamBeyondEdge, width, size().height() + 2 * roamBeyondEdge);
}

void CreaturesScene::stepSnow(double t)
{
    const double h = size().height();
    for (auto entry = flakes_.begin(); entry != flakes_.end();) {
        SnowFlake& flake = *entry->second;
        if (showsSnow_ && showsCreatureOf(flake)) {
            flake.step(snowRoamRect(flake.column), h, t);
            ++entry;
            continue;
        }
        // The flake fades as a child of the scene and removes itself at the end; erasing it below
        // only ends its stepping and frees the sound for a new flake.
        if (!flake.isFading) {
            flake.isFading = true;
            flake.run(SceneAction::sequence({ SceneAction::fadeAlpha(0, flakeFadeSeconds), SceneAction::removeFromParent() }));
        }
        entry = flakes_.erase(entry);
    }

    if (!showsSnow_)
        return;
    // At most one staying creature per sound: they count the visible sounds.
    size_t visible = 0;
    for (const std::shared_ptr<Creature>& creature : creatures_)
        visible += creature->soundID && !creature->isLeaving;
    // The loop above kept only flakes with a staying creature, so equal counts mean that none is
    // missing and the second search can be skipped.
    if (flakes_.size() >= visible)
        return;
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (!creature->soundID || creature->isLeaving || flakes_.contains(*creature->soundID))
            continue;
        // A creature whose record is gone gets no flake.
        if (const CreatureRecord* owner = record(*creature->soundID))
            addFlake(*owner);
    }
}
