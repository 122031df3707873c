/*
 * Drives a Creature by calling its steps directly, without a running clock: swim for movement and
 * trail bubbles, stepLook for fades, and Scene::step for actions such as bursts and rising
 * bubbles. The fixture installs a random source with a fixed seed, which keeps wander and bubbles
 * repeatable, and a scoped preference store. The helper makeCreature builds no picture, so tests
 * that look at the body or the glow call rebuildVisual first. Y points up, so a heading of π/2
 * leads to the top edge.
 */
#include "creatures/Creature.h"

#include "core/PreferenceStore.h"
#include "creatures/Scene.h"
#include "creatures/SpriteNode.h"
#include "support/SeededRandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using std::numbers::pi;

// Every gene in the middle, a three-colour palette; swimSpeed overridable.
CreatureDNA middleDNA(double swimSpeed = 0.5)
{
    CreatureDNA dna(std::vector<double>(16, 0.5),
        { ColorShades::of(QColor(200, 80, 60)), ColorShades::of(QColor(60, 160, 200)), ColorShades::of(QColor(240, 200, 60)) });
    // Genes of 0.5 give a swim speed of 0.75; it is set afterwards so that a test can choose any
    // value, also one outside the gene's span such as 0 or 1.5.
    dna.swimSpeed = swimSpeed;
    return dna;
}

std::shared_ptr<Creature> makeCreature(QPointF at, double heading, double swimSpeed = 0.5)
{
    auto creature = std::make_shared<Creature>(middleDNA(swimSpeed), 0, QUuid::createUuid(), heading);
    creature->setPosition(at);
    creature->setZRotation(heading);
    return creature;
}

// The bubbles a scene holds: its sprites at bubble depth.
int bubbleCount(const Scene& scene)
{
    int count = 0;
    for (const std::shared_ptr<SceneNode>& child : scene.children())
        count += child->kind() == SceneNode::Kind::sprite && child->zPosition() == Creature::bubbleDepth;
    return count;
}

// The members depend on their order: seeded is built before installed and destroyed after it, so
// the source exists for as long as it is installed.
class CreatureTest : public ::testing::Test {
protected:
    SeededRandomSource seeded { 55 };
    ScopedRandomSource installed { seeded };
    ScopedPreferenceStore preferences;
};

// Inside the inner rectangle only the wander turns the creature; outside it,
// it turns at most 0.05 rad towards the habitat's centre, the short way, even
// with its heading wound up several turns; it always ends inside its habitat.
TEST_F(CreatureTest, SwimsInsideItsHabitatTurningBackTheShortWay)
{
    const QRectF habitat(100, 100, 200, 100); // x 100…300, y 100…200
    const QPointF centre = habitat.center();
    struct Case {
        const char* name;
        QPointF at;
        double heading;
    };
    // The inner rectangle is inset by 12, so it spans x 112 to 288 and y 112 to 188: x = 287 is
    // still inside, x = 295 and y = 105 are not.
    const Case cases[] = {
        { "inside the inner rectangle", { 200, 150 }, 0.3 },
        { "just inside the inner edge", { 287, 150 }, 0 },
        { "right of inner, heading away", { 295, 150 }, 0 },
        { "below inner, heading down", { 200, 105 }, -pi / 2 },
        { "left, wound up three turns", { 105, 150 }, pi - 0.2 + 6 * pi },
        { "top right corner, heading right", { 300, 200 }, 0.01 },
        { "wound up backwards", { 295, 110 }, -6 * pi + 0.1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto creature = makeCreature(c.at, c.heading);
        const QRectF inner = habitat.adjusted(12, 12, -12, -12);
        const bool inside = inner.contains(c.at);
        // The wander this step, drawn by the same seeded source.
        SeededRandomSource replay(55);
        // Two sources with the same seed give the probe and the real creature the same draws;
        // sharing one would hand the second swim later numbers.
        SeededRandomSource live(55);
        double wander = 0;
        {
            const ScopedRandomSource replaying(replay);
            // With heading 0 and a habitat far too wide to turn it back, the probe's heading after
            // one step is the wander alone. The probe is built while the replay source is
            // installed, the creature was built before that, so the comparison needs a constructor
            // that draws no random numbers.
            const auto probe = makeCreature(c.at, 0);
            probe->swim(QRectF(-1e6, -1e6, 2e6, 2e6), 1e7);
            wander = probe->heading;
        }
        const ScopedRandomSource living(live);
        creature->swim(habitat, 1000);
        const double turn = creature->heading - c.heading - wander;
        if (inside) {
            EXPECT_NEAR(turn, 0, 1e-12);
        } else {
            const double towards = std::atan2(centre.y() - c.at.y(), centre.x() - c.at.x());
            // Sine and cosine drop whole turns and atan2 returns an angle from -π to π, so a
            // heading wound up by 6π gives the same short turn as one that isn't. The wander is
            // added first because the turn is measured from the heading after it.
            const double wanted = std::atan2(std::sin(towards - (c.heading + wander)), std::cos(towards - (c.heading + wander)));
            EXPECT_LE(std::abs(turn), 0.05 + 1e-12);
            EXPECT_NEAR(turn, std::clamp(wanted, -0.05, 0.05), 1e-9) << "the short way round";
        }
        EXPECT_EQ(creature->zRotation(), creature->heading);
        EXPECT_TRUE(habitat.contains(creature->position()));
    }

    // Many steps: never out of the habitat.
    const auto roamer = makeCreature(QPointF(120, 180), 2.5, 1.2);
    for (int i = 0; i < 2000; ++i) {
        roamer->swim(habitat, 1000);
        ASSERT_TRUE(habitat.contains(roamer->position())) << "step " << i;
    }
}

TEST_F(CreatureTest, EntersStraightDownUntilTenPointsBelowTheTop)
{
    for (const bool highlighted : { false, true }) {
        SCOPED_TRACE(highlighted ? "highlighted" : "plain");
        const auto scene = std::make_shared<Scene>();
        scene->setSize(QSizeF(400, 300));
        const auto creature = makeCreature(QPointF(200, 330), 0.4);
        creature->isEntering = true;
        creature->isHighlighted = highlighted;
        scene->addChild(creature);
        const QRectF habitat(0, 0, 400, 100); // far below: entering ignores it
        double lastY = 0;
        // The limit of 1000 steps ends the loop even if the creature never arrives. lastY is taken
        // before each swim, so after the loop it is the height at which the last call found the
        // creature.
        for (int i = 0; i < 1000 && creature->isEntering; ++i) {
            lastY = creature->position().y();
            creature->swim(habitat, 300);
        }
        EXPECT_FALSE(creature->isEntering);
        // The scene is 300 high, so the mark is 290. The call that ended the entering must have
        // started below it, and by no more than 1.5.
        EXPECT_LT(lastY, 290);
        EXPECT_GE(lastY, 290 - 1.5) << "not a step later";
        EXPECT_EQ(creature->hasAction(Creature::burstKey), highlighted) << "a burst on arrival when highlighted";
    }
}

TEST_F(CreatureTest, LeavesOverTheNearestEdgeAtLeastAtLeavingSpeed)
{
    struct Case {
        QPointF at;
        double exit;
    };
    const QSizeF size(200, 200);
    const Case cases[] = {
        { { 100, 100 }, pi }, // centre of a square: left first
        { { 150, 100 }, 0 },
        { { 100, 30 }, -pi / 2 },
        { { 100, 190 }, pi / 2 },
        { { 40, 40 }, pi }, // side before bottom on a tie
        { { 170, 30 }, 0 }, // side (right) 30 ties bottom 30
    };
    for (const Case& c : cases) {
        const auto creature = makeCreature(c.at, 1);
        creature->isEntering = true;
        creature->beginLeaving(size);
        EXPECT_TRUE(creature->isLeaving);
        EXPECT_FALSE(creature->isEntering);
        EXPECT_EQ(creature->exitHeading, c.exit) << c.at.x() << ", " << c.at.y();
        // 99 is a marker that no choice of edge yields, so a second call that chose again would
        // overwrite it.
        creature->exitHeading = 99;
        creature->beginLeaving(size);
        EXPECT_EQ(creature->exitHeading, 99) << "a second call does nothing";
    }

    // The step is the larger of the creature's own speed and 1.2: a speed of 0.3 is raised to 1.2,
    // and 1.5 is kept.
    for (const auto& [swimSpeed, expected] : { std::pair { 0.3, 1.2 }, std::pair { 1.5, 1.5 } }) {
        const auto creature = makeCreature(QPointF(100, 100), 0, swimSpeed);
        creature->beginLeaving(size);
        const QPointF before = creature->position();
        creature->swim(QRectF(90, 90, 5, 5), 200);
        const QPointF moved = creature->position() - before;
        EXPECT_NEAR(std::hypot(moved.x(), moved.y()), expected, 1e-9) << "not clamped, at leaving speed";
    }
}

// From (1, 0) a background creature reaches (0.6, 0.45) in exactly 30 steps;
// a fade restarted half-way starts from the half-way look.
TEST_F(CreatureTest, LooksFadeInThirtyStepsFromWhatIsShown)
{
    const auto creature = makeCreature(QPointF(100, 100), 0);
    creature->rebuildVisual();
    creature->appearance = Creature::Appearance::background;
    creature->applyLook(false);
    for (int i = 1; i <= 30; ++i) {
        creature->stepLook();
        if (i < 30) {
            EXPECT_NE(creature->shownLook, Creature::backgroundLook) << "step " << i;
        }
    }
    EXPECT_NEAR(creature->shownLook.opacity, 0.6, 1e-12);
    EXPECT_NEAR(creature->shownLook.darkening, 0.45, 1e-12);
    EXPECT_EQ(creature->fadeProgress, 1);
    EXPECT_NEAR(creature->alpha(), 0.6, 1e-12);

    creature->appearance = Creature::Appearance::selected;
    creature->applyLook(false);
    for (int i = 0; i < 15; ++i)
        creature->stepLook();
    // Fifteen of thirty steps from (0.6, 0.45) to (1, 0): 0.6 + 0.4 / 2 = 0.8 and 0.45 - 0.45 / 2
    // = 0.225.
    const Creature::Look halfWay { 0.8, 0.225 };
    EXPECT_NEAR(creature->shownLook.opacity, halfWay.opacity, 1e-9);
    EXPECT_NEAR(creature->shownLook.darkening, halfWay.darkening, 1e-9);
    creature->appearance = Creature::Appearance::background;
    // Restarts the fade by hand: the start becomes the look now shown and the progress 0. One step
    // then gives 0.8 - 0.2 / 30, about 0.793; starting from an older look would make the opacity
    // jump.
    creature->fadeStart = creature->shownLook;
    creature->fadeProgress = 0;
    creature->stepLook();
    EXPECT_NEAR(creature->shownLook.opacity, 0.8 + (0.6 - 0.8) / 30, 1e-9) << "from the half-way look";

    // Leaving keeps its alpha; the look still changes.
    creature->isLeaving = true;
    // 0.33 plays an alpha set while leaving. applyLook(true) goes to the target without steps, and
    // must change shownLook but not this value.
    creature->setAlpha(0.33);
    creature->appearance = Creature::Appearance::selected;
    creature->applyLook(true);
    EXPECT_EQ(creature->shownLook, Creature::plainLook);
    EXPECT_EQ(creature->alpha(), 0.33);
}

TEST_F(CreatureTest, DepthEffectsOffShowThePlainLookAndTheGlowIsNeverDarkened)
{
    CreatureDNA dna = middleDNA();
    dna.isBioluminescent = true;
    const auto creature = std::make_shared<Creature>(dna, 1, QUuid::createUuid(), 0);
    creature->rebuildVisual();
    ASSERT_NE(creature->glowNode(), nullptr);
    creature->restingLook = { 0.7, 0.3 };

    const Creature::Look expected[] = { { 0.7, 0.3 }, Creature::plainLook, Creature::backgroundLook };
    const Creature::Appearance appearances[]
        = { Creature::Appearance::resting, Creature::Appearance::selected, Creature::Appearance::background };
    for (size_t i = 0; i < 3; ++i) {
        creature->appearance = appearances[i];
        // Set again on each round, because the round before ended with it switched off.
        preferences.store().setValue("creatureDepthEffects", true);
        EXPECT_EQ(creature->targetLook(), expected[i]);
        creature->applyLook(true);
        // Every textured sprite is darkened, the glow never.
        const auto* body = static_cast<const SpriteNode*>(creature->bodyNode()->children().front().get());
        EXPECT_EQ(body->colorBlendFactor(), expected[i].darkening);
        EXPECT_EQ(body->color(), QColor(Qt::black));
        // The glow's blend colour is its own colour at full factor. Writing a look's darkening
        // into these fields would change its tint, so both must stay as they are.
        EXPECT_EQ(creature->glowNode()->colorBlendFactor(), 1);
        EXPECT_EQ(creature->glowNode()->color(), dna.glowColor);

        preferences.store().setValue("creatureDepthEffects", false);
        EXPECT_EQ(creature->targetLook(), Creature::plainLook);
    }
}

// Six bubbles 0.1 s apart; a second burst at 0.25 s starts the six again
// (3 + 6); a creature gone from the scene spawns no more.
TEST_F(CreatureTest, BurstsReleaseSixBubblesAndRestartWhenRepeated)
{
    struct Case {
        const char* name;
        int secondAtStep; // -1: none
        int removeAtStep; // -1: stays
        int expected;
    };
    // At 60 steps a second, 0.25 s is step 15. Bubbles have come at steps 0, 6 and 12 by then, and
    // the restart adds six. Step 13 lies between the third bubble and the fourth, due at step 18.
    const Case cases[] = {
        { "one burst", -1, -1, 6 },
        { "again at 0.25 s", 15, -1, 9 },
        { "creature gone after the third", -1, 13, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene = std::make_shared<Scene>();
        scene->setSize(QSizeF(400, 300));
        const auto creature = makeCreature(QPointF(200, 150), 0);
        scene->addChild(creature);
        creature->startBubbleBurst();
        std::vector<int> spawnSteps;
        int seen = 0;
        // 120 steps are 2 s, shorter than the 6 s a bubble lives at least, so no bubble disappears
        // and the count only grows.
        for (int step = 0; step < 120; ++step) {
            if (step == c.secondAtStep)
                creature->startBubbleBurst();
            if (step == c.removeAtStep)
                creature->removeFromParent();
            scene->step();
            const int count = bubbleCount(*scene);
            if (count > seen)
                spawnSteps.push_back(step);
            seen = count;
        }
        EXPECT_EQ(seen, c.expected);
        if (c.secondAtStep < 0 && c.removeAtStep < 0) {
            ASSERT_EQ(spawnSteps.size(), 6u);
            // Times added up in floating point could fall just short of 0.1 s after six steps and
            // delay a bubble to the seventh; the steps must be exactly 0, 6, 12, 18, 24 and 30.
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ(spawnSteps[i], static_cast<int>(6 * i)) << "0.1 s apart, never 7 steps";
        }
    }
}

// A burst bubble starts on the rim at 0.85 of the radius, rises with ease-in
// over its life, fades in, out, and is removed; its sideways wobble follows
// the chirp.
TEST_F(CreatureTest, BubblesRiseWobbleFadeAndGo)
{
    const auto scene = std::make_shared<Scene>();
    scene->setSize(QSizeF(400, 300));
    const auto creature = makeCreature(QPointF(200, 150), 0);
    scene->addChild(creature);
    creature->spawnBurstBubble();
    ASSERT_EQ(bubbleCount(*scene), 1);
    // A copy of the shared pointer keeps the bubble alive after the scene drops it, so its parent
    // and last position can still be read.
    const std::shared_ptr<SceneNode> bubble = scene->children().back();
    const auto& sprite = static_cast<const SpriteNode&>(*bubble);
    const double rim = creature->dna.size * 40 * 0.85;
    const QPointF start = bubble->position();
    EXPECT_NEAR(std::hypot(start.x() - 200, start.y() - 150), rim, 1e-9);
    EXPECT_GE(sprite.size().width(), 8);
    EXPECT_LE(sprite.size().width(), 16);
    EXPECT_EQ(sprite.texture().cacheKey(), Creature::bubbleTexture().cacheKey()) << "one shared texture";
    EXPECT_EQ(bubble->alpha(), 0);

    double peak = 0;
    double previousRise = 0;
    double previousGain = 0;
    bool easedIn = true;
    int steps = 0;
    // Nine seconds exceed the longest life of eight, so the loop also ends if the bubble is never
    // removed.
    while (bubble->parent() && steps < 60 * 9) {
        scene->step();
        ++steps;
        peak = std::max(peak, bubble->alpha());
        const double rise = bubble->position().y() - start.y();
        // Ease-in means that no step rises less than the one before. The first two steps are left
        // out, and so is the step that removes the bubble.
        if (bubble->parent() && steps > 2 && rise - previousRise < previousGain - 1e-9)
            easedIn = false;
        previousGain = rise - previousRise;
        previousRise = rise;
    }
    EXPECT_EQ(bubble->parent(), nullptr) << "removed at the end of its life";
    EXPECT_GE(steps, 6 * 60);
    EXPECT_LE(steps, 8 * 60 + 1);
    EXPECT_NEAR(peak, 0.85, 1e-9);
    EXPECT_TRUE(easedIn) << "the rise speeds up";
    EXPECT_GE(previousRise, 110 - 1e-9);
    EXPECT_LE(previousRise, 190 + 1e-9);

    // The wobble: starts at x0 with a quarter of its amplitude, the frequency
    // rising from f0 to f1 (phase e·f0 + ½·e·s·(f1 − f0)).
    EXPECT_EQ(Creature::bubbleWobble(0, 4, 5, 0.2, 3, 10), 10);
    // At the end of the life s is 1, so the phase is 0.8 + 5.6 = 6.4 turns and the amplitude its
    // full 5: 10 + 5 × sin(0.4 turn), about 12.94.
    EXPECT_NEAR(Creature::bubbleWobble(4, 4, 5, 0.2, 3, 10), 10 + std::sin(2 * pi * (4 * 0.2 + 0.5 * 4 * 2.8)) * 5, 1e-12);
    // With equal frequencies the chirp part drops out. One second gives a quarter turn, whose sine
    // is 1, and a quarter of the life gives 2 × (0.25 + 0.75 × 0.25) = 0.875.
    EXPECT_NEAR(Creature::bubbleWobble(1, 4, 2, 0.25, 0.25, 0), std::sin(2 * pi * 0.25) * 2 * (0.25 + 0.75 * 0.25), 1e-12);
}

// Trail bubbles only while highlighted, about one in 33 steps.
TEST_F(CreatureTest, TrailBubblesOnlyWhileHighlighted)
{
    const auto scene = std::make_shared<Scene>();
    scene->setSize(QSizeF(400, 300));
    const auto creature = makeCreature(QPointF(200, 150), 0, 0);
    scene->addChild(creature);
    const QRectF habitat(0, 0, 400, 300);
    int made = 0;
    for (int i = 0; i < 3000; ++i) {
        // The scene is never stepped here, so no bubble reaches its end and the difference counts
        // just those that swim has added.
        const int before = bubbleCount(*scene);
        creature->swim(habitat, 300);
        made += bubbleCount(*scene) - before;
    }
    EXPECT_EQ(made, 0);
    creature->isHighlighted = true;
    for (int i = 0; i < 3000; ++i) {
        const int before = bubbleCount(*scene);
        creature->swim(habitat, 300);
        made += bubbleCount(*scene) - before;
    }
    // About 90 bubbles are expected from 3000 steps at 0.03 each; the limits of 54 and 126 leave
    // room for chance.
    EXPECT_GT(made, 3000 * 0.03 * 0.6);
    EXPECT_LT(made, 3000 * 0.03 * 1.4);
}

// The picture: "visual" scaled by √elongation, a counter-rotated body, the
// spikes, the glow; the reach from the rendered frames before the body turns.
TEST_F(CreatureTest, BuildsItsPictureBelowVisual)
{
    CreatureDNA dna = middleDNA();
    // 1.69 has the square root 1.3; stretching by 1.3 and squeezing by 1 / 1.3 keeps the area.
    dna.bodyElongation = 1.69;
    dna.isBioluminescent = true;
    const auto creature = std::make_shared<Creature>(dna, 0, QUuid::createUuid(), 0.7);
    creature->setZRotation(0.7);
    creature->rebuildVisual();
    const std::shared_ptr<SceneNode> visual = creature->childNamed(QStringLiteral("visual"));
    ASSERT_NE(visual, nullptr);
    EXPECT_NEAR(visual->xScale(), 1.3, 1e-12);
    EXPECT_NEAR(visual->yScale(), 1 / 1.3, 1e-12);
    ASSERT_EQ(visual->children().size(), 3u);
    EXPECT_EQ(visual->children()[0].get(), creature->bodyNode());
    EXPECT_EQ(creature->bodyNode()->zRotation(), -0.7);
    EXPECT_EQ(creature->bodyNode()->children().front()->kind(), SceneNode::Kind::sprite);
    EXPECT_EQ(visual->children()[1]->kind(), SceneNode::Kind::sprite) << "spikes";
    EXPECT_EQ(visual->children()[2].get(), creature->glowNode());
    EXPECT_EQ(creature->glowNode()->blendMode(), BlendMode::additive);
    EXPECT_EQ(creature->glowNode()->zPosition(), -2);
    EXPECT_TRUE(visual->hasActions()) << "wobbling";

    const double r = dna.size * 40;
    QRectF frame = CreatureDrawing::frameOf(CreatureDrawing::makeBody(dna, r)).adjusted(-3, -3, 3, 3);
    frame = frame.united(CreatureDrawing::frameOf(CreatureDrawing::addSpikes(dna, r)).adjusted(-3, -3, 3, 3));
    // Left and top are negative around the centre, hence the signs. Each side is scaled as visual
    // scales it, x by 1.3 and y by 1 / 1.3, and the farthest one is the reach.
    const double expected = std::max({ -frame.left() * 1.3, frame.right() * 1.3, -frame.top() / 1.3, frame.bottom() / 1.3 });
    EXPECT_NEAR(creature->reach, expected, 1e-9);

    // Built again: one "visual", the look re-applied.
    creature->shownLook = { 0.5, 0.4 };
    creature->rebuildVisual();
    int visuals = 0;
    for (const std::shared_ptr<SceneNode>& child : creature->children())
        visuals += child->name() == QStringLiteral("visual");
    EXPECT_EQ(visuals, 1);
    EXPECT_EQ(creature->alpha(), 0.5);
    const auto* body = static_cast<const SpriteNode*>(creature->bodyNode()->children().front().get());
    EXPECT_EQ(body->colorBlendFactor(), 0.4);
}

} // namespace
