// The controller side: which parameters the user is offered, their titles,
// defaults and texts, the bypass, the edit handler, and the plug-in's restart
// requests, acted on from the main thread whatever thread makes them.

#include "HostBlocks.h"
#include "SimulatingVST3PluginHost.h"

#include "core/HostDiagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>

using ::testing::HasSubstr;
using Steinberg::Vst::ParamID;
using TestSignals::ChannelSamples;

namespace {

using Records = std::vector<VST3ParameterRecord>;

// Hidden, read-only (meters), program-change and bypass parameters are not offered.
TEST(VST3PluginHostParameters, OffersOnlyTheParametersAUserMayMove)
{
    const std::string effects = testBundle("TestEffects");
    const struct {
        std::shared_ptr<VST3PluginHost> host;
        Records operable;
        std::vector<ParamID> bypass;
    } cases[] = {
        { VST3PluginHost::hostWithBundlePath(testBundle("TestInstrument"), true),
            { { 1, "Level" }, { 6, "Latency" }, { 7, "Restart" }, { 8, "Echo" } }, {} },
        { VST3PluginHost::hostWithBundlePath(effects, false, testClassID(testEffectsBundle, 1)), { { 1, "Level" } }, { 2 } },
        // Buffer size, sample rate and program are hidden or read-only; gain reduction and output level are meters.
        { VST3PluginHost::hostWithBundlePath(zamBundle("ZamCompX2")),
            { { 3, "Attack" }, { 4, "Release" }, { 5, "Knee" }, { 6, "Ratio" }, { 7, "Threshold" }, { 8, "Makeup" },
                { 9, "Slew" }, { 10, "Stereo Detection" }, { 11, "Sidechain" } },
            {} },
        // Titles with line breaks and controls read on one line; one that cannot be read is "Parameter".
        { VST3PluginHost::hostWithBundlePath(testBundle("HostileTexts")),
            { { 1, "Wet Dry Mix" }, { 2, "Parameter" }, { 3, "Shown As Text" } }, {} },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.host);
        SCOPED_TRACE(c.host->pluginName());
        EXPECT_EQ(c.host->operableParameters(), c.operable);
        EXPECT_EQ(c.host->bypassParameterIDs(), c.bypass);
    }
}

TEST(VST3PluginHostParameters, DescribesParametersByTheirInformation)
{
    std::shared_ptr<VST3PluginHost> sine = VST3PluginHost::hostWithBundlePath(testBundle("TestInstrument"), true);
    std::shared_ptr<VST3PluginHost> compressor = VST3PluginHost::hostWithBundlePath(zamBundle("ZamCompX2"));
    std::shared_ptr<VST3PluginHost> hostile = VST3PluginHost::hostWithBundlePath(testBundle("HostileTexts"));
    ASSERT_TRUE(sine && compressor && hostile);
    EXPECT_EQ(hostile->pluginName(), "Two Lines Effect");
    const struct {
        VST3PluginHost& host;
        ParamID id;
        int32_t index;
        std::optional<std::string> title;
        double defaultValue;
        std::optional<std::string> display;
    } cases[] = {
        { *sine, 1, 0, "Level", 0.5, "100 %" },
        { *sine, 2, 1, "Hidden Trim", 0.5, "0.500" },
        { *sine, 5, 4, "Program", 0.5, "Medium" },
        { *sine, 100, 10, "Link", 0.0, "1.000" }, // the controller heard from its component
        { *sine, 999, -1, std::nullopt, -1.0, std::nullopt },
        { *compressor, 6, 6, "Ratio", 3.0 / 19.0, "4.000000" },
        { *compressor, 13, 13, "Output Level", 0.0, "-45.000000" },
        { *hostile, 2, 1, std::nullopt, 0.5, "0.500" },
        { *hostile, 3, 2, "Shown As Text", 0.5, "Shown As Text" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host.pluginName() + " " + std::to_string(c.id));
        EXPECT_EQ(c.host.indexOfParameter(c.id), c.index);
        EXPECT_EQ(c.host.titleForParameter(c.id), c.title);
        EXPECT_NEAR(c.host.defaultNormalizedValueForParameter(c.id), c.defaultValue, 1e-7);
        EXPECT_EQ(c.host.displayStringForParameter(c.id), c.display);
    }
    sine->setNormalizedValue(0.75, 1);
    EXPECT_EQ(sine->normalizedValueForParameter(1), 0.75);
    EXPECT_EQ(sine->displayStringForParameter(1), "150 %");
    sine->setNormalizedValue(-3.0, 1);
    EXPECT_EQ(sine->normalizedValueForParameter(1), 0.0);
}

// With its bypass on, the test effect passes its input at unity gain whatever
// its level; switching the bypass off reaches controller and processor.
TEST(VST3PluginHostParameters, SwitchesEveryBypassOffOnBothSides)
{
    std::shared_ptr<VST3PluginHost> host
        = preparedHost(testBundle("TestEffects"), false, testClassID(testEffectsBundle, 1), false, 256);
    ASSERT_TRUE(host);
    const ChannelSamples input(2, std::vector<float>(512, 0.5f));
    host->setNormalizedValue(0.25, 1);
    host->setNormalizedValue(1.0, 2);
    EXPECT_EQ(processEffect(*host, input, 256)[0].back(), 0.5f);
    host->switchBypassOff();
    EXPECT_EQ(host->normalizedValueForParameter(2), 0.0);
    EXPECT_EQ(processEffect(*host, input, 256)[0].back(), 0.25f);
}

// Edits reported from another thread reach the application's handler on the main thread.
TEST(VST3PluginHostParameters, TellsTheEditHandlerOnTheMainThread)
{
    std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(testBundle("TestInstrument"), true);
    ASSERT_TRUE(host);
    std::vector<std::pair<ParamID, std::string>> edits;
    std::vector<QThread*> threads;
    host->setParameterEditHandler([&](ParamID id, const std::string& title) {
        edits.emplace_back(id, title);
        threads.push_back(QThread::currentThread());
    });
    std::thread([&] { SimulatingVST3PluginHost::beginEdit(*host, 6); }).join();
    SimulatingVST3PluginHost::beginEdit(*host, 999);
    EXPECT_EQ(edits, (std::vector<std::pair<ParamID, std::string>> { { 999, "Parameter" } }));
    runMainThreadQueue();
    EXPECT_EQ(edits, (std::vector<std::pair<ParamID, std::string>> { { 999, "Parameter" }, { 6, "Latency" } }));
    EXPECT_EQ(threads, std::vector<QThread*>(2, QCoreApplication::instance()->thread()));

    host->setParameterEditHandler(nullptr);
    SimulatingVST3PluginHost::beginEdit(*host, 1);
    runMainThreadQueue();
    EXPECT_EQ(edits.size(), 2u);
}

// Counts the host's calls of its parameter handlers and the threads they ran on.
struct HandlerCalls {
    int values = 0;
    int titles = 0;
    std::vector<QThread*> threads;

    void install(VST3PluginHost& host)
    {
        host.setParameterValuesChangedHandler([this] {
            ++values;
            threads.push_back(QThread::currentThread());
        });
        host.setParameterTitlesChangedHandler([this] {
            ++titles;
            threads.push_back(QThread::currentThread());
        });
    }
};

// The test plug-in's controller asks for a restart with round(value × 1023) as
// flags when its Restart parameter (7) is set, and changes the values itself when
// its Program (5) is set.
TEST(VST3PluginHostParameters, ActsOnRestartRequestsFromTheMainThreadsLoop)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, 256);
    ASSERT_TRUE(host);
    HandlerCalls calls;
    calls.install(*host);

    host->setNormalizedValue(1.0, 5); // "Loud"
    EXPECT_EQ(calls.values, 0) << "queued, not run inside the controller's call";
    runMainThreadQueue();
    EXPECT_EQ(calls.values, 1);
    EXPECT_EQ(host->normalizedValueForParameter(1), 1.0);

    host->setNormalizedValue(static_cast<int>(Steinberg::Vst::kParamTitlesChanged) / 1023.0, 7);
    runMainThreadQueue();
    EXPECT_EQ(calls.titles, 1);
    EXPECT_EQ(host->titleForParameter(1), "Volume");

    // From a plug-in's own thread; answered at once, acted on later on the main thread.
    Steinberg::tresult answer = Steinberg::kInternalError;
    std::thread([&] {
        answer = SimulatingVST3PluginHost::restartComponent(*host, Steinberg::Vst::kParamValuesChanged);
    }).join();
    EXPECT_EQ(answer, Steinberg::kResultOk);
    EXPECT_EQ(calls.values, 1);
    runMainThreadQueue();
    EXPECT_EQ(calls.values, 2);
    EXPECT_EQ(calls.threads, std::vector<QThread*>(3, QCoreApplication::instance()->thread()));
}

TEST(VST3PluginHostParameters, SetsTheBusesUpAgainAfterAnInputOutputChange)
{
    HostDiagnostics::setEnabled(true);
    HostDiagnostics::clear();
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, 256);
    ASSERT_TRUE(host);
    HandlerCalls calls;
    calls.install(*host);
    const auto busLines = [] {
        std::vector<std::string> lines;
        for (const std::string& line : HostDiagnostics::lines()) {
            if (line.find("after kIoChanged") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    };

    // A latency change needs nothing; an unknown flag beside a known one is answered as not implemented.
    EXPECT_EQ(SimulatingVST3PluginHost::restartComponent(*host, Steinberg::Vst::kLatencyChanged), Steinberg::kResultOk);
    std::thread([&] {
        EXPECT_EQ(SimulatingVST3PluginHost::restartComponent(
                      *host, Steinberg::Vst::kIoChanged | Steinberg::Vst::kReloadComponent),
            Steinberg::kNotImplemented);
    }).join();
    runMainThreadQueue();
    const std::vector<std::string> lines = busLines();
    HostDiagnostics::setEnabled(false);
    HostDiagnostics::clear();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("Test Sine after kIoChanged (set up again):\n  audio in: 0 bus(es)\n"));
    EXPECT_EQ(calls.values + calls.titles, 0);
    EXPECT_TRUE(host->isPrepared());
    host->sendNoteOn(60, 1.0f);
    EXPECT_GT(TestSignals::peak(renderInstrument(*host, 256, 256)), 0.1f);
}

// A request still queued when its host goes away is dropped.
TEST(VST3PluginHostParameters, DropsRestartRequestsOfAHostThatIsGone)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, 256);
    ASSERT_TRUE(host);
    HandlerCalls calls;
    calls.install(*host);
    std::thread([&] {
        SimulatingVST3PluginHost::restartComponent(*host,
            Steinberg::Vst::kIoChanged | Steinberg::Vst::kParamValuesChanged | Steinberg::Vst::kParamTitlesChanged);
    }).join();
    host->sendNoteOn(60, 1.0f);
    renderInstrument(*host, 256, 256); // queues a hand-over to the controller as well
    host.reset();
    runMainThreadQueue();
    EXPECT_EQ(calls.values + calls.titles, 0);
}

} // namespace
