// Parameter values on their way between the application, the controller and the
// processor: host changes and editor edits queued for the next block, and the
// values the processor reports handed to the controller on the main thread.

#include "HostBlocks.h"

#include <gtest/gtest.h>

#include <thread>

using Steinberg::Vst::ParamID;
using TestSignals::ChannelSamples;

namespace VST3PluginHostParameterQueuesTest {

// Test Sine's parameters (tests/fixtures/vst3/TestInstrument.cpp); Test Mono's level is id 1 too.
constexpr ParamID level = 1;
constexpr ParamID meter = 3;
constexpr ParamID notesReceived = 4;
constexpr ParamID echo = 8;

struct QueueCase {
    std::string name;
    std::function<void(VST3PluginHost&)> queue;
    // The level the processor takes for the next block.
    double level;
};

// Test Mono passes its input at 2 × level, so one block of a constant input shows
// the level the processor took.
TEST(VST3PluginHostParameterQueues, DeliversTheLastChangeAndLetsEditorEditsWin)
{
    const QueueCase cases[] = {
        { "two host changes", [](VST3PluginHost& host) {
             host.queueParameterChange(0.1, level);
             host.queueParameterChange(0.3, level);
         }, 0.3 },
        { "an editor edit over a host change", [](VST3PluginHost& host) {
             host.receiveEditorEditForParameter(level, 0.4);
             host.queueParameterChange(0.2, level);
         }, 0.4 },
        { "two editor edits", [](VST3PluginHost& host) {
             host.receiveEditorEditForParameter(level, 0.6);
             host.receiveEditorEditForParameter(level, 0.7);
         }, 0.7 },
        { "values beyond 0…1 are clamped", [](VST3PluginHost& host) { host.queueParameterChange(1.5, level); }, 1.0 },
        { "from other threads", [](VST3PluginHost& host) {
             std::thread([&] { host.queueParameterChange(0.15, level); }).join();
             std::thread([&] { host.receiveEditorEditForParameter(2, 0.9); }).join();
         }, 0.15 },
        { "the controller's value as an editor edit", [](VST3PluginHost& host) {
             host.setControllerValue(0.35, level);
             host.queueParameterChange(0.8, level);
         }, 0.35 },
        { "both sides", [](VST3PluginHost& host) { host.setNormalizedValue(0.45, level); }, 0.45 },
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<VST3PluginHost> host
            = preparedHost(testBundle("TestEffects"), false, testClassID(testEffectsBundle, 2), false, 64);
        ASSERT_TRUE(host);
        c.queue(*host);
        const ChannelSamples input(2, std::vector<float>(64, 0.25f));
        const ChannelSamples output = processEffect(*host, input, 64);
        EXPECT_FLOAT_EQ(output[0][0], static_cast<float>(0.25 * 2.0 * c.level));
        EXPECT_EQ(output[0].front(), output[0].back());
        // Only the controller operations touch the controller.
        const bool controllerSet = c.name == "the controller's value as an editor edit" || c.name == "both sides";
        EXPECT_EQ(host->normalizedValueForParameter(level), controllerSet ? c.level : 0.5);
        // The queues were emptied by the block.
        EXPECT_EQ(processEffect(*host, input, 64), output);
    }
}

// Realtime hosts hand the values the processor reports to the controller, on the
// main thread, once per batch of blocks.
TEST(VST3PluginHostParameterQueues, HandsTheProcessorsValuesToTheControllerOnTheMainThread)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, 256);
    ASSERT_TRUE(host);
    host->sendNoteOn(69, 1.0f);
    const ChannelSamples output = renderInstrument(*host, 256, 256);
    EXPECT_EQ(host->normalizedValueForParameter(meter), 0.0) << "not before the main thread runs";
    runMainThreadQueue();
    EXPECT_EQ(host->normalizedValueForParameter(meter), TestSignals::peak(output));
    EXPECT_EQ(host->normalizedValueForParameter(notesReceived), 1.0 / 1024.0);
    EXPECT_EQ(host->outputValueCount(), 2) << "meter and note count; the values that did not change are not counted";

    // Several blocks before the main thread runs: the newest value of each survives.
    host->sendNoteOff(69);
    renderInstrument(*host, 256, 256);
    host->sendNoteOn(81, 1.0f);
    renderInstrument(*host, 256, 256);
    runMainThreadQueue();
    EXPECT_EQ(host->normalizedValueForParameter(notesReceived), 2.0 / 1024.0);
    EXPECT_EQ(host->outputValueCount(), 5) << "meter, note count and song position";

    // An offline host keeps its processor's values to itself.
    std::shared_ptr<VST3PluginHost> offline = preparedHost(testBundle("TestInstrument"), true, "", false, 256);
    ASSERT_TRUE(offline);
    offline->sendNoteOn(69, 1.0f);
    renderInstrument(*offline, 256, 256);
    runMainThreadQueue();
    EXPECT_EQ(offline->normalizedValueForParameter(meter), 0.0);
    EXPECT_EQ(offline->outputValueCount(), 0);
}

// A value on its way into the processor is not overwritten by the older value
// coming out of it.
TEST(VST3PluginHostParameterQueues, KeepsTheControllersValueWhileANewOneIsOnItsWay)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, 256);
    ASSERT_TRUE(host);
    host->sendNoteOn(69, 1.0f);
    renderInstrument(*host, 256, 256);
    host->receiveEditorEditForParameter(meter, 0.25);
    host->queueParameterChange(0.5, notesReceived);
    runMainThreadQueue();
    EXPECT_EQ(host->normalizedValueForParameter(meter), 0.0);
    EXPECT_EQ(host->normalizedValueForParameter(notesReceived), 0.0);
    EXPECT_EQ(host->outputValueCount(), 0);
}

// The test controller answers a value set on it by reporting it back as an edit.
// When the host itself hands the processor's value over, that answer is an echo:
// counted, but neither an edit for the processor nor one for the application.
TEST(VST3PluginHostParameterQueues, IgnoresTheControllersEchoOfAHandOver)
{
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", true, 256);
    ASSERT_TRUE(host);
    std::vector<std::pair<ParamID, std::string>> edits;
    host->setParameterEditHandler([&](ParamID id, const std::string& title) { edits.emplace_back(id, title); });

    host->queueParameterChange(0.8, echo);
    renderInstrument(*host, 256, 256);
    const int64_t editsBefore = host->performEditCallCount();
    runMainThreadQueue();
    EXPECT_EQ(host->normalizedValueForParameter(echo), 0.8);
    EXPECT_EQ(host->performEditCallCount(), editsBefore + 1);
    EXPECT_TRUE(edits.empty());

    // Had the echo been queued as an editor edit, it would win over this change.
    host->queueParameterChange(0.3, echo);
    renderInstrument(*host, 256, 256);
    runMainThreadQueue();
    EXPECT_EQ(host->normalizedValueForParameter(echo), 0.3);

    // Set by the application, the controller's answer (begin-edit, perform-edit) is
    // an edit like the user's.
    host->setNormalizedValue(0.6, echo);
    EXPECT_EQ(edits, (std::vector<std::pair<ParamID, std::string>>(2, { echo, "Echo" })));
}

} // namespace VST3PluginHostParameterQueuesTest
