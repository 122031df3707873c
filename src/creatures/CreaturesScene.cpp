/*
 * Keeps the list of creatures that should be shown apart from those on screen. setCreatures(),
 * removeCreatures() and dismissAll() change the records; the first two then call reconcile() at
 * once, and update() calls it at intervals. Each frame also makes every creature swim in its
 * habitat and drops those that have left. Records are indexed a second time by column and
 * sequence, and soundCreatures_ holds plain pointers to creatures by sound, so these have to
 * change together with records_ and creatures_.
 */
#include "creatures/CreaturesScene.h"

#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "core/RandomSource.h"
#include "creatures/GodRaysNode.h"
#include "creatures/MarineSnowTextures.h"
#include "creatures/SceneAction.h"
#include "creatures/SceneRandom.h"
#include "creatures/SnowFlake.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

namespace {

using std::numbers::pi;
constexpr int randomSnowIndices = 20;
// A column without a span lies at 221 × c … 221 × c + 220.
constexpr double fallbackPitch = 221;
constexpr double fallbackWidth = 220;
// Each record lies this much lower in z than the one before it, so sequence 250 rests at -0.25.
constexpr double depthPerArrival = 0.001;

} // namespace

CreaturesScene::CreaturesScene()
    : godRays_(std::make_shared<GodRaysNode>())
    , showsDepthEffects_(AppSettings::creatureDepthEffects())
    , showsSnow_(AppSettings::marineSnowVisible())
    , horizontalMargin_(AppSettings::creatureHabitatBoundary())
    , snowIndex_(static_cast<int>(systemRandom().uniformInclusive(randomSnowIndices - 1)))
{
}

CreaturesScene::CreaturesScene(std::vector<QImage> flakeTextures)
    : CreaturesScene()
{
    ownFlakeTextures_ = std::move(flakeTextures);
}

CreaturesScene::~CreaturesScene() = default;

// The result points into records_, so it must not be kept across a removal; null when the sound
// has no record.
const CreaturesScene::CreatureRecord* CreaturesScene::record(const QUuid& soundID) const
{
    const auto found = records_.find(soundID);
    return found == records_.end() ? nullptr : &found->second;
}

const std::vector<QImage>& CreaturesScene::flakeTextures() const
{
    // Asks whether a list was given, not whether it holds pictures: an empty list of its own is
    // still used.
    return ownFlakeTextures_ ? *ownFlakeTextures_ : marineSnowTextures();
}

Creature* CreaturesScene::shownCreature(const QUuid& soundID) const
{
    const auto found = soundCreatures_.find(soundID);
    if (found == soundCreatures_.end())
        return nullptr;
    // A sound may have several creatures, such as one on its way out and another that took its
    // place; those leaving are passed over.
    for (Creature* creature : found->second) {
        if (!creature->isLeaving)
            return creature;
    }
    return nullptr;
}

// --- Life cycle --------------------------------------------------------------

void CreaturesScene::didMoveToView(SceneView&)
{
    // The scene may be moved to a view more than once; the check keeps a change from being handled
    // twice. The context object ties the connection to the scene, which the lambda uses.
    if (!preferencesConnection_) {
        preferencesConnection_ = QObject::connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged,
            &preferencesContext_, [this] { preferencesChanged(); });
    }
    // The view is transparent already: no background colour to clear.
    if (!godRays_->parent())
        addChild(godRays_);
    placeGodRays();
    checkReadiness();
}

void CreaturesScene::didChangeSize(QSizeF)
{
    placeGodRays();
    checkReadiness();
}

void CreaturesScene::placeGodRays()
{
    const QSizeF area = size();
    godRays_->setSize(area);
    godRays_->setPosition(QPointF(area.width() / 2, area.height() / 2));
    // A scene without height would mean a division by zero, so it counts as square.
    godRays_->setAspect(area.height() > 0 ? static_cast<float>(area.width() / area.height()) : 1.0f);
}

// Called from both places where a view or a size can arrive, so their order does not matter;
// whichever completes the pair triggers the callback, once.
void CreaturesScene::checkReadiness()
{
    if (isReady_ || !view() || size().width() <= 0 || size().height() <= 0)
        return;
    // Set before the callback, which may call showStartCreature(); that does nothing until this is
    // true.
    isReady_ = true;
    if (onReady)
        onReady();
}

// Is not told which preference changed, so it reads them all again. Looks are reapplied only when
// depth effects really switched, or an unrelated change would start fades.
void CreaturesScene::preferencesChanged()
{
    horizontalMargin_ = AppSettings::creatureHabitatBoundary();
    showsSnow_ = AppSettings::marineSnowVisible();
    const bool depthEffects = AppSettings::creatureDepthEffects();
    if (depthEffects != showsDepthEffects_) {
        showsDepthEffects_ = depthEffects;
        for (const std::shared_ptr<Creature>& creature : creatures_)
            creature->applyLook(false);
    }
}

// --- One frame ---------------------------------------------------------------

void CreaturesScene::update(double t)
{
    godRays_->update(t);
    followColumns();
    // No time is stored before the first frame, so that frame reconciles at once.
    if (!lastReconcile_ || t - *lastReconcile_ > reconcileInterval) {
        lastReconcile_ = t;
        reconcile();
        const double columns = static_cast<double>(columnRecords_.size());
        // Rays grow with the number of columns that have records: 3 give 3 / 6, half strength, and
        // 6 or more give full strength.
        godRays_->setTargetBase(std::min(columns / 6, 1.0) * fullRayStrength);
    }
    stepSnow(t);

    const double w = size().width();
    const double h = size().height();
    for (const std::shared_ptr<Creature>& creature : creatures_)
        creature->swim(habitatRect(*creature), h);
    std::erase_if(creatures_, [&](const std::shared_ptr<Creature>& creature) {
        const QPointF at = creature->position();
        // Only leaving creatures are dropped: new ones start above the top edge and must be
        // allowed to swim in.
        const bool gone = creature->isLeaving
            && (at.x() < -offSceneMargin || at.x() > w + offSceneMargin || at.y() < -offSceneMargin
                || at.y() > h + offSceneMargin);
        if (gone) {
            // Has to run while the creature still exists, since the sound's list holds a plain
            // pointer to it.
            forgetCreature(*creature);
            creature->removeFromParent();
        }
        return gone;
    });
}

void CreaturesScene::forgetCreature(const Creature& creature)
{
    if (!creature.soundID)
        return;
    const auto found = soundCreatures_.find(*creature.soundID);
    if (found == soundCreatures_.end())
        return;
    std::erase(found->second, &creature);
    if (found->second.empty()) {
        soundCreatures_.erase(found);
        // The version counts sounds gaining their first creature or losing their last, not every
        // creature that comes or goes.
        ++soundCreaturesVersion_;
    }
}

void CreaturesScene::followColumns()
{
    for (const auto& [column, span] : columnSpans_) {
        const double start = span.lower;
        const auto followed = followedColumnStarts_.find(column);
        // A column seen for the first time is only remembered. Later a start going from 221 to 442
        // moves its creatures and flakes by 221; a change of width alone moves nothing.
        if (followed != followedColumnStarts_.end() && followed->second != start) {
            const SceneAction::Pointer move
                = SceneAction::moveBy(QPointF(start - followed->second, 0), followSeconds)->withTiming(ActionTiming::easeInOut);
            for (const std::shared_ptr<Creature>& creature : creatures_) {
                // The start creature has no column and so never matches; leaving creatures keep to
                // their way out.
                if (creature->column == column && !creature->isLeaving)
                    creature->run(move);
            }
            for (const auto& [sound, flake] : flakes_) {
                if (flake->column == column)
                    flake->run(move);
            }
        }
        // Stored at once, though the move takes a while, so that the next frame does not start the
        // same move again.
        followedColumnStarts_[column] = start;
    }
}

// --- Records -----------------------------------------------------------------

void CreaturesScene::indexRecord(const CreatureRecord& record)
{
    columnRecords_[record.column][record.sequence] = record.soundID;
}

void CreaturesScene::unindexRecord(const CreatureRecord& record)
{
    const auto column = columnRecords_.find(record.column);
    if (column == columnRecords_.end())
        return;
    column->second.erase(record.sequence);
    // Empty columns must go, because update() takes the size of this index as the number of
    // columns in use.
    if (column->second.empty())
        columnRecords_.erase(column);
}

// Adds or replaces records; those of sounds not in the list stay. The start creature is sent away
// first, even for an empty list.
void CreaturesScene::setCreatures(const std::vector<std::pair<CreatureDNA, QUuid>>& list, int column)
{
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (!creature->column && !creature->isLeaving)
            sendAway(*creature);
    }
    // At least 1, or the remainder below would divide by zero when there are no pictures.
    const int textureCount = std::max(1, static_cast<int>(flakeTextures().size()));
    for (const auto& [dna, id] : list) {
        CreatureRecord record { id, column, dna, nextSequence_, Creature::plainLook,
            -depthPerArrival * nextSequence_, snowIndex_ };
        const auto old = records_.find(id);
        if (old != records_.end()) {
            // Must come before the overwrite: the old column and sequence are needed to find the
            // index entry. A replaced record gets a new sequence, so it counts as newly arrived.
            unindexRecord(old->second);
            old->second = std::move(record);
            indexRecord(old->second);
        } else {
            indexRecord(records_.emplace(id, std::move(record)).first->second);
        }
        snowIndex_ = (snowIndex_ + 1) % textureCount;
        ++nextSequence_;
    }
    reconcile();
}

void CreaturesScene::removeCreatures(const std::set<QUuid>& soundIDs)
{
    std::unordered_set<const Creature*> stopped;
    for (const QUuid& id : soundIDs) {
        const auto found = records_.find(id);
        if (found != records_.end()) {
            unindexRecord(found->second);
            records_.erase(found);
        }
        const auto shown = soundCreatures_.find(id);
        if (shown != soundCreatures_.end()) {
            // Collects creatures already leaving as well, so everything belonging to the sound
            // fades. The pointers serve only for comparison.
            stopped.insert(shown->second.begin(), shown->second.end());
            soundCreatures_.erase(shown);
            ++soundCreaturesVersion_;
        }
    }
    if (!stopped.empty()) {
        // Taken out of the frame step at once, the creatures fade where they are.
        const SceneAction::Pointer fadeOut
            = SceneAction::sequence({ SceneAction::fadeAlpha(0, removalFadeSeconds), SceneAction::removeFromParent() });
        std::erase_if(creatures_, [&](const std::shared_ptr<Creature>& creature) {
            if (!stopped.contains(creature.get()))
                return false;
            creature->run(fadeOut);
            return true;
        });
    }
    reconcile();
}

// Creatures swim out instead of fading, so they stay in creatures_ and in their sounds' lists
// until update() finds them beyond the margin.
void CreaturesScene::dismissAll()
{
    records_.clear();
    columnRecords_.clear();
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        sendAway(*creature);
        creature->isHighlighted = false;
        creature->setZPosition(creature->restingZPosition);
    }
    // Otherwise a column used again later would be compared with its old start and its new
    // creatures pushed sideways.
    followedColumnStarts_.clear();
}

// --- Single creatures ----------------------------------------------------------

void CreaturesScene::showStartCreature(const CreatureDNA& dna)
{
    if (!isReady_)
        return;
    // At most one start creature is present at a time; one that is leaving does not count.
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (!creature->column && !creature->isLeaving)
            return;
    }
    // Keeps to the middle: in a scene 1000 points wide, x lies between 300 and 700.
    const double x = size().width() * uniformClosed(0.3, 0.7);
    const double y = size().height() * uniformClosed(0.3, 0.7);
    const double heading = uniformHalfOpen(0, 2 * pi);
    auto creature = std::make_shared<Creature>(dna, std::nullopt, std::nullopt, heading);
    creature->setPosition(QPointF(x, y));
    creature->setZRotation(heading);
    creature->rebuildVisual();
    addChild(creature);
    creatures_.push_back(std::move(creature));
}

void CreaturesScene::redrawStartCreature(const CreatureDNA& dna)
{
    for (const std::shared_ptr<Creature>& creature : creatures_) {
        if (!creature->column && !creature->isLeaving) {
            // Only the picture changes; the creature keeps its place and heading. With none
            // present, a new one is shown instead.
            creature->dna = dna;
            creature->rebuildVisual();
            return;
        }
    }
    showStartCreature(dna);
}

CreaturesScene::ColumnSpan CreaturesScene::spanOf(int column) const
{
    const auto found = columnSpans_.find(column);
    if (found != columnSpans_.end())
        return found->second;
    // Column 2 runs from 442 to 662, one point short of column 3.
    const double lower = fallbackPitch * column;
    return { lower, lower + fallbackWidth };
}

void CreaturesScene::spawnCreature(const CreatureRecord& record)
{
    addCreatureOf(record);
    restyleAppearances();
    addFlake(record);
}

Creature& CreaturesScene::addCreatureOf(const CreatureRecord& record)
{
    const ColumnSpan span = spanOf(record.column);
    const double h = size().height();
    const double x = uniformClosed(span.lower, span.upper);
    // Starts just above the scene: 10 to 24 points for a height of 800. At 200, 3 percent is only
    // 6, below the lower bound, so 11 is used.
    const double y = h + uniformClosed(10, std::max(11.0, 0.03 * h));
    // Straight down, give or take 0.5 radians.
    const double heading = -pi / 2 + uniformClosed(-0.5, 0.5);

    auto creature = std::make_shared<Creature>(record.dna, record.column, record.soundID, heading);
    creature->setPosition(QPointF(x, y));
    creature->setZRotation(heading);
    creature->rebuildVisual();

    creature->isHighlighted = highlightedSoundIDs_.contains(record.soundID);
    creature->restingLook = record.restingLook;
    creature->applyLook(true); // at rest: the look at once, no fade
    creature->restingZPosition = record.restingZ;
    // The resting depth is stored even when highlighted, so that there is a value to go back to.
    creature->setZPosition(creature->isHighlighted ? highlightedDepth : record.restingZ);
    creature->isEntering = true;

    addChild(creature);
    // Taken before the pointer is moved into creatures_, which leaves the local one empty; the
    // object itself stays where it is.
    Creature& added = *creature;
    const auto [shown, isNew] = soundCreatures_.try_emplace(record.soundID);
    shown->second.push_back(&added);
    if (isNew)
        ++soundCreaturesVersion_;
    creatures_.push_back(std::move(creature));
    return added;
}

QRectF CreaturesScene::habitatRect(const Creature& creature) const
{
    const double h = size().height();
    if (!creature.column)
        return QRectF(0, 0, size().width(), h);
    const ColumnSpan span = spanOf(*creature.column);
    const double margin = (span.upper - span.lower) * horizontalMargin_;
    // The reach keeps the picture, not just its centre, inside. A column from 221 to 441 with a
    // margin share of 0.1 and reach 40 gives 221 - 22 + 40 = 239 on the left and 423 on the right.
    double left = span.lower - margin + creature.reach;
    if (left <= 0)
        left = 0;
    double right = span.upper + margin - creature.reach;
    // When the picture is wider than the room, both sides meet in the middle: 261 and 241 become
    // 251, so the width is never negative.
    if (right < left)
        left = right = (left + right) / 2;
    return QRectF(left, 0, right - left, h);
}

// Distance to the nearest of the four edges; negative outside, so a creature 20 points above the
// top gives -20.
double CreaturesScene::edgeDistance(const Creature& creature) const
{
    const QPointF at = creature.position();
    return std::min({ at.x(), size().width() - at.x(), at.y(), size().height() - at.y() });
}
