// The plug-in work the host records while it goes on: a test plug-in that
// crashes in each kind of work takes a fresh copy of the test program down, and
// what that copy left on disk names the plug-in, its class and the work.

#include "DeathTestSupport.h"
#include "HostingTestSupport.h"

#include "chain/NoteRenderJob.h"
#include "chain/PluginRenderJob.h"
#include "core/PluginWork.h"
#include "hosting/VST3PluginBackend.h"
#include "hosting/VST3PluginHost.h"
#include "support/DeathTestFolder.h"
#include "support/TestSignals.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <functional>

namespace PluginWorkRecordsTest {

using Kind = PluginWork::Kind;

// Renders twelve seconds of tone through the effect, past the ten a late fault waits for.
void renderTwelveSeconds(const std::string& bundle)
{
    const std::shared_ptr<VST3PluginBackend> backend = VST3PluginBackend::make(bundle, false, "");
    const std::shared_ptr<PluginRenderJob> job = backend->makeRenderJob({}, 0, {});
    job->prepareToRender(44100);
    job->render(TestSignals::sine(2, 12 * 44100, 44100, 440, 0.5f));
}

void playTwelveSeconds(const std::string& bundle)
{
    const std::shared_ptr<VST3PluginBackend> backend = VST3PluginBackend::make(bundle, true, "");
    const std::shared_ptr<NoteRenderJob> job = waitForTask(backend->makeNoteRenderJob({}, 0, {}));
    waitForTask(job->prepareToRender(44100, 120));
    job->renderNote(60, 100, 12, 120, 44100);
}

// One kind of plug-in work that crashes the plug-in, and the record it must leave.
struct CrashingWork {
    const char* name;
    // Crashes the plug-in; returns only when it did not crash.
    std::function<void()> crash;
    PluginWork::Record expected;
};

void PrintTo(const CrashingWork& work, std::ostream* out)
{
    *out << work.name;
}

class CrashDuringPluginWork : public ::testing::TestWithParam<CrashingWork> { };

// Made, given a state, rendering an effect, playing a note: each crash leaves the
// one work that was going on, with the plug-in's bundle, class and name.
TEST_P(CrashDuringPluginWork, LeavesThatWorkBehind)
{
    useFreshProcessForDeathTests();
    const CrashingWork& work = GetParam();
    const DeathTestFolder folder(std::string("PluginWorkRecords_") + work.name);
    EXPECT_EXIT(
        {
            PluginWork::startRecording(folder.path());
            work.crash();
            std::_Exit(0);
        },
        diedOfSegmentationFault, "");
    const PluginWork::LeftBehind left = PluginWork::takeLeftBehind(folder.path());
    ASSERT_EQ(left.crashes.size(), 1u);
    EXPECT_EQ(left.crashes[0].works, std::vector<PluginWork::Record> { work.expected });
}

INSTANTIATE_TEST_SUITE_P(EachKind, CrashDuringPluginWork,
    ::testing::Values(
        CrashingWork { "making", [] { VST3PluginHost::hostWithBundlePath(testBundle("CrashWhenMade"), false, ""); },
            { Kind::making, { testBundle("CrashWhenMade"), "", "CrashWhenMade" } } },
        CrashingWork { "loadingState",
            [] {
                VST3PluginHost::hostWithBundlePath(testBundle("CrashOnSavedState"), false, "")
                    ->loadState(testPluginState({ { 2, 1.0 } }));
            },
            { Kind::loadingState, { testBundle("CrashOnSavedState"), testClassID(44, 1), "Saved State Crash Effect" } } },
        CrashingWork { "rendering", [] { renderTwelveSeconds(testBundle("LateCrash")); },
            { Kind::rendering, { testBundle("LateCrash"), testClassID(40, 1), "Late Crash Effect" } } },
        CrashingWork { "renderingNote", [] { playTwelveSeconds(testBundle("LateCrash")); },
            { Kind::renderingNote, { testBundle("LateCrash"), testClassID(40, 2), "Late Crash Instrument" } } }),
    [](const ::testing::TestParamInfo<CrashingWork>& crashing) { return std::string(crashing.param.name); });

} // namespace PluginWorkRecordsTest
