#include "creatures/Scene.h"
#include "creatures/SceneAction.h"
#include "creatures/SceneNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace {

class SceneActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene->setSize(QSizeF(400, 300));
        scene->addChild(node);
    }

    void steps(int count)
    {
        for (int i = 0; i < count; ++i)
            scene->step();
    }

    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::shared_ptr<SceneNode> node = std::make_shared<SceneNode>();
};

// Every kind that changes a property over time, under every timing: an action
// of 1 s run before step 0 shows its start at step 0, a quarter of its change
// (after timing) at step 15, and its end at step 60, and is gone from then on.
TEST_F(SceneActionTest, IntervalActionsStartPassAQuarterAndEndOnTheirStep)
{
    struct Kind {
        const char* name;
        std::function<SceneAction::Pointer()> make;
        std::function<double(const SceneNode&)> read;
        double start;
        double change;
    };
    const Kind kinds[] = {
        { "fade", [] { return SceneAction::fadeAlpha(0.2, 1); }, [](const SceneNode& n) { return n.alpha(); }, 1, -0.8 },
        { "moveBy", [] { return SceneAction::moveBy(QPointF(80, -40), 1); },
            [](const SceneNode& n) { return n.position().x(); }, 0, 80 },
        { "moveBy y", [] { return SceneAction::moveBy(QPointF(80, -40), 1); },
            [](const SceneNode& n) { return n.position().y(); }, 0, -40 },
        { "rotateBy", [] { return SceneAction::rotateBy(std::numbers::pi, 1); },
            [](const SceneNode& n) { return n.zRotation(); }, 0, std::numbers::pi },
        { "scaleTo x", [] { return SceneAction::scaleTo(3, 1); }, [](const SceneNode& n) { return n.xScale(); }, 1, 2 },
        { "scaleTo y", [] { return SceneAction::scaleTo(3, 1); }, [](const SceneNode& n) { return n.yScale(); }, 1, 2 },
        { "custom", [] { return SceneAction::custom(1, [](SceneNode& n, double elapsed) { n.setZPosition(elapsed); }); },
            [](const SceneNode& n) { return n.zPosition(); }, 0, 1 },
    };
    struct Timing {
        ActionTiming timing;
        double quarter; // share of the change at a quarter of the time
    };
    const Timing timings[] = { { ActionTiming::linear, 0.25 }, { ActionTiming::easeIn, 0.0625 },
        { ActionTiming::easeInOut, 0.15625 } };

    for (const Kind& kind : kinds) {
        for (const Timing& timing : timings) {
            SCOPED_TRACE(testing::Message() << kind.name << ", timing " << static_cast<int>(timing.timing));
            scene = std::make_shared<Scene>();
            node = std::make_shared<SceneNode>();
            scene->addChild(node);
            node->run(kind.make()->withTiming(timing.timing));

            steps(1);
            EXPECT_NEAR(kind.read(*node), kind.start, 1e-9);
            steps(15);
            EXPECT_NEAR(kind.read(*node), kind.start + kind.change * timing.quarter, 1e-9);
            steps(44);
            EXPECT_TRUE(node->hasActions()) << "one step before its end";
            steps(1);
            EXPECT_NEAR(kind.read(*node), kind.start + kind.change, 1e-9);
            EXPECT_FALSE(node->hasActions());
        }
    }
}

// Time is counted in steps: sums of 1/60 s never push an action one step late.
TEST_F(SceneActionTest, WaitsEndOnTheStepTheirDurationNames)
{
    struct Case {
        const char* name;
        SceneAction::Pointer action;
        int steps;
    };
    std::vector<SceneAction::Pointer> tenths(10, SceneAction::wait(0.1));
    const Case cases[] = {
        { "0.1 s", SceneAction::wait(0.1), 6 },
        { "one step", SceneAction::wait(1.0 / 60), 1 },
        { "0.3 s", SceneAction::wait(0.3), 18 },
        { "ten waits of 0.1 s", SceneAction::sequence(tenths), 60 },
        { "three repeats of 0.7 s", SceneAction::repeat(SceneAction::wait(0.7), 3), 126 },
        { "a group ends with its longest part",
            SceneAction::group({ SceneAction::wait(0.05), SceneAction::wait(0.2), SceneAction::wait(0.1) }), 12 },
        { "nothing", SceneAction::wait(0), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ended = false;
        int endedAt = -1;
        node->run(SceneAction::sequence(
            { c.action, SceneAction::block([&](SceneNode&) { ended = true; endedAt = static_cast<int>(scene->stepCount()); }) }));
        const int64_t first = scene->stepCount();
        while (!ended && scene->stepCount() < first + 500)
            steps(1);
        EXPECT_EQ(endedAt - first, c.steps);
    }
}

TEST_F(SceneActionTest, BlocksBetweenWaitsFireEvenlySpacedSteps)
{
    std::vector<int64_t> fired;
    const auto mark = SceneAction::block([&](SceneNode&) { fired.push_back(scene->stepCount()); });
    node->run(SceneAction::repeat(SceneAction::sequence({ mark, SceneAction::wait(0.1) }), 6));
    steps(3);
    const int64_t firstStep = scene->stepCount() - 3;
    steps(60);
    ASSERT_EQ(fired.size(), 6u);
    for (size_t i = 0; i < fired.size(); ++i)
        EXPECT_EQ(fired[i] - firstStep, static_cast<int64_t>(6 * i));
    EXPECT_FALSE(node->hasActions());
}

TEST_F(SceneActionTest, RepeatForeverRunsUntilRemoved)
{
    int fired = 0;
    node->run(SceneAction::repeatForever(
                  SceneAction::sequence({ SceneAction::block([&](SceneNode&) { ++fired; }), SceneAction::wait(0.5) })),
        QStringLiteral("tick"));
    // Instant bodies repeated for ever run once per step, not without end.
    int instant = 0;
    node->run(SceneAction::repeatForever(SceneAction::block([&](SceneNode&) { ++instant; })));
    steps(120);
    EXPECT_EQ(fired, 4);
    EXPECT_EQ(instant, 120);
    EXPECT_EQ(SceneAction::repeatForever(SceneAction::wait(1))->duration(), SceneAction::endless);
    node->removeAction(QStringLiteral("tick"));
    steps(60);
    EXPECT_EQ(fired, 4);
    EXPECT_EQ(instant, 180);
}

// A keyed action replaces the one running under the same key, which stops
// where it is; actions under other keys, or none, go on.
TEST_F(SceneActionTest, KeyedActionReplacesTheRunningOne)
{
    const QString key = QStringLiteral("bubbleBurst");
    node->run(SceneAction::moveBy(QPointF(60, 0), 1), key);
    node->run(SceneAction::rotateBy(1, 1));
    node->run(SceneAction::fadeAlpha(0, 1), QStringLiteral("other"));
    steps(31); // half way
    ASSERT_NEAR(node->position().x(), 30, 1e-9);
    node->run(SceneAction::moveBy(QPointF(0, 60), 0.5), key);
    EXPECT_TRUE(node->hasAction(key));
    steps(60);
    EXPECT_NEAR(node->position().x(), 30, 1e-9) << "the replaced move stopped where it was";
    EXPECT_NEAR(node->position().y(), 60, 1e-9);
    EXPECT_NEAR(node->zRotation(), 1, 1e-9);
    EXPECT_NEAR(node->alpha(), 0, 1e-9);
    EXPECT_FALSE(node->hasAction(key));
}

// Moves add their change step by step: several at once, and direct changes of
// the position in between (a creature swimming), all add up.
TEST_F(SceneActionTest, OverlappingMovesAndDirectChangesSum)
{
    node->setPosition(QPointF(10, 10));
    node->run(SceneAction::moveBy(QPointF(100, 0), 1)->withTiming(ActionTiming::easeInOut));
    node->run(SceneAction::sequence({ SceneAction::wait(0.25), SceneAction::moveBy(QPointF(0, 50), 0.5) }));
    node->run(SceneAction::moveBy(QPointF(-20, 20), 0.5)->withTiming(ActionTiming::easeIn));
    for (int i = 0; i < 90; ++i) {
        node->setPosition(node->position() + QPointF(0.5, -0.25));
        steps(1);
    }
    EXPECT_NEAR(node->position().x(), 10 + 100 - 20 + 45, 1e-9);
    EXPECT_NEAR(node->position().y(), 10 + 50 + 20 - 22.5, 1e-9);
    EXPECT_FALSE(node->hasActions());
}

TEST_F(SceneActionTest, RemoveInsideAGroupStopsEverythingOnTheNode)
{
    bool blockRan = false;
    std::weak_ptr<SceneNode> watched = node;
    node->run(SceneAction::group({
        SceneAction::fadeAlpha(0, 1),
        SceneAction::sequence({ SceneAction::wait(0.1), SceneAction::removeFromParent(),
            SceneAction::block([&](SceneNode&) { blockRan = true; }) }),
    }));
    steps(6);
    EXPECT_EQ(node->scene(), scene.get());
    steps(1);
    EXPECT_EQ(node->scene(), nullptr);
    EXPECT_TRUE(scene->children().empty());
    const double alphaWhenRemoved = node->alpha();
    EXPECT_NEAR(alphaWhenRemoved, 0.9, 1e-9);
    steps(30);
    EXPECT_FALSE(blockRan) << "the block after the removal never runs";
    EXPECT_EQ(node->alpha(), alphaWhenRemoved) << "a removed node is not stepped";
    // The actions hold no reference to their node: once the last owner lets
    // go, it is gone with its pending actions.
    node.reset();
    EXPECT_TRUE(watched.expired());
}

// Every node of a subtree knows its scene as the subtree comes and goes:
// added to a detached group first, moved to another scene, cut off above it,
// and left behind when its parent goes away.
TEST_F(SceneActionTest, ASubtreeFollowsItsRootIntoAndOutOfScenes)
{
    const auto group = std::make_shared<SceneNode>();
    const auto middle = std::make_shared<SceneNode>();
    const auto leaf = std::make_shared<SceneNode>();
    middle->addChild(leaf);
    group->addChild(middle);
    const auto check = [&](const Scene* expected, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(group->scene(), expected);
        EXPECT_EQ(middle->scene(), expected);
        EXPECT_EQ(leaf->scene(), expected);
    };
    check(nullptr, "built apart");
    node->addChild(group);
    check(scene.get(), "added below a node of the scene");
    const auto other = std::make_shared<Scene>();
    other->addChild(group);
    check(other.get(), "moved to another scene");
    other->removeAllChildren();
    check(nullptr, "all children of the scene removed");
    scene->addChild(group);
    group->removeFromParent();
    check(nullptr, "removed from the scene");
    EXPECT_EQ(middle->parent(), group.get());

    scene->addChild(group);
    middle->removeFromParent();
    EXPECT_EQ(group->scene(), scene.get());
    EXPECT_EQ(middle->scene(), nullptr);
    EXPECT_EQ(leaf->scene(), nullptr) << "below a removed node";
    {
        auto holder = std::make_shared<SceneNode>();
        holder->addChild(middle);
        scene->addChild(holder);
        EXPECT_EQ(leaf->scene(), scene.get());
        holder->removeFromParent();
    }
    EXPECT_EQ(middle->parent(), nullptr) << "its parent is gone";
    EXPECT_EQ(middle->scene(), nullptr);
    EXPECT_EQ(leaf->scene(), nullptr);
    EXPECT_EQ(scene->scene(), scene.get()) << "a scene is its own";
}

// A node taken out of the scene by someone else mid-sequence: its pending
// blocks do nothing, and neither does a block that captured it weakly.
TEST_F(SceneActionTest, NodeRemovedMidSequenceRunsNoPendingBlocks)
{
    const auto sibling = std::make_shared<SceneNode>();
    scene->addChild(sibling);
    int blocksRun = 0;
    std::weak_ptr<SceneNode> weakNode = node;
    node->run(SceneAction::sequence({ SceneAction::wait(0.1), SceneAction::block([&](SceneNode&) { ++blocksRun; }) }));
    sibling->run(SceneAction::sequence({ SceneAction::wait(0.05), SceneAction::block([weakNode](SceneNode&) {
        if (const auto target = weakNode.lock())
            target->removeFromParent();
    }) }));
    steps(20);
    EXPECT_EQ(blocksRun, 0);
    EXPECT_EQ(node->scene(), nullptr);
    EXPECT_TRUE(node->hasActions()) << "its actions wait, unstepped";
}

// An action started while the scene steps begins at the next step, whichever
// node started it: its start values are those of that step.
TEST_F(SceneActionTest, ActionsStartedDuringAStepBeginAtTheNextOne)
{
    const auto later = std::make_shared<SceneNode>();
    const auto earlier = std::make_shared<SceneNode>();
    scene->addChild(earlier);
    scene->addChild(later);
    later->run(SceneAction::wait(10)); // so that it is stepped in the same pass
    std::vector<int64_t> endedAt;
    const auto startWait = [&](SceneNode& target) {
        target.run(SceneAction::sequence(
            { SceneAction::wait(0.1), SceneAction::block([&](SceneNode&) { endedAt.push_back(scene->stepCount()); }) }));
    };
    earlier->run(SceneAction::block([&](SceneNode&) {
        startWait(*later);
        startWait(*earlier);
        startWait(*node);
    }));
    steps(10);
    EXPECT_EQ(endedAt, (std::vector<int64_t> { 7, 7, 7 }));
}

} // namespace

namespace {

// A tree of named nodes: every node whose name is in `withActions` runs a
// block each step that logs its name, and the rest stay idle. Parent before
// children, earlier siblings first.
struct LoggingTree {
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::map<QString, std::shared_ptr<SceneNode>> nodes;
    std::vector<QString> log;

    std::shared_ptr<SceneNode> add(const QString& name, const QString& parent = {})
    {
        auto node = std::make_shared<SceneNode>();
        node->setName(name);
        (parent.isEmpty() ? *scene : *nodes.at(parent)).addChild(node);
        nodes[name] = node;
        return node;
    }
    void logEveryStep(const QString& name)
    {
        nodes.at(name)->run(SceneAction::repeatForever(SceneAction::sequence(
            { SceneAction::block([this](SceneNode& node) { log.push_back(node.name()); }), SceneAction::wait(1 / 60.0) })));
    }
    std::vector<QString> stepLog()
    {
        log.clear();
        scene->step();
        return log;
    }
};

using Names = std::vector<QString>;

} // namespace

// The action pass steps every node with actions in tree order, however many
// idle nodes and idle subtrees lie between them, and follows nodes that
// start or end their actions, come or go, or move to another parent.
TEST(SceneActionPassTest, StepsNodesWithActionsInTreeOrderPastIdleOnes)
{
    struct Case {
        const char* name;
        int idlePerNode; // idle leaves under every node, and idle siblings after it
    };
    for (const Case& c : { Case { "without idle nodes", 0 }, Case { "among idle nodes", 3 } }) {
        SCOPED_TRACE(c.name);
        LoggingTree tree;
        const auto addIdle = [&](const QString& parent) {
            for (int i = 0; i < c.idlePerNode; ++i) {
                tree.add(parent + "-idle" + QString::number(i), parent);
                tree.add(parent + "-idle" + QString::number(i) + "-leaf", parent + "-idle" + QString::number(i));
            }
        };
        for (const char* name : { "a", "b", "c" }) {
            tree.add(name);
            addIdle(name);
        }
        tree.add("a1", "a");
        tree.add("a2", "a");
        tree.add("a2x", "a2");
        tree.add("c1", "c");
        addIdle("a2");
        for (const char* name : { "a", "a2x", "c1", "c" })
            tree.logEveryStep(name);

        tree.scene->step(); // the actions start
        EXPECT_EQ(tree.stepLog(), (Names { "a", "a2x", "c", "c1" }));

        // Starting and ending actions.
        tree.logEveryStep("b");
        tree.nodes.at("a2x")->removeAllActions();
        tree.scene->step();
        EXPECT_EQ(tree.stepLog(), (Names { "a", "b", "c", "c1" }));

        // A subtree with actions moves to another parent, and one leaves.
        tree.nodes.at("c")->addChild(tree.nodes.at("a2"));
        tree.logEveryStep("a2x");
        tree.scene->step();
        EXPECT_EQ(tree.stepLog(), (Names { "a", "b", "c", "c1", "a2x" }));
        tree.nodes.at("c")->removeFromParent();
        EXPECT_EQ(tree.stepLog(), (Names { "a", "b" }));
        tree.scene->addChild(tree.nodes.at("c"));
        EXPECT_EQ(tree.stepLog(), (Names { "a", "b", "c", "c1", "a2x" }));
        tree.nodes.at("a")->removeAllChildren();
        tree.nodes.at("b")->removeAllActions();
        EXPECT_EQ(tree.stepLog(), (Names { "a", "c", "c1", "a2x" }));

        // Actions that end by themselves: the nodes fall idle and stay so.
        tree.scene->removeAllChildren();
        tree.add("once");
        tree.add("child", "once");
        tree.nodes.at("child")->run(SceneAction::block([&tree](SceneNode& node) { tree.log.push_back(node.name()); }));
        EXPECT_EQ(tree.stepLog(), (Names { "child" }));
        EXPECT_FALSE(tree.nodes.at("child")->hasActions());
        EXPECT_EQ(tree.stepLog(), Names {});
        tree.nodes.at("once")->run(SceneAction::block([&tree](SceneNode& node) { tree.log.push_back(node.name()); }));
        EXPECT_EQ(tree.stepLog(), (Names { "once" }));
    }
}

// What actions do to a node does not depend on idle nodes around it: the
// same actions over the same steps give the same state with or without them.
TEST(SceneActionPassTest, IdleNodesChangeNoResult)
{
    const auto run = [](bool withIdle) {
        LoggingTree tree;
        std::vector<std::shared_ptr<SceneNode>> moving;
        for (int i = 0; i < 20; ++i) {
            if (withIdle) {
                tree.add("idle" + QString::number(i));
                tree.add("idle-leaf" + QString::number(i), "idle" + QString::number(i));
            }
            auto node = tree.add("node" + QString::number(i));
            node->run(SceneAction::repeatForever(SceneAction::sequence({ SceneAction::rotateBy(0.3 + 0.01 * i, 0.4),
                SceneAction::moveBy(QPointF(i, -i), 0.25)->withTiming(ActionTiming::easeInOut) })));
            node->run(SceneAction::sequence({ SceneAction::wait(0.05 * i), SceneAction::fadeAlpha(0.2, 0.5) }));
            moving.push_back(node);
        }
        for (int step = 0; step < 200; ++step)
            tree.scene->step();
        std::vector<double> state;
        for (const auto& node : moving) {
            state.insert(state.end(), { node->position().x(), node->position().y(), node->zRotation(), node->alpha() });
        }
        return state;
    };
    EXPECT_EQ(run(true), run(false));
}
