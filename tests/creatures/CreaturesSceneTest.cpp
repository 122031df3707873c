/*
 * Drives a scene of swimming creatures and its view through the public interface, and checks what
 * is shown, where it is and when it goes. The first tests call static functions for column quotas
 * and looks; the others share a fixture holding a seeded random source, temporary preferences, a
 * hand-moved clock, a view and a scene. Such a test typically gives the scene its records, calls
 * present() to make it ready, changes something, then runs frames by hand and reads creatures(),
 * records() or flakes(). Creatures appear only after present(), so checks on them must follow it.
 * Scene y runs upwards, so the top edge is at the height of the view, while view points run
 * downwards.
 */
#include "creatures/CreaturesScene.h"

#include "core/PreferenceStore.h"
#include "creatures/GodRaysNode.h"
#include "creatures/SceneView.h"
#include "creatures/SnowFlake.h"
#include "support/SeededRandomSource.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using std::numbers::pi;
using ColumnCounts = CreaturesScene::ColumnCounts;

// Every gene in the middle; a creature that does not swim by itself unless
// given a speed, so that what moves it is the scene.
CreatureDNA stillDNA(double swimSpeed = 0)
{
    // All the creatures share this look, so tests tell them apart by sound ID and never by
    // appearance.
    CreatureDNA dna(std::vector<double>(16, 0.5), { ColorShades::of(QColor(200, 80, 60)), ColorShades::of(QColor(60, 160, 200)) });
    dna.swimSpeed = swimSpeed;
    return dna;
}

// Four flake textures told apart by their width in pixels (10, 12, 14, 16).
std::vector<QImage> testTextures()
{
    std::vector<QImage> textures;
    for (int i = 0; i < 4; ++i) {
        // The width marks which texture a flake got. With the pixel ratio of 2 set below, 10
        // pixels count as 5 points, which is why the flake test halves the width before it
        // compares sizes.
        QImage texture(10 + 2 * i, 10, QImage::Format_ARGB32_Premultiplied);
        texture.fill(Qt::white);
        texture.setDevicePixelRatio(2);
        textures.push_back(texture);
    }
    return textures;
}

std::vector<QUuid> makeIDs(int count)
{
    std::vector<QUuid> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(QUuid::createUuid());
    return ids;
}

// Pairs each ID with a creature description, keeping the order of the IDs. That order matters: the
// scene takes the list as oldest first, so ids[0] gets the plain look and is the first to be
// spawned.
std::vector<std::pair<CreatureDNA, QUuid>> pairsOf(const std::vector<QUuid>& ids, double swimSpeed = 0)
{
    std::vector<std::pair<CreatureDNA, QUuid>> list;
    for (const QUuid& id : ids)
        list.emplace_back(stillDNA(swimSpeed), id);
    return list;
}

// Fixture that gives each test a fresh scene with repeatable random numbers and its own
// preferences. Members are built in the order declared and destroyed in reverse, so the random
// source and the preferences are in place before the view and scene are made, and outlast them.
class CreaturesSceneTest : public ::testing::Test {
protected:
    // With the view's own animation off, frames advance when a test calls step(), so counts of
    // steps can be exact.
    void SetUp() override { view.setAnimating(false); }

    // Shows the view with the scene: presented, ready, one step run.
    void present(QSize size = QSize(1000, 800))
    {
        // The size is set before the view is shown, because the first frame already places
        // creatures by it: new ones start just above the top edge.
        view.resize(size);
        view.setScene(scene);
        view.show();
    }

    // Runs whole frames for a length of scene time. At 60 steps a second, stepFor(0.5) runs 30. It
    // does not move the view's clock, which is a separate value that only matters for clicks.
    void stepFor(double seconds)
    {
        // Rounded and not cut off, so that a product that comes out a hair under a whole number,
        // as 21.0 / 60 times 60 might, does not lose a frame.
        const auto steps = std::lround(seconds * Scene::stepsPerSecond);
        for (long i = 0; i < steps; ++i)
            scene->step();
    }

    // Lists a column's staying or leaving creatures in the scene's order. An empty column never
    // equals a number, so the start creature is left out. The pointers are borrowed: one is good
    // only while the scene or a test still holds that creature, so take a new list after steps
    // that may remove some.
    std::vector<Creature*> columnCreatures(int column, bool leaving) const
    {
        std::vector<Creature*> found;
        for (const std::shared_ptr<Creature>& creature : scene->creatures()) {
            if (creature->column == column && creature->isLeaving == leaving)
                found.push_back(creature.get());
        }
        return found;
    }

    // Counts each creature that belongs to a column, leavers included, since those still take up
    // room in the budget. The start creature has no column and adds 0.
    int columnCount() const
    {
        int count = 0;
        for (const std::shared_ptr<Creature>& creature : scene->creatures())
            count += creature->column.has_value();
        return count;
    }

    // The seed makes starting places and flake sizes the same on each run. The source is declared
    // before the object that installs it, so it is still alive when that object is destroyed.
    SeededRandomSource seeded { 56 };
    ScopedRandomSource installed { seeded };
    ScopedPreferenceStore preferences;
    // Seconds on the view's clock. The view reads it through the lambda below, so a test moves
    // time by adding to it; runs of clicks are told apart by this value.
    double now = 10;
    SceneView view { nullptr, [this] { return now; } };
    std::shared_ptr<CreaturesScene> scene = std::make_shared<CreaturesScene>(testTextures());
};

// Checks how a budget is split over columns: find the highest cap at which the capped demands
// still fit, then hand what is left over, one each, to the lowest columns that want more.
TEST(CreaturesSceneQuotas, FairQuotasShareTheBudget)
{
    struct Case {
        const char* name;
        ColumnCounts demand;
        int budget;
        ColumnCounts quotas;
    };
    // For demands 8, 3, 5 and budget 10, cap 3 gives 3 + 3 + 3 = 9 and cap 4 would give 11, so the
    // cap is 3 and the one left over goes to column 0. For three demands of 10 and budget 17, cap
    // 5 gives 15 and columns 0 and 1 get the two left over. A budget of 0 or less still returns
    // each column, with quota 0.
    const Case cases[] = {
        { "cap 3, the leftover to the lowest column", { { 0, 8 }, { 1, 3 }, { 2, 5 } }, 10, { { 0, 4 }, { 1, 3 }, { 2, 3 } } },
        { "a small column keeps all", { { 0, 150 }, { 1, 30 } }, 160, { { 0, 130 }, { 1, 30 } } },
        { "under the budget", { { 0, 5 }, { 3, 2 } }, 10, { { 0, 5 }, { 3, 2 } } },
        { "budget 0", { { 0, 5 }, { 1, 2 } }, 0, { { 0, 0 }, { 1, 0 } } },
        { "negative budget", { { 0, 5 } }, -3, { { 0, 0 } } },
        { "leftover over several columns", { { 0, 10 }, { 1, 10 }, { 2, 10 } }, 17, { { 0, 6 }, { 1, 6 }, { 2, 5 } } },
        { "cap 0, leftover by column", { { 0, 4 }, { 1, 4 }, { 2, 4 } }, 2, { { 0, 1 }, { 1, 1 }, { 2, 0 } } },
        { "one large column", { { 4, 10000 } }, 1000, { { 4, 1000 } } },
        { "no columns", {}, 160, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreaturesScene::fairQuotas(c.demand, c.budget), c.quotas);
    }
    // The sum used to test a cap: with cap 4 the demands count as 4 + 3 + 4 = 11.
    EXPECT_EQ(CreaturesScene::cappedTotal(4, { { 0, 8 }, { 1, 3 }, { 2, 5 } }), 11);
}

// Each record's look, computed down the column the long way: from the first
// look through every step before it.
Creature::Look lookTheLongWay(int position, int count)
{
    Creature::Look look = Creature::plainLook;
    // A column of one keeps the plain look; going on would divide by count - 1, which is 0.
    if (count <= 1)
        return look;
    // The curve q rises from 0 to 0.5, but a look may differ from the one before it by at most
    // 0.17. With count 4, step 1 has t = 1/3 and q = 0.0962, so opacity is 0.9038. Step 2 has q =
    // 0.2722, held to 0.0962 + 0.17 = 0.2662. Step 3 has q = 0.5, held to 0.4362.
    for (int j = 1; j <= position; ++j) {
        const double t = std::min(1.0, std::max(0.0, static_cast<double>(j) / (count - 1)));
        const double q = 0.5 * std::pow(t, 1.5);
        look.opacity = std::max(1 - q, look.opacity - 0.17);
        look.darkening = std::min(q, look.darkening + 0.17);
    }
    return look;
}

// Checks the looks by the newest record of short columns, by two records inside a column of four,
// and against the slow walk above for long ones.
TEST(CreaturesSceneQuotas, RestingLooksFadeDownAColumn)
{
    struct Case {
        int count;
        Creature::Look newest;
    };
    // In a column of 2 the newest would reach 0.5 at once, but the step limit holds it to 0.17. At
    // 5 the limit still bites, giving 0.4948; at 6 the curve is gentle enough near its end to
    // reach the full 0.5.
    const Case cases[] = {
        { 1, { 1, 0 } },
        { 2, { 0.83, 0.17 } },
        { 3, { 0.66, 0.34 } },
        { 4, { 0.5638, 0.4362 } },
        { 5, { 0.5052, 0.4948 } },
        { 6, { 0.5, 0.5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<Creature::Look> looks = CreaturesScene::restingLooks(c.count);
        ASSERT_EQ(looks.size(), static_cast<size_t>(c.count));
        EXPECT_EQ(looks.front(), Creature::plainLook);
        // The table is rounded to four decimals, so the tolerance is half a unit in the last
        // place.
        EXPECT_NEAR(looks.back().opacity, c.newest.opacity, 5e-5);
        EXPECT_NEAR(looks.back().darkening, c.newest.darkening, 5e-5);
    }
    const std::vector<Creature::Look> four = CreaturesScene::restingLooks(4);
    EXPECT_NEAR(four[1].opacity, 0.9038, 5e-5);
    EXPECT_NEAR(four[2].darkening, 0.2662, 5e-5);

    // One pass gives what the step-by-step walk gives, for long columns too.
    for (const int count : { 7, 40, 161 }) {
        const std::vector<Creature::Look> looks = CreaturesScene::restingLooks(count);
        for (int n = 0; n < count; ++n) {
            const Creature::Look expected = lookTheLongWay(n, count);
            ASSERT_DOUBLE_EQ(looks[static_cast<size_t>(n)].opacity, expected.opacity) << count << " at " << n;
            ASSERT_DOUBLE_EQ(looks[static_cast<size_t>(n)].darkening, expected.darkening) << count << " at " << n;
            // The curve ends at 0.5, so however long the column is, no record gets fainter than
            // half or darker than half.
            EXPECT_GE(expected.opacity, 0.5);
            EXPECT_LE(expected.darkening, 0.5);
        }
    }
}

// Records given before readiness wait; the first frame after it spawns up to
// the budget, the oldest records first, each above the top of its column.
TEST_F(CreaturesSceneTest, SpawnsTheOldestRecordsWithinTheBudgetOnceReady)
{
    // More records than the default budget of 160, so the last 40 must stay without a creature
    // while their records are kept.
    const std::vector<QUuid> ids = makeIDs(200);
    scene->setCreatures(pairsOf(ids), 2);
    scene->showStartCreature(stillDNA());
    EXPECT_TRUE(scene->creatures().empty()) << "not ready: nothing shown";
    EXPECT_EQ(scene->records().size(), 200u);
    // The look is spread over all 200 records and not just the 160 that get shown, so a creature's
    // look does not depend on the budget.
    EXPECT_EQ(scene->record(ids[5])->restingLook, CreaturesScene::restingLooks(200)[5]) << "spread before readiness";

    int readyCalls = 0;
    scene->onReady = [&] { ++readyCalls; };
    present();
    EXPECT_EQ(readyCalls, 1);
    ASSERT_EQ(scene->creatures().size(), 160u) << "the first frame reconciles";
    // A column with no known span falls back to one 220 wide that starts at 221 times its number:
    // column 2 runs from 442 to 662. Heights of 810 to 824 lie above the top edge of the 800-high
    // scene. Each later record rests 0.001 further back, so older creatures are drawn in front.
    for (size_t i = 0; i < 160; ++i) {
        const Creature& creature = *scene->creatures()[i];
        EXPECT_EQ(creature.soundID, ids[i]);
        EXPECT_TRUE(creature.isEntering);
        EXPECT_GE(creature.position().x(), 442);
        EXPECT_LE(creature.position().x(), 662) << "fallback span of column 2";
        EXPECT_GE(creature.position().y(), 800 + 10 - 1e-9);
        EXPECT_LE(creature.position().y(), 800 + 24);
        EXPECT_DOUBLE_EQ(creature.restingZPosition, -0.001 * static_cast<double>(i));
        EXPECT_EQ(creature.restingLook, scene->record(ids[i])->restingLook);
    }

    // A second presentation makes nothing new: one god-ray node, no second call.
    SceneView second(nullptr, [this] { return now; });
    second.setAnimating(false);
    second.resize(300, 200);
    second.setScene(scene);
    second.show();
    EXPECT_EQ(readyCalls, 1);
    EXPECT_EQ(std::count_if(scene->children().begin(), scene->children().end(),
                  [](const auto& child) { return child->kind() == SceneNode::Kind::godRays; }),
        1);
}

// Pins the timing of the check that matches the creatures shown to the budget: once on the first
// frame, then on the first frame more than 0.3 s later.
TEST_F(CreaturesSceneTest, ReconcilesAtOnceThenEveryThirdOfASecond)
{
    scene->setCreatures(pairsOf(makeIDs(30)), 0);
    present(); // step 0 at t = 0
    ASSERT_EQ(scene->creatures().size(), 30u);
    // Lowering the budget does not act by itself; it is picked up at the next check. Step 18 is at
    // exactly 0.3 s and must do nothing, while step 19 sends away 30 - 10 = 20 creatures.
    preferences.store().setValue("maxCreaturesOnScreen", 10);
    const auto leaving = [&] { return columnCreatures(0, true).size(); };
    for (int step = 1; step <= 18; ++step) {
        scene->step(); // t = step / 60, up to 0.3
        ASSERT_EQ(leaving(), 0u) << "step " << step;
    }
    scene->step(); // t = 19 / 60 > 0.3
    EXPECT_EQ(leaving(), 20u);
}

// A new column at a full budget lowers the older column's quota: its
// creatures nearest an edge, not highlighted, swim out, and newcomers enter
// only as leavers pass 80 pt beyond the edge.
TEST_F(CreaturesSceneTest, ANewColumnTakesItsShareAsLeaversGo)
{
    // Fills the default budget with one column. The swim speed is needed here: with speed 0 the
    // leavers would not be carried out past the edge and no room would come free.
    const std::vector<QUuid> old = makeIDs(160);
    scene->setCreatures(pairsOf(old, 1.5), 0);
    present();
    stepFor(4); // everyone in and swimming
    ASSERT_EQ(columnCreatures(0, false).size(), 160u);

    // The one nearest an edge is highlighted: it stays.
    std::vector<Creature*> byEdge = columnCreatures(0, false);
    // A stable sort keeps creatures at equal distance in the scene's order, so the expected forty
    // do not depend on how the sort treats ties.
    std::stable_sort(byEdge.begin(), byEdge.end(),
        [&](Creature* a, Creature* b) { return scene->edgeDistance(*a) < scene->edgeDistance(*b); });
    scene->setHighlightedSoundIDs({ *byEdge.front()->soundID });

    // Demands of 160 and 40 against a budget of 160 give a cap of 120, so the old column must lose
    // 40. On a ready scene this happens within the call, with no step in between, so the leavers
    // can be read right after it.
    scene->setCreatures(pairsOf(makeIDs(40), 1.5), 1); // quotas {120, 40}
    const std::vector<Creature*> leavers = columnCreatures(0, true);
    ASSERT_EQ(leavers.size(), 40u);
    EXPECT_FALSE(byEdge.front()->isLeaving);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_TRUE(byEdge[i + 1]->isLeaving) << "the 40 nearest an edge after the highlighted one";
    EXPECT_TRUE(columnCreatures(1, false).empty()) << "no room while the leavers are on screen";

    bool sawNewcomer = false;
    for (int step = 0; step < 60 * 20; ++step) {
        const size_t before = scene->creatures().size();
        scene->step();
        // The first column began with 160, so what is missing from its staying and leaving
        // creatures has really left the scene. Each newcomer needs one such place, and the total
        // with leavers included must stay within 160 at every step.
        const size_t removed = 160 - columnCreatures(0, true).size() - columnCreatures(0, false).size();
        ASSERT_LE(columnCount(), 160);
        ASSERT_LE(columnCreatures(1, false).size(), removed) << "newcomers only for removed leavers";
        sawNewcomer = sawNewcomer || scene->creatures().size() != before;
    }
    EXPECT_TRUE(sawNewcomer);
    // After 20 s the exchange is complete: both columns hold their quotas and no leaver is left
    // behind.
    EXPECT_EQ(columnCreatures(0, false).size(), 120u);
    EXPECT_EQ(columnCreatures(1, false).size(), 40u);
    EXPECT_TRUE(columnCreatures(0, true).empty());
}

// A removed render's creature stops where it is, leaves the frame step at
// once and is gone in 0.3 s; the rest of its column takes the new looks.
TEST_F(CreaturesSceneTest, RemovingARenderFadesItsCreatureAndRespreadsTheColumn)
{
    const std::vector<QUuid> ids = makeIDs(5);
    scene->setCreatures(pairsOf(ids, 1), 0);
    present();
    stepFor(1);
    // A shared pointer, because the scene drops the creature from its list at once and the test
    // still has to look at it while it fades.
    const std::shared_ptr<Creature> removed = scene->creatures()[1];
    const QPointF at = removed->position();
    // The second ID belongs to no record, which shows that unknown IDs are passed over.
    scene->removeCreatures({ ids[1], QUuid::createUuid() });
    EXPECT_EQ(scene->creatures().size(), 4u);
    EXPECT_EQ(scene->record(ids[1]), nullptr);
    // The creature is out of creatures() but still in the scene tree, where its fade runs.
    ASSERT_NE(removed->parent(), nullptr);

    const std::vector<Creature::Look> four = CreaturesScene::restingLooks(4);
    const QUuid rest[] = { ids[0], ids[2], ids[3], ids[4] };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(scene->record(rest[i])->restingLook, four[i]);
        const Creature& creature = *scene->shownCreature(rest[i]);
        EXPECT_EQ(creature.restingLook, four[i]);
        // The oldest has the plain look in a column of five and in one of four, so nothing changes
        // for it and no fade need start. The others get a new look and begin again at progress 0.
        if (i > 0) {
            EXPECT_EQ(creature.fadeProgress, 0) << "eases to its new look";
        }
    }

    // The fade's first step is at elapsed 0: the nineteenth step is 0.3 s on.
    for (int step = 0; step <= 18; ++step) {
        ASSERT_NE(removed->parent(), nullptr) << "step " << step;
        scene->step();
        EXPECT_EQ(removed->position(), at) << "it stops";
    }
    EXPECT_EQ(removed->parent(), nullptr) << "gone after 0.3 s";
    // Two seconds cover several checks against the budget, any of which would bring the creature
    // back if its record were still there.
    stepFor(2);
    EXPECT_EQ(scene->shownCreature(ids[1]), nullptr) << "never spawned again";
}

// Newly highlighted sounds burst bubbles and come to the front; a sound off
// screen is brought in, sending away its column's non-highlighted creature
// nearest an edge; column mates recede.
TEST_F(CreaturesSceneTest, HighlightBurstsAndBringsInOffScreenSounds)
{
    // Two columns of 10 sharing a budget of 10 get 5 each, so records 5 to 9 of each column begin
    // off screen.
    preferences.store().setValue("maxCreaturesOnScreen", 10);
    const std::vector<QUuid> column0 = makeIDs(10);
    const std::vector<QUuid> column1 = makeIDs(10);
    scene->setCreatures(pairsOf(column0), 0);
    scene->setCreatures(pairsOf(column1), 1);
    present();
    scene->showStartCreature(stillDNA());
    ASSERT_EQ(columnCreatures(0, false).size(), 5u);
    ASSERT_EQ(columnCreatures(1, false).size(), 5u);
    // Spread the column-0 creatures so that their edge distances differ.
    for (size_t i = 0; i < 5; ++i)
        scene->shownCreature(column0[i])->setPosition(QPointF(100 + 50 * static_cast<double>(i), 400 - 70 * static_cast<double>(i)));

    scene->setHighlightedSoundIDs({ column0[0] });
    Creature& first = *scene->shownCreature(column0[0]);
    // Highlighting acts within the call: the creature bursts, moves to z 5 in front of the resting
    // ones, and its column mates turn to background. Column 1 has no highlighted sound and stays
    // at rest.
    EXPECT_TRUE(first.hasAction(Creature::burstKey));
    EXPECT_EQ(first.zPosition(), 5);
    EXPECT_EQ(first.appearance, Creature::Appearance::selected);
    EXPECT_EQ(scene->shownCreature(column0[1])->appearance, Creature::Appearance::background);
    EXPECT_EQ(scene->shownCreature(column1[0])->appearance, Creature::Appearance::resting);
    // Clears the burst by hand, so that finding one later could only mean a new burst was started.
    first.removeAction(Creature::burstKey);

    scene->setHighlightedSoundIDs({ column0[0] });
    EXPECT_FALSE(first.hasAction(Creature::burstKey)) << "the same set highlights nothing anew";
    EXPECT_EQ(columnCreatures(0, false).size(), 5u);

    // column0[7] is off screen: it enters, and column0[4] (nearest the bottom edge) leaves.
    scene->setHighlightedSoundIDs({ column0[0], column0[7] });
    Creature* brought = scene->shownCreature(column0[7]);
    ASSERT_NE(brought, nullptr);
    EXPECT_TRUE(brought->isEntering);
    EXPECT_TRUE(brought->isHighlighted);
    EXPECT_EQ(brought->zPosition(), 5);
    EXPECT_EQ(brought->appearance, Creature::Appearance::selected);
    EXPECT_FALSE(first.hasAction(Creature::burstKey));
    // A leaver no longer counts as shown for its sound, so the lookup gives null although the
    // creature is still in the scene, as the next line confirms.
    EXPECT_TRUE(scene->shownCreature(column0[4]) == nullptr);
    EXPECT_EQ(columnCreatures(0, true).size(), 1u);

    // Clearing the highlight returns everyone to rest.
    scene->setHighlightedSoundIDs({});
    for (const std::shared_ptr<Creature>& creature : scene->creatures()) {
        if (creature->isLeaving)
            continue;
        EXPECT_FALSE(creature->isHighlighted);
        EXPECT_EQ(creature->appearance, Creature::Appearance::resting);
        EXPECT_EQ(creature->zPosition(), creature->restingZPosition);
    }
}

// Bringing in a highlighted sound normally sends away a column mate that is not highlighted. Here
// all ten on screen are highlighted, so none may go and the column grows to 11 against a budget of
// 10.
TEST_F(CreaturesSceneTest, AFullyHighlightedColumnStillTakesOneMore)
{
    preferences.store().setValue("maxCreaturesOnScreen", 10);
    const std::vector<QUuid> ids = makeIDs(12);
    scene->setCreatures(pairsOf(ids), 0);
    present();
    ASSERT_EQ(columnCreatures(0, false).size(), 10u);
    // The first ten records are the ones on screen, since the oldest are spawned first. The
    // eleventh is added in a second call, when the whole column is already highlighted.
    std::set<QUuid> all(ids.begin(), ids.begin() + 10);
    scene->setHighlightedSoundIDs(all);
    all.insert(ids[10]);
    scene->setHighlightedSoundIDs(all);
    EXPECT_EQ(columnCreatures(0, false).size(), 11u) << "over the budget, for now";
    EXPECT_TRUE(columnCreatures(0, true).empty()) << "no highlighted creature is sent away";
}

// Checks which creature a mouse press picks, then how presses are counted as single or double
// clicks, and last that a highlighted creature also bursts.
TEST_F(CreaturesSceneTest, ClicksGoToTheNearestCreatureWithinItsHitRadius)
{
    const std::vector<QUuid> ids = makeIDs(3);
    scene->setCreatures(pairsOf(ids), 0);
    present(QSize(400, 300));
    scene->showStartCreature(stillDNA());
    std::vector<QUuid> clicked;
    std::vector<QUuid> doubled;
    scene->onCreatureClicked = [&](const QUuid& id) { clicked.push_back(id); };
    scene->onCreatureDoubleClicked = [&](const QUuid& id) { doubled.push_back(id); };

    Creature& a = *scene->shownCreature(ids[0]);
    Creature& b = *scene->shownCreature(ids[1]);
    Creature& leaver = *scene->shownCreature(ids[2]);
    // The hit radius grows with the creature's size and has 8 pt to spare. Both rim cases below
    // are worked out from it.
    const double radius = a.dna.size * 40 + 8;
    // Scene y up: view y = 300 - scene y.
    a.setPosition(QPointF(100, 100));
    // At 30 pt apart the two can both be in reach of one press, so the choice between them is
    // tested: x = 110 is 10 from a and 20 from b, while x = 115 is 15 from each and goes to the
    // one earlier in the list.
    b.setPosition(QPointF(130, 100));
    leaver.setPosition(QPointF(300, 100));
    leaver.beginLeaving(scene->size());
    for (const std::shared_ptr<Creature>& creature : scene->creatures()) {
        if (!creature->column)
            creature->setPosition(QPointF(300, 200)); // the start creature
    }

    struct Case {
        const char* name;
        QPoint at;
        std::vector<QUuid> clicks;
    };
    // Scene height 100 is view height 200 in this 300-high view. A press at view y 100 over a is
    // at scene y 200, 100 pt above it, and must miss. The rim cases round to whole pixels: one
    // past the rounded edge is inside the radius, one before it is outside by at least 1 pt.
    const Case cases[] = {
        { "nearer a", QPoint(110, 200), { ids[0] } },
        { "nearer b", QPoint(120, 200), { ids[1] } },
        { "equal: the earlier", QPoint(115, 200), { ids[0] } },
        { "at the rim", QPoint(static_cast<int>(std::floor(100 - radius)) + 1, 200), { ids[0] } },
        { "past the rim", QPoint(static_cast<int>(std::floor(100 - radius)) - 1, 200), {} },
        { "above a, flipped", QPoint(100, 100), {} },
        { "a leaver", QPoint(300, 200), {} },
        { "the start creature", QPoint(300, 100), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicked.clear();
        now += 10; // no run of clicks
        QTest::mousePress(&view, Qt::LeftButton, {}, c.at);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(clicked, c.clicks);
    }
    EXPECT_TRUE(doubled.empty());

    // Runs of clicks, counted on the view's clock.
    const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    const QPoint onA(100, 200);
    const auto press = [&](double later, QPoint at) {
        now += later;
        QTest::mousePress(&view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, at);
    };
    clicked.clear();
    // The first press follows a long pause and is a click; each of the next two comes half an
    // interval after the last and is a double click. That leaves one click and two doubles.
    press(10, onA);
    press(interval / 2, onA);
    press(interval / 2, onA);
    EXPECT_EQ(clicked, std::vector<QUuid> { ids[0] }) << "a click, then doubles";
    EXPECT_EQ(doubled, (std::vector<QUuid> { ids[0], ids[0] })) << "double, and triple as double";
    press(interval * 1.5, onA);
    // In time but 40 px away, so it starts a new run. It lands at x = 140, which is 10 pt from b.
    press(interval / 2, onA + QPoint(40, 0));
    EXPECT_EQ(clicked.size(), 3u) << "too late, then too far: single clicks";
    EXPECT_EQ(doubled.size(), 2u);

    // A highlighted creature bursts on a click and still reports it.
    scene->setHighlightedSoundIDs({ ids[0] });
    // Highlighting has just started a burst; it is removed so that the one found after the press
    // comes from the press.
    a.removeAction(Creature::burstKey);
    press(10, onA);
    EXPECT_TRUE(a.hasAction(Creature::burstKey));
    EXPECT_EQ(clicked.size(), 4u);
}

// The area a creature may swim in is its column's span, widened on both sides by a share of its
// width, then narrowed on both sides by the creature's reach.
TEST_F(CreaturesSceneTest, HabitatIsTheColumnWidenedAndInsetByReach)
{
    present();
    auto creature = std::make_shared<Creature>(stillDNA(), 0, QUuid::createUuid(), 0);
    creature->reach = 40;
    scene->setColumnSpans({ { 0, { 0, 220 } } });
    // A span of 0 to 220 widened by a tenth is -22 to 242; a reach of 40 on each side leaves 18 to
    // 202, a width of 184.
    EXPECT_EQ(scene->habitatRect(*creature), QRectF(18, 0, 184, 800));
    creature->column = 3; // no span: 663…883
    EXPECT_EQ(scene->habitatRect(*creature), QRectF(663 - 22 + 40, 0, 220 + 44 - 80, 800));

    preferences.store().setValue("creatureHabitatBoundary", 0.0);
    creature->column = 0;
    creature->reach = 150;
    // With no widening, a reach of 150 gives 150 to 70, which is inside out. The result is an area
    // of width 0 at the middle of the column, 110, and not a negative width.
    EXPECT_EQ(scene->habitatRect(*creature), QRectF(110, 0, 0, 800)) << "too wide for its column";
    creature->reach = 10;
    scene->setColumnSpans({ { 0, { -30, 100 } } });
    // The span of -30 to 100 less a reach of 10 is -20 to 90; the left side is then cut at 0,
    // leaving a width of 90.
    EXPECT_EQ(scene->habitatRect(*creature), QRectF(0, 0, 90, 800)) << "not left of the scene";
    creature->column.reset();
    EXPECT_EQ(scene->habitatRect(*creature), QRectF(0, 0, 1000, 800));
}

// Checks the way out each leaver picks, then the exact frame on which it is dropped.
TEST_F(CreaturesSceneTest, LeaversHeadForTheNearestEdgeAndGoOnlyBeyond80Points)
{
    scene->setCreatures(pairsOf(makeIDs(4), 2), 0);
    present(QSize(400, 400));
    // Headings are angles with y upwards: 0 is right, pi is left, -pi / 2 is down. At the centre
    // all four edges are 200 away and left wins the tie; at a height of 150 the bottom is nearest.
    const struct {
        QPointF at;
        double exitHeading;
    } cases[] = {
        { { 200, 200 }, pi }, // the centre: left comes first
        { { 390, 200 }, 0 },
        { { 200, 150 }, -pi / 2 }, // nearer the bottom than the sides
        { { 200, 390 }, pi / 2 },
    };
    for (size_t i = 0; i < 4; ++i)
        scene->creatures()[i]->setPosition(cases[i].at);
    // Clears the records at once but leaves the creatures to swim out, so they can still be read
    // by index below.
    scene->dismissAll();
    EXPECT_TRUE(scene->records().empty());
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(scene->creatures()[i]->isLeaving);
        EXPECT_EQ(scene->creatures()[i]->exitHeading, cases[i].exitHeading);
    }

    const std::shared_ptr<Creature> first = scene->creatures()[0];
    // Placed and turned by hand so that the limit falls between two steps: 2 pt a step takes it
    // from -77.5 to -79.5, still kept, and then to -81.5, where it is removed.
    first->setPosition(QPointF(-77.5, 200));
    first->heading = pi;
    scene->step();
    ASSERT_GE(first->position().x(), -80) << "moves 2 pt a step";
    EXPECT_NE(first->parent(), nullptr);
    scene->step();
    EXPECT_LT(first->position().x(), -80);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(scene->creatures().size(), 3u);
}

// A column's first span is only noted; a later change moves its staying
// creatures and its flakes by the difference, eased over 0.35 s.
TEST_F(CreaturesSceneTest, CreaturesFollowTheirColumn)
{
    const std::vector<QUuid> ids = makeIDs(3);
    scene->setColumnSpans({ { 0, { 0, 220 } }, { 1, { 300, 520 } } });
    scene->setCreatures(pairsOf({ ids[0], ids[1] }), 0);
    scene->setCreatures(pairsOf({ ids[2] }), 1);
    present();
    Creature& staying = *scene->shownCreature(ids[0]);
    Creature& leaving = *scene->shownCreature(ids[1]);
    Creature& other = *scene->shownCreature(ids[2]);
    // Sent away before the span moves: a leaver is on its way out and must not be pulled along
    // with its column.
    leaving.beginLeaving(scene->size());
    const std::shared_ptr<SnowFlake> flake = scene->flakes().at(ids[0]);
    EXPECT_FALSE(staying.hasActions()) << "the first span moves nothing";

    const QPointF stayingAt = staying.position();
    const QPointF otherAt = other.position();
    // Only column 0 moves, by 30; column 1 is given its old span again, so its creature must get
    // no move.
    scene->setColumnSpans({ { 0, { 30, 250 } }, { 1, { 300, 520 } } });
    scene->step();
    EXPECT_TRUE(staying.hasActions());
    EXPECT_FALSE(leaving.hasActions());
    EXPECT_FALSE(other.hasActions());
    EXPECT_TRUE(flake->hasActions());
    EXPECT_LT(staying.position().x() - stayingAt.x(), 15) << "eased: slow at first";
    // The move's first step is at elapsed 0, so 21 more steps bring it to 0.35 s, its full length.
    stepFor(21.0 / 60);
    EXPECT_NEAR(staying.position().x() - stayingAt.x(), 30, 1e-9) << "entering straight down: only the move";
    EXPECT_FALSE(staying.hasActions());
    EXPECT_EQ(other.position().x(), otherAt.x());
    // The scene remembers the start it has followed up to, so the next change is measured from 30.
    EXPECT_EQ(scene->followedColumnStarts().at(0), 30);
}

// Follows flakes through their whole life: one for each staying creature, lost when it leaves or
// its sound is removed, made anew when the sound comes back, and all switched off and on by a
// preference.
TEST_F(CreaturesSceneTest, FlakesFollowTheirCreatures)
{
    scene = std::make_shared<CreaturesScene>(testTextures());
    // Read before any records are given, as each record uses up one index. From a start of 17,
    // say, the records get 17, 2, 3, 0 and so on, and after nine the next index is 26 % 4 = 2.
    const int firstIndex = scene->snowIndex();
    const std::vector<QUuid> ids = makeIDs(9);
    scene->setColumnSpans({ { 0, { 0, 220 } } });
    scene->setCreatures(pairsOf(ids), 0);
    EXPECT_EQ(scene->snowIndex(), (firstIndex + 9) % 4);
    present();
    ASSERT_EQ(scene->flakes().size(), 9u);
    // Opacity falls by 0.03 for each place down the column and stops at 0.2: the eighth would be
    // 0.19 and is held.
    const double opacities[] = { 0.4, 0.37, 0.34, 0.31, 0.28, 0.25, 0.22, 0.2, 0.2 };
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const CreaturesScene::CreatureRecord& record = *scene->record(ids[i]);
        // The scene's random start (0…19) first, then round the four textures.
        EXPECT_EQ(record.snowIndex, i == 0 ? firstIndex : (firstIndex + static_cast<int>(i)) % 4);
        const SnowFlake& flake = *scene->flakes().at(ids[i]);
        EXPECT_NEAR(flake.baseOpacity, opacities[i], 1e-12);
        EXPECT_EQ(flake.texture().width(), 10 + 2 * ((firstIndex + static_cast<int>(i)) % 4)) << "textures in turn";
        // Half of the 0.001 between two creatures, so a flake lies just behind its own creature
        // and in front of the next one.
        EXPECT_DOUBLE_EQ(flake.zPosition(), record.restingZ - 0.0005);
        const double textureWidth = flake.texture().width() / 2.0; // in points
        // A flake is drawn at a tenth to a quarter of its texture's size: a texture of 10 pixels
        // is 5 pt wide and gives flakes of 0.5 to 1.25 pt.
        EXPECT_GE(flake.size().width(), textureWidth * 0.1 - 1e-12);
        EXPECT_LE(flake.size().width(), textureWidth * 0.25 + 1e-12);
    }
    EXPECT_EQ(scene->snowRoamRect(0), QRectF(-20, -20, 306, 840));

    // A leaving creature loses its flake at once.
    const std::shared_ptr<SnowFlake> leaversFlake = scene->flakes().at(ids[0]);
    scene->shownCreature(ids[0])->beginLeaving(scene->size());
    scene->step();
    EXPECT_FALSE(scene->flakes().contains(ids[0]));
    EXPECT_TRUE(leaversFlake->isFading);

    // A removed sound's flake goes too, and the sound given back gets a new
    // flake that follows its new creature.
    const std::shared_ptr<SnowFlake> removedFlake = scene->flakes().at(ids[1]);
    scene->removeCreatures({ ids[1] });
    scene->step();
    EXPECT_FALSE(scene->flakes().contains(ids[1]));
    EXPECT_TRUE(removedFlake->isFading);
    scene->setCreatures(pairsOf({ ids[1] }), 0);
    scene->step();
    ASSERT_TRUE(scene->flakes().contains(ids[1]));
    const std::shared_ptr<SnowFlake> returnedFlake = scene->flakes().at(ids[1]);
    EXPECT_NE(returnedFlake, removedFlake);
    // One more step shows that the new flake is kept, and not dropped again because its sound was
    // once removed.
    scene->step();
    EXPECT_TRUE(scene->flakes().contains(ids[1]));
    scene->shownCreature(ids[1])->beginLeaving(scene->size());
    scene->step();
    EXPECT_FALSE(scene->flakes().contains(ids[1]));
    EXPECT_TRUE(returnedFlake->isFading);

    // Snow off: every flake fades out within 1 s.
    std::vector<std::shared_ptr<SnowFlake>> old;
    for (const auto& [id, flake] : scene->flakes())
        old.push_back(flake);
    preferences.store().setValue("marineSnowVisible", false);
    scene->step();
    EXPECT_TRUE(scene->flakes().empty());
    // The flakes leave flakes() at once but stay in the scene while they fade; a second later they
    // have no parent.
    stepFor(1);
    for (const std::shared_ptr<SnowFlake>& flake : old)
        EXPECT_EQ(flake->parent(), nullptr);

    // Snow on: a new flake above the top edge for every staying creature.
    preferences.store().setValue("marineSnowVisible", true);
    scene->step();
    // Of the nine records, ids[0] and ids[1] have leaving creatures, so seven flakes are made.
    // They start at least 10 pt above the 800-high scene, and none of the old ones is used again.
    ASSERT_EQ(scene->flakes().size(), 7u) << "two creatures are leaving";
    for (const auto& [id, flake] : scene->flakes()) {
        EXPECT_GE(flake->position().y(), 810 - 1e-9);
        EXPECT_TRUE(std::find(old.begin(), old.end(), flake) == old.end());
    }
}

// Without textures the index still has to be reduced by something; a count of 1 in place of 0
// keeps the remainder defined and always 0. Creatures appear as usual, with no flakes.
TEST_F(CreaturesSceneTest, NoTexturesNoFlakes)
{
    scene = std::make_shared<CreaturesScene>(std::vector<QImage> {});
    scene->setCreatures(pairsOf(makeIDs(3)), 0);
    EXPECT_EQ(scene->snowIndex(), 0) << "modulo 1";
    present();
    stepFor(0.5);
    EXPECT_EQ(scene->creatures().size(), 3u);
    EXPECT_TRUE(scene->flakes().empty());
}

// The rays fill the scene from its centre, and their target brightness rises with the number of
// columns that have records. Each target is read after half a second of frames.
TEST_F(CreaturesSceneTest, GodRaysFollowTheColumnCountAndTheSize)
{
    present(QSize(1000, 500));
    EXPECT_EQ(scene->godRays().aspect(), 2.0f);
    EXPECT_EQ(scene->godRays().size(), QSizeF(1000, 500));
    EXPECT_EQ(scene->godRays().position(), QPointF(500, 250));
    EXPECT_EQ(scene->godRays().targetBase(), 0);
    for (int column = 0; column < 3; ++column)
        scene->setCreatures(pairsOf(makeIDs(1)), column);
    stepFor(0.5);
    EXPECT_DOUBLE_EQ(scene->godRays().targetBase(), 0.02);
    for (int column = 3; column < 7; ++column)
        scene->setCreatures(pairsOf(makeIDs(1)), column);
    stepFor(0.5);
    EXPECT_DOUBLE_EQ(scene->godRays().targetBase(), 0.04);
    scene->dismissAll();
    stepFor(0.5);
    EXPECT_EQ(scene->godRays().targetBase(), 0);
    // A height of 0 would make width over height undefined, so the aspect falls back to 1.
    scene->setSize(QSizeF(1000, 0));
    EXPECT_EQ(scene->godRays().aspect(), 1.0f);
}

// Turning the depth effects off and on restarts every creature's look fade
// from what it shows; a new habitat boundary holds from the next frame.
TEST_F(CreaturesSceneTest, FollowsItsPreferences)
{
    scene->setCreatures(pairsOf(makeIDs(4)), 0);
    present();
    stepFor(1);
    for (const std::shared_ptr<Creature>& creature : scene->creatures())
        ASSERT_EQ(creature->fadeProgress, 1);
    const Creature& newest = *scene->creatures().back();
    // A copy, since the creature's own value changes as the new fade runs. The newest is used
    // because its resting look is furthest from plain, so a fade is easy to see.
    const Creature::Look shown = newest.shownLook;
    EXPECT_EQ(shown, CreaturesScene::restingLooks(4).back());

    // The change is noticed with no step in between. All the creatures start again at progress 0,
    // even the oldest, whose look is plain with or without the effects.
    preferences.store().setValue("creatureDepthEffects", false);
    EXPECT_FALSE(scene->showsDepthEffects());
    for (const std::shared_ptr<Creature>& creature : scene->creatures())
        EXPECT_EQ(creature->fadeProgress, 0);
    // The fade begins from the look on screen, so there is no jump; half a second later the look
    // is plain.
    EXPECT_EQ(newest.fadeStart, shown);
    stepFor(0.5);
    EXPECT_NEAR(newest.shownLook.opacity, 1, 1e-12);
    EXPECT_NEAR(newest.shownLook.darkening, 0, 1e-12);

    preferences.store().setValue("creatureHabitatBoundary", 0.5);
    EXPECT_EQ(scene->horizontalMargin(), 0.5);
}

// The start creature belongs to no column. A second request while it is there does nothing, and
// the first column's records send it away.
TEST_F(CreaturesSceneTest, TheStartCreatureSwimsAloneUntilTheFirstColumn)
{
    present();
    scene->showStartCreature(stillDNA());
    scene->showStartCreature(stillDNA());
    ASSERT_EQ(scene->creatures().size(), 1u) << "once at a time";
    const std::shared_ptr<Creature> start = scene->creatures().front();
    EXPECT_FALSE(start->column);
    EXPECT_EQ(start->zPosition(), 0);
    EXPECT_GE(start->position().x(), 300);
    EXPECT_LE(start->position().x(), 700);

    CreatureDNA other = stillDNA();
    other.size *= 1.5;
    scene->redrawStartCreature(other);
    // The same object takes the new description, so a redraw neither moves it nor adds another.
    EXPECT_EQ(start->dna.size, other.size);
    EXPECT_EQ(scene->creatures().size(), 1u);

    scene->setCreatures(pairsOf(makeIDs(2)), 0);
    EXPECT_TRUE(start->isLeaving);
    EXPECT_EQ(columnCount(), 2) << "the start creature does not count";
    scene->redrawStartCreature(other);
    // Two column creatures, the leaving start creature and the new one make 4.
    EXPECT_EQ(scene->creatures().size(), 4u) << "no start creature staying: a new one";
}

// Dismissing clears the records and the creatures' highlight, but not the numbering or the set of
// highlighted sounds.
TEST_F(CreaturesSceneTest, DismissAllKeepsArrivalNumbersAndTheHighlight)
{
    const std::vector<QUuid> ids = makeIDs(3);
    scene->setCreatures(pairsOf(ids), 0);
    present();
    scene->setHighlightedSoundIDs({ ids[1] });
    scene->dismissAll();
    for (const std::shared_ptr<Creature>& creature : scene->creatures()) {
        EXPECT_TRUE(creature->isLeaving);
        EXPECT_FALSE(creature->isHighlighted);
        EXPECT_EQ(creature->zPosition(), creature->restingZPosition);
    }
    EXPECT_EQ(scene->highlightedSoundIDs(), std::set<QUuid> { ids[1] });
    const std::vector<QUuid> next = makeIDs(1);
    scene->setCreatures(pairsOf(next), 0);
    // The three dismissed records had 0, 1 and 2. Starting again from 0 would rank new arrivals
    // among the old ones still swimming out.
    EXPECT_EQ(scene->record(next[0])->sequence, 3);

    // Setting a column again replaces its records and keeps the others.
    scene->setCreatures(pairsOf({ next[0] }), 0);
    scene->setCreatures(pairsOf(makeIDs(1)), 0);
    scene->setCreatures(pairsOf({ next[0] }), 0);
    // A record gets a new number each time it is given, even for a known sound: the three calls
    // above hand out 4, 5 and 6. The sound set in between keeps its record, so two remain.
    EXPECT_EQ(scene->record(next[0])->sequence, 6);
    EXPECT_EQ(scene->records().size(), 2u);
}

} // namespace
