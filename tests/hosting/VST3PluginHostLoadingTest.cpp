// Making a host: opening the bundle, choosing the class, instantiating it, and
// the instance count; and what a host's release does.

#include "DeathTestSupport.h"
#include "Gate.h"
#include "HostingTestSupport.h"

#include "core/HostDiagnostics.h"
#include "hosting/VST3Module.h"
#include "hosting/VST3PluginHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>
#include <vector>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

int liveCount(const std::string& pluginName)
{
    const HostDiagnostics::LiveCounts counts = HostDiagnostics::liveInstances();
    const auto entry = counts.find(pluginName);
    return entry == counts.end() ? 0 : entry->second;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct ClassChoice {
    std::string bundle;
    bool isInstrument;
    std::string classID;
    // The chosen class, or empty when the host cannot be made.
    std::string chosen;
    // The error's message, or its beginning when `errorIsPrefix` is set.
    std::string error;
    bool errorIsPrefix = false;
};

TEST(VST3PluginHostLoading, ChoosesTheClassByKindOrIdentifier)
{
    const std::string multi = testBundle("TestMultiClass");
    const std::string monoSynthID = testClassID(testMultiClassBundle, 4);
    const std::string notAnEffect = "This VST3 plugin is not an audio effect.";
    const std::string notAnInstrument = "This VST3 plugin is not an instrument.";
    const ClassChoice cases[] = {
        // Without an identifier: the first audio class whose subcategories name the kind.
        { multi, false, "", "Multi Effect", "" },
        { multi, true, "", "Multi Instrument", "" },
        { testBundle("TestInstrumentEffect"), false, "", "Test Instrument Fx", "" },
        { testBundle("TestInstrumentEffect"), true, "", "Test Instrument Fx", "" },
        { zamBundle("ZamCompX2"), false, "", "ZamCompX2", "" },
        { testBundle("TestInstrument"), false, "", "", notAnEffect },
        { testBundle("TestEffects"), true, "", "", notAnInstrument },
        // With one: that class whatever its kind, the identifier compared without regard to case.
        { multi, false, lowerCase(monoSynthID), "Multi Mono Synth", "" },
        { multi, true, testClassID(testMultiClassBundle, 2), "Multi Effect", "" },
        { multi, true, monoSynthID.substr(0, 31), "", notAnInstrument },
        { multi, false, monoSynthID.substr(0, 31), "", notAnEffect },
        { multi, false, monoSynthID + "0", "", notAnEffect },
        // A controller class is no audio class.
        { multi, false, monoSynthID.substr(0, 24) + "4354524C", "", notAnEffect },
        // Classes that fail once chosen.
        { multi, false, testClassID(testMultiClassBundle, 6), "", "The plugin failed to initialize." },
        { multi, false, testClassID(testMultiClassBundle, 7), "", "The plugin has no audio processor." },
        // Bundles that cannot be opened.
        { testBundle("NoBinary"), false, "", "", "Could not load plugin: The bundle has no binary: ", true },
        { testBundle("ForeignArchitecture"), true, "", "",
            "Could not load plugin: The bundle has an incompatible architecture", true },
        { "/no/such/Bundle.vst3", false, "", "", "Could not load plugin: There is no VST3 bundle at /no/such/Bundle.vst3" },
    };
    for (const ClassChoice& c : cases) {
        SCOPED_TRACE(c.bundle + " " + (c.isInstrument ? "instrument" : "effect") + " " + c.classID);
        VST3PluginHost::Error error;
        std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(c.bundle, c.isInstrument, c.classID, &error);
        if (!c.chosen.empty()) {
            ASSERT_TRUE(host) << error.message;
            EXPECT_EQ(host->pluginName(), c.chosen);
            EXPECT_EQ(host->isInstrument(), c.isInstrument);
            continue;
        }
        EXPECT_FALSE(host);
        if (c.errorIsPrefix)
            EXPECT_THAT(error.message, StartsWith(c.error));
        else
            EXPECT_EQ(error.message, c.error);
    }
}

TEST(VST3PluginHostLoading, NamesTheChosenClassAndItsIdentifier)
{
    std::shared_ptr<VST3PluginHost> ours
        = VST3PluginHost::hostWithBundlePath(testBundle("TestMultiClass"), false, lowerCase(testClassID(testMultiClassBundle, 2)));
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->pluginName(), "Multi Effect");
    EXPECT_EQ(ours->classID(), testClassID(testMultiClassBundle, 2)); // upper case whatever was asked for

    std::shared_ptr<VST3PluginHost> zam = VST3PluginHost::hostWithBundlePath(zamBundle("ZamCompX2"));
    ASSERT_TRUE(zam);
    EXPECT_EQ(zam->classID(), "2046504473616C633250435A00000000");
    EXPECT_EQ(zam->tempo(), 120.0);
    EXPECT_FALSE(zam->isPrepared());
}

TEST(VST3PluginHostLoading, CountsLiveInstancesPerPluginName)
{
    const std::string bundle = testBundle("TestMultiClass");
    std::shared_ptr<VST3PluginHost> first = VST3PluginHost::hostWithBundlePath(bundle);
    std::shared_ptr<VST3PluginHost> second = VST3PluginHost::hostWithBundlePath(bundle);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(liveCount("Multi Effect"), 2);
    first.reset();
    EXPECT_EQ(liveCount("Multi Effect"), 1);
    second.reset();
    EXPECT_EQ(liveCount("Multi Effect"), 0);

    // A class that is counted once chosen and then fails is uncounted with its host.
    EXPECT_FALSE(VST3PluginHost::hostWithBundlePath(bundle, false, testClassID(testMultiClassBundle, 6)));
    EXPECT_FALSE(VST3PluginHost::hostWithBundlePath(bundle, false, testClassID(testMultiClassBundle, 7)));
    EXPECT_EQ(liveCount("Multi Broken Init"), 0);
    EXPECT_EQ(liveCount("Multi No Processor"), 0);
}

// Hosts of one bundle share its loaded binary and every object of the plug-in
// is released with its host, whichever host goes first.
TEST(VST3PluginHostLoading, HostsOfOneBundleComeAndGoInAnyOrder)
{
    const std::string bundle = testBundle("TestEffects");
    for (const bool firstGoesFirst : { true, false }) {
        std::shared_ptr<VST3PluginHost> first = VST3PluginHost::hostWithBundlePath(bundle);
        std::shared_ptr<VST3PluginHost> second
            = VST3PluginHost::hostWithBundlePath(bundle, false, testClassID(testEffectsBundle, 3));
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(first->prepareWithSampleRate(48000.0, 256, nullptr));
        (firstGoesFirst ? first : second).reset();
        EXPECT_TRUE(VST3PluginHost::hostWithBundlePath(bundle, false, testClassID(testEffectsBundle, 2)));
        (firstGoesFirst ? second : first).reset();
    }
    EXPECT_EQ(liveCount("Test Latency"), 0);
    EXPECT_EQ(liveCount("Test Sidechain"), 0);
    const auto liveObjects = fixtureFunction<int()>("TestEffects", "TidewhelkFixtureLiveObjects");
    ASSERT_NE(liveObjects, nullptr);
    EXPECT_EQ(liveObjects(), 0);
}

// Render threads make instances of one bundle at once: only one of them is in
// its factory at a time, giving it the host context, reading its classes or
// instantiating (the test factory lingers in setHostContext for a second call).
TEST(VST3PluginHostLoading, ThreadsMakingInstancesOfOneBundleTakeTurnsInItsFactory)
{
    const std::string bundle = testBundle("CountingFactory");
    std::vector<std::shared_ptr<VST3PluginHost>> hosts(8);
    Gate start;
    std::vector<std::thread> threads;
    for (std::shared_ptr<VST3PluginHost>& host : hosts)
        threads.emplace_back([&start, &host, &bundle] {
            start.pass();
            host = VST3PluginHost::hostWithBundlePath(bundle);
        });
    start.open();
    for (std::thread& thread : threads)
        thread.join();
    for (const std::shared_ptr<VST3PluginHost>& host : hosts)
        EXPECT_TRUE(host && host->pluginName() == "Counting Factory");
    const auto overlapping = fixtureFunction<int()>("CountingFactory", "TidewhelkFixtureOverlappingHostContexts");
    ASSERT_NE(overlapping, nullptr);
    EXPECT_EQ(overlapping(), 0);
}

// Whichever thread lets go of a host last, the host dies on the main thread.
TEST(VST3PluginHostLoading, AHostDroppedOnAnotherThreadIsReleasedOnTheMainThread)
{
    std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(testBundle("TestEffects"));
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->prepareWithSampleRate(44100.0, 512, nullptr));
    std::thread renderThread([dropped = std::move(host)]() mutable { dropped.reset(); });
    renderThread.join();
    EXPECT_EQ(liveCount("Test Latency"), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(liveCount("Test Latency"), 0);
}

TEST(VST3PluginHostLoading, LogsTheBusesAfterLoadingAndPreparingWhenDiagnosticsAreOn)
{
    HostDiagnostics::setEnabled(true);
    HostDiagnostics::clear();
    {
        std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(zamBundle("ZamComp"));
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->prepareWithSampleRate(44100.0, 512, true, nullptr));
    }
    std::vector<std::string> lines;
    for (const std::string& line : HostDiagnostics::lines()) {
        if (line.find("] buses: ") != std::string::npos)
            lines.push_back(line);
    }
    HostDiagnostics::setEnabled(false);
    HostDiagnostics::clear();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("buses: ZamComp (2046504473616C63504D435A00000000) after loading:\n  audio in: 2 bus(es)\n"));
    EXPECT_THAT(lines[1], HasSubstr("buses: ZamComp after prepare (realtime, 44100 Hz, block 512, mainThread=1):\n"));
    EXPECT_THAT(lines[1], HasSubstr("  what this host activates: effect activateBus: audio in 0 on, audio in 1 off"));
}

// A plug-in that leaves a thread running its code after its release: the process
// goes on and ends normally, its clean-up included, because the library stays
// loaded until the process is gone. The thread is seen running after the release.
TEST(VST3PluginHostLoadingDeathTest, AThreadThatOutlivesItsPluginEndsWithTheProcess)
{
    useFreshProcessForDeathTests();
    EXPECT_EXIT(
        {
            std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(testBundle("ThreadOutlivesRelease"));
            if (!host || !host->prepareWithSampleRate(44100.0, 256, nullptr))
                std::_Exit(2);
            std::vector<float> left(256, 0.25f);
            std::vector<float> right(256, 0.25f);
            host->processLeftIn(left.data(), right.data(), left.data(), right.data(), 256);
            host.reset();
            const auto beats = fixtureFunction<long()>("ThreadOutlivesRelease", "TidewhelkFixtureLeftoverThreadBeats");
            if (!beats)
                std::_Exit(3); // the library was unloaded
            const long released = beats();
            while (beats() < released + 3)
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Opening runs the bundle's own code: a bundle that crashes then takes its
// process down, so it is only ever opened in a child process.
TEST(VST3PluginHostLoadingDeathTest, ABundleThatCrashesWhileOpenedTakesItsProcessDown)
{
    useFreshProcessForDeathTests();
    EXPECT_EXIT(VST3PluginHost::hostWithBundlePath(testBundle("CrashOnLoad")), diedOfSegmentationFault,
        "test plug-in: crashing in ModuleEntry");
}

} // namespace
