/*
 * Drives a FrameClock from a hand-set time source and checks how many 1/60 s scene steps each tick
 * runs. The tests capture a local `now` by reference, so assigning to it is what makes time pass
 * for the clock. CountingScene records the scene time of each step, which follows the step count
 * and not the source. WanderingScene uses random draws, and its end state is compared between runs
 * of one seed at different tick lengths. The states match only if the runs take the same steps
 * with the same draws in the same order.
 */
#include "creatures/FrameClock.h"
#include "creatures/Scene.h"
#include "creatures/SceneAction.h"
#include "creatures/SceneRandom.h"
#include "creatures/SnowFlake.h"

#include "support/SeededRandomSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Counts its steps and the times update() saw.
class CountingScene : public Scene {
public:
    // Scene times in step order, one entry per step.
    std::vector<double> updates;

protected:
    void update(double t) override { updates.push_back(t); }
};

TEST(FrameClock, TicksRunTheStepsDueAndDropWhatIsOverFour)
{
    struct Tick {
        double at; // seconds on the time source
        int steps; // steps the tick runs
    };
    struct Case {
        const char* name;
        std::vector<Tick> ticks;
    };
    const double step = 1.0 / 60;
    // In the slow case steps fall due at 1/60, 2/60 and 3/60 s, so the tick at 0.033 runs one and
    // the tick at 0.066 runs two (0.0333 and 0.05). In the last case four steps run at 5.5 and the
    // rest are dropped; the next is due after 5.5, so neither going back to 5.2 nor returning to
    // 5.5 runs one.
    const Case cases[] = {
        { "the first tick runs a step at once", { { 100, 1 } } },
        { "one step per 1/60 s, on the dot",
            { { 100, 1 }, { 100 + step, 1 }, { 100 + 2 * step, 1 }, { 100 + 3 * step, 1 } } },
        { "fast ticks run a step only when one fell due",
            { { 0, 1 }, { 0.008, 0 }, { 0.016, 0 }, { 0.017, 1 }, { 0.025, 0 }, { 0.034, 1 } } },
        { "slow ticks run two", { { 0, 1 }, { 0.033, 1 }, { 0.066, 2 }, { 0.099, 2 } } },
        { "a stall runs four and owes nothing",
            { { 0, 1 }, { 1.0, 4 }, { 1.0 + step, 1 }, { 1.0 + 2 * step, 1 } } },
        { "a time source that steps back runs nothing", { { 5, 1 }, { 5.5, 4 }, { 5.2, 0 }, { 5.5, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double now = 0;
        FrameClock clock([&now] { return now; });
        CountingScene scene;
        int total = 0;
        for (const Tick& tick : c.ticks) {
            now = tick.at;
            const int ran = clock.tick(scene);
            EXPECT_EQ(ran, tick.steps) << "tick at " << tick.at;
            total += ran;
        }
        ASSERT_EQ(scene.updates.size(), static_cast<size_t>(total));
        // A stall leaves no gap in scene time: the tick at 1.0 updates at 1/60 to 4/60, and the
        // next at 5/60.
        for (size_t i = 0; i < scene.updates.size(); ++i)
            EXPECT_DOUBLE_EQ(scene.updates[i], static_cast<double>(i) / 60) << "scene time counts steps";
    }
}

TEST(FrameClock, RestartBeginsAfreshWithoutCatchingUp)
{
    double now = 0;
    FrameClock clock([&now] { return now; });
    CountingScene scene;
    clock.tick(scene);
    now = 0.010;
    EXPECT_NEAR(clock.secondsUntilNextStep(), 1.0 / 60 - 0.010, 1e-9);
    // Without the restart a tick here would find many steps overdue and run four.
    now = 0.5;
    clock.restart();
    EXPECT_EQ(clock.secondsUntilNextStep(), 0);
    EXPECT_EQ(clock.tick(scene), 1);
    now = 0.5 + 1.0 / 60;
    EXPECT_EQ(clock.tick(scene), 1);
    // One step before the restart and two after it: restarting the clock leaves the scene's own
    // count alone.
    EXPECT_EQ(scene.stepCount(), 3);
}

// A scene with randomness in its update and in its actions: flakes that
// wander and nodes whose blocks draw.
class WanderingScene : public Scene {
public:
    WanderingScene()
    {
        for (int i = 0; i < 8; ++i) {
            auto flake = std::make_shared<SnowFlake>(
                QUuid(), 0, 0.5, -std::numbers::pi / 2 + 0.1 * i, 0.4 + 0.1 * i, QImage(), Qt::white, QSizeF(8, 8));
            flake->setPosition(QPointF(20 + 40 * i, 310));
            addChild(flake);
            flakes.push_back(flake);
        }
        for (int i = 0; i < 4; ++i) {
            auto swimmer = std::make_shared<SceneNode>();
            swimmer->setPosition(QPointF(100 + 30 * i, 150));
            // The turn and the wait take 0.35 s for the first swimmer and 0.65 s for the last,
            // longer than the 0.3 s dart, so a dart ends before the next begins. The differing
            // periods mix the swimmers' draws, so a changed step order would change who gets which
            // number.
            swimmer->run(SceneAction::repeatForever(SceneAction::sequence({
                SceneAction::block([](SceneNode& node) {
                    node.run(SceneAction::moveBy(QPointF(uniformClosed(-20, 20), uniformClosed(-20, 20)), 0.3)
                                 ->withTiming(ActionTiming::easeInOut),
                        QStringLiteral("dart"));
                }),
                SceneAction::rotateBy(0.2, 0.25),
                SceneAction::wait(0.1 * (i + 1)),
            })));
            addChild(swimmer);
            swimmers.push_back(swimmer);
        }
    }

    std::vector<std::shared_ptr<SnowFlake>> flakes;
    std::vector<std::shared_ptr<SceneNode>> swimmers;

protected:
    void update(double t) override
    {
        for (const auto& flake : flakes)
            flake->step(QRectF(0, 0, 400, 300), 300, t);
    }
};

// Everything that moves, as plain numbers, for comparing two runs.
std::vector<double> stateOf(const WanderingScene& scene)
{
    // The step count goes first, where the test reads it with front().
    std::vector<double> state { static_cast<double>(scene.stepCount()) };
    for (const auto& flake : scene.flakes) {
        state.insert(state.end(), { flake->position().x(), flake->position().y(), flake->heading,
                                      flake->targetHeading, flake->nextTurn, flake->zRotation() });
    }
    for (const auto& swimmer : scene.swimmers)
        state.insert(state.end(), { swimmer->position().x(), swimmer->position().y(), swimmer->zRotation() });
    return state;
}

TEST(FrameClock, SeededSceneEndsTheSameOnFastAndSlowTicks)
{
    const auto run = [](double tickSeconds, uint64_t seed) {
        // The source is declared before the scope that installs it, so it outlives the
        // installation, and both come before the scene, so that building it already happens under
        // the seed.
        SeededRandomSource seeded(seed);
        const ScopedRandomSource installed(seeded);
        double now = 40;
        FrameClock clock([&now] { return now; });
        WanderingScene scene;
        const double end = now + 2;
        for (;;) {
            const int ran = clock.tick(scene);
            EXPECT_LE(ran, FrameClock::maxStepsPerTick);
            if (now >= end)
                break;
            // Clamping makes each run end on the same instant: 60 ticks of 0.033 s reach 41.98,
            // and the 61st lands on 42. The loop tests for the end after ticking, so that last
            // tick still runs.
            now = std::min(end, now + tickSeconds);
        }
        return stateOf(scene);
    };
    const std::vector<double> fast = run(0.008, 0x5EED);
    EXPECT_EQ(fast.front(), 121) << "2 s of steps, and the one at the start";
    // Compared exactly, without tolerance, because the same steps do the same arithmetic. These
    // ticks are short enough to need two steps at most, so none are dropped; ticks longer than
    // four steps would lose some and end elsewhere.
    EXPECT_EQ(run(0.033, 0x5EED), fast);
    EXPECT_EQ(run(0.020, 0x5EED), fast);
    EXPECT_NE(run(0.008, 0xD1FF), fast) << "the draws matter to the end state";
}

} // namespace
