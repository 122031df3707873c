// A plug-in that hangs while it is made (outside a checking helper): its load is
// given up after the time-out with the check's reason, and the loading threads
// take a thread in place of each one it holds, so later loads still load.

#include "HostingTestSupport.h"

#include "chain/PluginBackendFactory.h"
#include "chain/PluginModuleInstance.h"
#include "hosting/EditorAudioThread.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/VST3PluginBackend.h"
#include "support/VST3TestInstrument.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <string>

namespace HangingLoadTest {

constexpr int ceilingMilliseconds = 60000;

// How a load ended, filled in when it does.
struct LoadOutcome {
    bool ended = false;
    std::shared_ptr<VST3PluginBackend> backend;
    std::optional<std::string> error;
};

QCoro::Task<> recordLoad(QCoro::Task<std::shared_ptr<VST3PluginBackend>> loading, std::shared_ptr<LoadOutcome> outcome)
{
    try {
        outcome->backend = co_await std::move(loading);
    } catch (const std::exception& error) {
        outcome->error = error.what();
    }
    outcome->ended = true;
}

// Starts loading the bundle's effect on `threads`; the outcome fills in as it ends.
std::shared_ptr<LoadOutcome> startLoad(const std::string& bundle, QThreadPool& threads, double timeoutSeconds)
{
    auto outcome = std::make_shared<LoadOutcome>();
    VST3PluginBackend::Environment environment;
    environment.loadTimeoutSeconds = timeoutSeconds;
    QCoro::Task<> recording = recordLoad(VST3PluginBackend::load(bundle, false, "", environment, &threads), outcome);
    return outcome;
}

void endHangs()
{
    if (const auto end = fixtureFunction<void()>("HangWhenMade", "TidewhelkFixtureEndHangs"))
        end();
}


// In a slot, a load that hangs is given up after the time-out and the slot
// shows the reason a check gives. Two hung loads fill a loading pool of two
// threads and both time out; the pool takes a thread in place of each, so a
// third load still loads, and takes them back once the hung loads return.
TEST(HangingLoad, HungLoadsAreGivenUpWithTheChecksReasonAndLaterLoadsStillLoad)
{
    registerVST3BackendMaker(EditorAudioThread::shared(), 0.3);
    setHostedPluginCheck([](const PluginDescriptor&) { return true; });
    PluginDescriptor descriptor = vst3InstrumentDescriptor(testBundle("HangWhenMade"), "Hang When Made Effect");
    descriptor.kind = PluginDescriptor::Kind::effect;
    PluginModuleInstance slot;
    bool loaded = false;
    const auto load = [](PluginModuleInstance& target, PluginDescriptor what, bool& done) -> QCoro::Task<> {
        co_await target.load(std::move(what), false);
        done = true;
    };
    QCoro::Task<> loading = load(slot, descriptor, loaded);
    EXPECT_TRUE(slot.isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, ceilingMilliseconds));
    EXPECT_FALSE(slot.isLoading());
    EXPECT_FALSE(slot.backend());
    EXPECT_EQ(slot.loadError(), "Does not answer (time-out at the step load)");
    setHostedPluginCheck({});
    registerPluginBackendMaker(PluginDescriptor::Format::vst3, {});

    QThreadPool threads;
    threads.setMaxThreadCount(2);
    const auto first = startLoad(testBundle("HangWhenMade"), threads, 0.3);
    const auto second = startLoad(testBundle("HangWhenMade"), threads, 0.3);
    for (const auto& hung : { first, second }) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return hung->ended; }, ceilingMilliseconds)) << "the hung load was never given up";
        EXPECT_FALSE(hung->backend);
        EXPECT_EQ(hung->error, "Does not answer (time-out at the step load)");
    }
    const auto third = startLoad(testBundle("TestEffects"), threads, 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return third->ended; }, ceilingMilliseconds)) << "no thread was left to load";
    EXPECT_TRUE(third->backend) << third->error.value_or("");

    endHangs();
    EXPECT_TRUE(threads.waitForDone(ceilingMilliseconds));
    EXPECT_EQ(threads.activeThreadCount(), 0) << "the threads given back were taken back";
}

} // namespace HangingLoadTest
