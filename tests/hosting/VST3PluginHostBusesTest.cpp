// Agreeing the buses with the plug-in, switching them, preparing and stopping
// the plug-in, and releasing a prepared host. Our test plug-ins abort on any
// break of the protocol (set-up while active, terminate while active, objects
// alive at ModuleExit, …), so a faulty order fails these tests loudly.

#include "HostingTestSupport.h"

#include "hosting/VST3PluginHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

struct BusCase {
    std::string bundle;
    bool isInstrument;
    std::string classID;
    int32_t mainInputChannels;
    int32_t mainOutputChannels;
    // The error of a failed preparation, or empty.
    std::string error;
};

std::string classOf(uint32_t bundle, uint32_t number)
{
    return testClassID(bundle, number);
}

TEST(VST3PluginHostBuses, AgreesMonoOrStereoMainBusesAndRefusesTheRest)
{
    const std::string effects = testBundle("TestEffects");
    const std::string multi = testBundle("TestMultiClass");
    const std::string bothKinds = testBundle("TestInstrumentEffect");
    const std::string neitherInOut = "This plugin has neither a mono nor a stereo main input and output.";
    const BusCase cases[] = {
        // The zam plug-ins: stereo ones take stereo, mono ones refuse it and stay mono.
        { zamBundle("ZamCompX2"), false, "", 2, 2, "" },
        { zamBundle("ZamComp"), false, "", 1, 1, "" },
        { zamBundle("ZamDelay"), false, "", 1, 1, "" },
        { zamBundle("ZamVerb"), false, "", 2, 2, "" },
        { zamBundle("ZamEQ2"), false, "", 1, 1, "" },
        // Ours.
        { effects, false, classOf(testEffectsBundle, 1), 2, 2, "" },
        { effects, false, classOf(testEffectsBundle, 2), 1, 1, "" },
        { effects, false, classOf(testEffectsBundle, 3), 2, 2, "" },
        { effects, false, classOf(testEffectsBundle, 4), 0, 0, neitherInOut },
        { multi, false, classOf(testMultiClassBundle, 1), 2, 0, neitherInOut },
        { testBundle("TestInstrument"), true, "", 0, 2, "" },
        { multi, true, classOf(testMultiClassBundle, 4), 0, 1, "" },
        { multi, true, classOf(testMultiClassBundle, 5), 0, 0,
            "This instrument has neither a mono nor a stereo main output." },
        { bothKinds, true, "", 0, 2, "" },
        { bothKinds, false, "", 2, 2, "" },
        // Bus information that contradicts the agreed arrangement.
        { multi, false, classOf(testMultiClassBundle, 8), 2, 2, "This plugin does not have the main bus it agreed to." },
    };
    for (const BusCase& c : cases) {
        SCOPED_TRACE(c.bundle + " " + (c.isInstrument ? "instrument" : "effect") + " " + c.classID);
        VST3PluginHost::Error error;
        std::shared_ptr<VST3PluginHost> host
            = VST3PluginHost::hostWithBundlePath(c.bundle, c.isInstrument, c.classID, &error);
        ASSERT_TRUE(host) << error.message;
        const bool prepared = host->prepareWithSampleRate(44100.0, 512, true, &error);
        EXPECT_EQ(host->mainInputChannels(), c.mainInputChannels);
        EXPECT_EQ(host->mainOutputChannels(), c.mainOutputChannels);
        EXPECT_EQ(host->isPrepared(), prepared);
        if (!c.error.empty()) {
            EXPECT_FALSE(prepared);
            EXPECT_EQ(error.message, c.error);
            // A failed preparation leaves the plug-in inactive, so trying again sets it
            // up afresh (the test plug-ins abort on a set-up while active).
            VST3PluginHost::Error again;
            EXPECT_FALSE(host->prepareWithSampleRate(44100.0, 512, true, &again));
            EXPECT_EQ(again.message, c.error);
            continue;
        }
        ASSERT_TRUE(prepared) << error.message;
        host->stopProcessing();
        EXPECT_FALSE(host->isPrepared());
        EXPECT_TRUE(host->prepareWithSampleRate(96000.0, 64, nullptr)) << "offline, after a stop";
        // Released while prepared: processing stops and the plug-in is deactivated
        // before any of its objects goes.
    }
}

TEST(VST3PluginHostBuses, SwitchesOnTheMainBusesOnly)
{
    std::shared_ptr<VST3PluginHost> sideChained = VST3PluginHost::hostWithBundlePath(
        testBundle("TestEffects"), false, testClassID(testEffectsBundle, 3));
    ASSERT_TRUE(sideChained);
    ASSERT_TRUE(sideChained->prepareWithSampleRate(44100.0, 512, true, nullptr));
    EXPECT_EQ(sideChained->busDescription(),
        "  audio in: 2 bus(es)\n"
        "    [0] 'Main In' channels=2 type=main defaultActive=yes arrangement=0x3\n"
        "    [1] 'Sidechain' channels=1 type=aux defaultActive=no arrangement=0x80000\n"
        "  audio out: 1 bus(es)\n"
        "    [0] 'Main Out' channels=2 type=main defaultActive=yes arrangement=0x3\n"
        "  event in: 0 bus(es)\n"
        "  event out: 0 bus(es)\n"
        "  what this host activates: effect activateBus: audio in 0 on, audio in 1 off, audio out 0 on; "
        "main buses: 2 channel(s) in, 2 channel(s) out\n");

    std::shared_ptr<VST3PluginHost> instrument
        = VST3PluginHost::hostWithBundlePath(testBundle("TestInstrumentEffect"), true);
    ASSERT_TRUE(instrument);
    ASSERT_TRUE(instrument->prepareWithSampleRate(44100.0, 512, true, nullptr));
    EXPECT_THAT(instrument->busDescription(),
        HasSubstr("  what this host activates: instrument activateBus: audio in 0 off, audio out 0 on, event in 0 on; "
                  "main buses: 2 channel(s) out\n"));
}

// Preparing again alike changes nothing; with another block size it stops, sets
// up and activates again.
TEST(VST3PluginHostBuses, PreparesAgainOnlyWhenSomethingChanged)
{
    std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(zamBundle("ZamCompX2"));
    ASSERT_TRUE(host);
    const auto activations = [&] {
        const std::string description = host->busDescription();
        size_t count = 0;
        for (size_t at = description.find("activateBus"); at != std::string::npos; at = description.find("activateBus", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(host->prepareWithSampleRate(44100.0, 512, true, nullptr));
    ASSERT_TRUE(host->prepareWithSampleRate(44100.0, 512, true, nullptr));
    EXPECT_EQ(activations(), 1u);
    ASSERT_TRUE(host->prepareWithSampleRate(44100.0, 256, true, nullptr));
    EXPECT_EQ(activations(), 2u);
    ASSERT_TRUE(host->prepareWithSampleRate(44100.0, 256, false, nullptr));
    EXPECT_EQ(activations(), 3u);
    EXPECT_TRUE(host->isPrepared());
}

TEST(VST3PluginHostBuses, ReportsTheProcessorsLatency)
{
    const std::pair<std::shared_ptr<VST3PluginHost>, int32_t> cases[] = {
        { VST3PluginHost::hostWithBundlePath(testBundle("TestEffects")), 100 },
        { VST3PluginHost::hostWithBundlePath(testBundle("TestInstrument"), true), 0 },
        { VST3PluginHost::hostWithBundlePath(zamBundle("ZamDelay")), 0 },
    };
    for (const auto& [host, latency] : cases) {
        ASSERT_TRUE(host);
        EXPECT_EQ(host->latencySamples(), latency) << host->pluginName();
    }
}

} // namespace
