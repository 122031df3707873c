// Test plug-ins that go wrong once they process: the bridge loads and prepares
// them like any other (nothing is wrong yet); what they then do to a block is
// checked here through the SDK layer, the crash and the exit in a child process.

#include "DeathTestSupport.h"
#include "HostingTestSupport.h"
#include "ProcessOneBlock.h"

#include "hosting/VST3PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const char* const processFaultBundles[] = { "CrashInProcess", "ExitInProcess", "ErrorInProcess", "NaNOutput", "SilentOutput" };

bool everySample(const std::vector<std::vector<float>>& channels, bool (*test)(float))
{
    return !channels.empty()
        && std::all_of(channels.begin(), channels.end(), [&](const std::vector<float>& samples) {
               return !samples.empty() && std::all_of(samples.begin(), samples.end(), test);
           });
}

TEST(MisbehavingPlugins, LoadAndPrepareLikeAnyOther)
{
    for (const char* bundle : processFaultBundles) {
        for (const bool isInstrument : { false, true }) {
            SCOPED_TRACE(std::string(bundle) + (isInstrument ? " instrument" : " effect"));
            VST3PluginHost::Error error;
            std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(testBundle(bundle), isInstrument, &error);
            ASSERT_TRUE(host) << error.message;
            EXPECT_TRUE(host->prepareWithSampleRate(44100.0, 512, true, &error)) << error.message;
            EXPECT_EQ(host->mainOutputChannels(), 2);
        }
    }
}

TEST(MisbehavingPlugins, WriteNaNOrSilenceWhereOthersSound)
{
    // The same block through well-behaved classes sounds, so the checks below see the faults.
    const auto sounds = [](float sample) { return sample != 0.0f; };
    const std::vector<std::vector<float>> effect = processOneBlock(testBundle("TestEffects"), "Test Mono");
    const std::vector<std::vector<float>> instrument = processOneBlock(testBundle("TestInstrument"), "Test Sine");
    ASSERT_EQ(effect.size(), 1u);
    ASSERT_EQ(instrument.size(), 2u);
    EXPECT_TRUE(std::any_of(effect[0].begin(), effect[0].end(), sounds));
    EXPECT_TRUE(std::any_of(instrument[1].begin(), instrument[1].end(), sounds));
    EXPECT_NE(instrument[0][0], 0.0f) << "the note sounds from its own frame on";

    for (const char* name : { "NaN Effect", "NaN Instrument" })
        EXPECT_TRUE(everySample(processOneBlock(testBundle("NaNOutput"), name), [](float sample) { return std::isnan(sample); })) << name;
    for (const char* name : { "Silent Effect", "Silent Instrument" })
        EXPECT_TRUE(everySample(processOneBlock(testBundle("SilentOutput"), name), [](float sample) { return sample == 0.0f; })) << name;
}

TEST(MisbehavingPluginsDeathTest, CrashOrExitInTheirFirstBlock)
{
    useFreshProcessForDeathTests();
    EXPECT_EXIT(processOneBlock(testBundle("CrashInProcess"), "Crash Effect"), diedOfSegmentationFault,
        "test plug-in: crashing in process");
    EXPECT_EXIT(processOneBlock(testBundle("CrashInProcess"), "Crash Instrument"), diedOfSegmentationFault,
        "test plug-in: crashing in process");
    EXPECT_EXIT(processOneBlock(testBundle("ExitInProcess"), "Exit Instrument"), ::testing::ExitedWithCode(0),
        "test plug-in: calling exit in process");
}

} // namespace
