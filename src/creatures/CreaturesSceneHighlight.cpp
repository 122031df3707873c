// Highlighting the selected renders' creatures, and clicks on creatures.

#include "creatures/CreaturesScene.h"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

// How far beyond its drawn radius a creature still takes a click.
constexpr double hitSlack = 8;

} // namespace

void CreaturesScene::setHighlightedSoundIDs(std::set<QUuid> soundIDs)
{
    // Work out the difference before line-by-line state is replaced below: with A and B
    // highlighted and B and C coming in, only C counts as new, so B does not burst bubbles again.
    std::set<QUuid> newly;
    for (const QUuid& id : soundIDs) {
        if (!highlightedSoundIDs_.contains(id))
            newly.insert(id);
    }
    highlightedSoundIDs_ = std::move(soundIDs);
    applyHighlight(newly);
}

// Sets the flags first, since restyleAppearances and ensureVisible both read isHighlighted: the
// one to find the highlighted columns, the other to spare highlighted creatures when it makes
// room. Leavers are skipped and keep the look and depth they had.
void CreaturesScene::applyHighlight(const std::set<QUuid>& newlyHighlighted)
{
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (creature->isLeaving)
            continue;
        const bool highlighted = creature->soundID && highlightedSoundIDs_.contains(*creature->soundID);
        creature->isHighlighted = highlighted;
        creature->setZPosition(highlighted ? highlightedDepth : creature->restingZPosition);
        if (creature->soundID && newlyHighlighted.contains(*creature->soundID))
            creature->startBubbleBurst();
    }
    restyleAppearances();
    for (const QUuid& id : newlyHighlighted)
        ensureVisible(id);
}

// Needs two passes, because a creature early in the list may share its column with a highlighted
// one further on; the columns must be complete before a look is chosen. Creatures without a column
// never fall back to the background look.
void CreaturesScene::restyleAppearances()
{
    std::unordered_set<int> highlightedColumns;
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (creature->isHighlighted && !creature->isLeaving && creature->column)
            highlightedColumns.insert(*creature->column);
    }
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (creature->isLeaving)
            continue;
        Creature::Appearance wanted = Creature::Appearance::resting;
        if (creature->isHighlighted)
            wanted = Creature::Appearance::selected;
        else if (creature->column && highlightedColumns.contains(*creature->column))
            wanted = Creature::Appearance::background;
        // applyLook runs only on a change, so repeated calls with the same highlight leave the
        // creatures alone.
        if (wanted != creature->appearance) {
            creature->appearance = wanted;
            creature->applyLook(false);
        }
    }
}

void CreaturesScene::ensureVisible(const QUuid& soundID)
{
    const CreatureRecord* const wanted = record(soundID);
    if (!wanted || shownCreature(soundID))
        return;
    const ColumnCounts quotas = columnQuotas();
    const auto quota = quotas.find(wanted->column);
    const int allowed = quota == quotas.end() ? 0 : quota->second;

    int present = 0;
    Creature* nearestEdge = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        // A creature without a column never equals the record's column, so it is neither counted
        // nor sent away.
        if (creature->column != wanted->column || creature->isLeaving)
            continue;
        ++present;
        if (creature->isHighlighted)
            continue;
        const double distance = edgeDistance(*creature);
        // The strict comparison lets the creature added first win a tie. If all those present are
        // highlighted, nearestEdge stays null and the column goes over its quota: with 3 allowed
        // and 3 highlighted, a fourth still comes in.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearestEdge = creature.get();
        }
    }
    // Only the highlight's own column makes room, and never by sending a
    // highlighted creature away; the next reconciliation restores the budget.
    if (present >= allowed && nearestEdge)
        sendAway(*nearestEdge);
    spawnCreature(*wanted);
}

// The nearest centre within reach wins where creatures overlap, whatever their depth. Leavers and
// creatures without a sound take no clicks.
void CreaturesScene::mouseDown(QPointF location, int clickCount)
{
    Creature* winner = nullptr;
    double winnerDistance = std::numeric_limits<double>::infinity();
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (creature->isLeaving || !creature->soundID)
            continue;
        const QPointF offset = creature->position() - location;
        const double distance = std::hypot(offset.x(), offset.y());
        const double hitRadius = creature->dna.size * CreatureDrawing::pointsPerSize + hitSlack;
        if (distance <= hitRadius && distance < winnerDistance) {
            winner = creature.get();
            winnerDistance = distance;
        }
    }
    if (!winner)
        return;
    // Copied, so the id stays valid even if the callback makes the creature go away.
    const QUuid sound = *winner->soundID;
    // A sound already highlighted is not new to setHighlightedSoundIDs and would get no burst
    // there, so it gets one here.
    if (highlightedSoundIDs_.contains(sound))
        winner->startBubbleBurst();
    // A copy: the callback may replace itself.
    const std::function<void(const QUuid&)> report = clickCount < 2 ? onCreatureClicked : onCreatureDoubleClicked;
    // Calling an empty std::function would throw.
    if (report)
        report(sound);
}
