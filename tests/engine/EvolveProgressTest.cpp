/*
 * Follows one progress object from idle through start, advance and cancel to finish, with signal
 * spies counting what it announces. Each start() swaps in a new run ID and cancel token, so work
 * from an earlier run can be told apart from the current one. A successful finish() leaves the bar
 * active until a delayed reset arrives through the event loop, which is why those tests wait for a
 * signal. The last test checks that PassCounter loses no increments across threads.
 */
#include "engine/EvolveProgress.h"
#include "engine/PassCounter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(EvolveProgress, StartsIdle)
{
    EvolveProgress progress;
    EXPECT_EQ(progress.fraction(), 0);
    EXPECT_FALSE(progress.isActive());
    EXPECT_FALSE(progress.isPreview());
    EXPECT_FALSE(progress.isCancelling());
    EXPECT_EQ(progress.totalSteps(), 1);
    EXPECT_EQ(progress.doneSteps(), 0);
    EXPECT_FALSE(progress.runID().isNull());
    EXPECT_FALSE(progress.isCancelled());
}

TEST(EvolveProgress, StartGivesAtLeastOneStepAndFreshIdentity)
{
    // Counts below 1 are raised to 1, so -3 and 0 end up with the same total as 1.
    for (int64_t steps : { -3, 0, 1 }) {
        EvolveProgress progress;
        progress.start(steps);
        EXPECT_EQ(progress.totalSteps(), 1) << steps;
        EXPECT_TRUE(progress.isActive());
    }

    EvolveProgress progress;
    progress.start(10);
    progress.advance(4);
    progress.cancel();
    const QUuid firstRun = progress.runID();
    // Kept so the first token can still be asked after start() has put another in its place.
    const CancelTokenPtr firstToken = progress.token();

    progress.start(6);
    EXPECT_NE(progress.runID(), firstRun);
    EXPECT_NE(progress.token(), firstToken);
    EXPECT_TRUE(firstToken->isCancelled()); // the old run's work still sees its own cancel
    EXPECT_FALSE(progress.isCancelled());
    EXPECT_FALSE(progress.isCancelling());
    EXPECT_EQ(progress.totalSteps(), 6);
    EXPECT_EQ(progress.doneSteps(), 0);
    EXPECT_EQ(progress.fraction(), 0);
}

TEST(EvolveProgress, AdvanceMovesOnlyForwardWhileActiveAndStopsAtTheEnd)
{
    EvolveProgress progress;
    // Attached before start(), so the zero count further down also proves that starting from an
    // empty bar announces no fraction change.
    QSignalSpy fractions(&progress, &EvolveProgress::fractionChanged);
    progress.advance(3); // idle
    EXPECT_EQ(progress.doneSteps(), 0);

    progress.start(10);
    progress.advance(0);
    progress.advance(-2);
    EXPECT_EQ(progress.doneSteps(), 0);
    EXPECT_EQ(fractions.count(), 0);

    // 8 of 10 gives 0.8. The next 5 would make 13 and are cut to 10, so there are two changes and
    // two announcements.
    progress.advance(8);
    EXPECT_DOUBLE_EQ(progress.fraction(), 0.8);
    progress.advance(5);
    EXPECT_EQ(progress.doneSteps(), 10);
    EXPECT_EQ(progress.fraction(), 1.0);
    progress.advance(1); // already full: no further announcement
    EXPECT_EQ(fractions.count(), 2);
    // Adding this to the 10 steps already done would overflow int64_t, so the cap has to hold
    // without relying on that sum.
    progress.advance(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(progress.doneSteps(), 10);
}

TEST(EvolveProgress, CancelOnlyWhileRunningAndOnlyOnce)
{
    EvolveProgress progress;
    const CancelTokenPtr idleToken = progress.token();
    progress.cancel(); // idle: nothing, the token stays untouched
    EXPECT_FALSE(progress.isCancelling());
    EXPECT_FALSE(idleToken->isCancelled());

    progress.start(4);
    QSignalSpy cancelling(&progress, &EvolveProgress::isCancellingChanged);
    progress.cancel();
    EXPECT_TRUE(progress.isCancelling());
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_TRUE(progress.isActive()); // the run stops at its next check
    progress.cancel();
    // Counted before finish(), because finish() clears the flag again and that is a change of its
    // own.
    EXPECT_EQ(cancelling.count(), 1);

    // A cancelled finish has no hold: the object is idle as soon as the call returns, even with
    // the default hold time.
    progress.finish(true);
    EXPECT_FALSE(progress.isActive());
    EXPECT_FALSE(progress.isCancelling());
}

TEST(EvolveProgress, FinishWhileIdleChangesNothing)
{
    for (bool cancelled : { false, true }) {
        EvolveProgress progress;
        QSignalSpy active(&progress, &EvolveProgress::isActiveChanged);
        QSignalSpy fractions(&progress, &EvolveProgress::fractionChanged);
        progress.finish(cancelled);
        // Lets signals that finish() might have left queued arrive before they are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(active.count(), 0);
        EXPECT_EQ(fractions.count(), 0);
        EXPECT_EQ(progress.fraction(), 0);
    }
}

TEST(EvolveProgress, SuccessfulFinishHoldsTheFullBarThenGoesIdle)
{
    // Even a hold of 0 ms ends in the event loop, not inside finish(), so the held state can be
    // checked right after the call.
    EvolveProgress progress(0ms, nullptr);
    progress.start(4);
    progress.advance(1);
    progress.cancel();
    // The argument decides the path, not the earlier cancel: 1 of 4 steps still jumps to a full
    // bar.
    progress.finish(false);
    EXPECT_EQ(progress.fraction(), 1.0);
    EXPECT_TRUE(progress.isActive()); // still shown until the hold has passed
    EXPECT_TRUE(progress.isCancelling()); // untouched on this path

    // Attaching the spy this late misses nothing, since the reset cannot run before wait() spins
    // the event loop. The 10000 ms are only an upper bound.
    QSignalSpy active(&progress, &EvolveProgress::isActiveChanged);
    ASSERT_TRUE(active.wait(10000));
    EXPECT_FALSE(progress.isActive());
}

TEST(EvolveProgress, DefaultHoldKeepsTheBarAfterFinish)
{
    EvolveProgress progress;
    progress.start(2);
    progress.finish(false);
    EXPECT_TRUE(progress.isActive());
    QSignalSpy active(&progress, &EvolveProgress::isActiveChanged);
    ASSERT_TRUE(active.wait(10000));
    EXPECT_FALSE(progress.isActive());
}

TEST(EvolveProgress, RunStartedDuringTheHoldOutlivesTheOldReset)
{
    EvolveProgress progress(0ms, nullptr);
    progress.start(2);
    progress.finish(false);
    progress.start(3); // before the old run's reset has come
    const QUuid secondRun = progress.runID();

    // Let the first run's reset fire; then end the second run and wait for its
    // own reset, which can only come after the first.
    QCoreApplication::processEvents();
    EXPECT_TRUE(progress.isActive());
    EXPECT_EQ(progress.runID(), secondRun);
    // Created after the first reset has had its turn, so the single signal counted below belongs
    // to the second run.
    QSignalSpy active(&progress, &EvolveProgress::isActiveChanged);
    progress.finish(false);
    ASSERT_TRUE(active.wait(10000));
    EXPECT_EQ(active.count(), 1);
    EXPECT_FALSE(progress.isActive());
}

TEST(PassCounter, CountsPassesFromManyThreads)
{
    PassCounter counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < 1000; ++i)
                counter.increment();
        });
    }
    // The threads use the counter by reference, so all must be joined before it is read or
    // destroyed. Four threads of 1000 increments make 4000.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter.count(), 4000);
}
