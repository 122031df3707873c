// The plug-in state as one blob: saved from one host and loaded into another,
// with and without the controller's own state; blobs from damaged or hostile
// documents refused before the plug-in sees a byte of them.

#include "HostBlocks.h"

#include "core/HostDiagnostics.h"
#include "hosting/VST3StateBlob.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtEndian>

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Steinberg::Vst::ParamID;
using TestSignals::ChannelSamples;

namespace {

// The test controller's own state: "TWCS", then flags (1: level shown in decibels).
QByteArray testControllerState(uint32_t flags)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<uint32_t>(0x54574353, bytes.data());
    qToLittleEndian<uint32_t>(flags, bytes.data() + 4);
    return bytes;
}

QByteArray lengths(std::initializer_list<uint32_t> values, qsizetype bytesAfter = 0)
{
    QByteArray blob;
    for (const uint32_t value : values) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        blob.append(bytes, 4);
    }
    return blob + QByteArray(bytesAfter, 'x');
}

// A length, then that many bytes, then the second length and its bytes.
QByteArray framed(const QByteArray& component, const QByteArray& controller)
{
    return lengths({ static_cast<uint32_t>(component.size()) }) + component
        + lengths({ static_cast<uint32_t>(controller.size()) }) + controller;
}

TEST(VST3StateBlob, ReadsTheTwoPartsAndWritesThemBack)
{
    const QByteArray blob = framed("component", "ctl") + "ignored";
    std::string reason;
    const std::optional<VST3StateBlob> parts = VST3StateBlob::read(blob, &reason);
    ASSERT_TRUE(parts) << reason;
    EXPECT_EQ(parts->component, "component");
    EXPECT_EQ(parts->controller, "ctl");
    EXPECT_EQ(VST3StateBlob::write(parts->component, parts->controller, &reason), framed("component", "ctl"));
    EXPECT_EQ(VST3StateBlob::write("", "", &reason), lengths({ 0, 0 }));
}

// Lengths are checked against the bytes that are there, in 64-bit arithmetic (a
// length near 2^32 would wrap a 32-bit sum), and the whole is capped.
TEST(VST3StateBlob, RefusesLengthsThatTheBytesDoNotBackAndHugeStates)
{
    const struct {
        const char* name;
        QByteArray blob;
        const char* reason;
    } cases[] = {
        { "3 bytes", QByteArray(3, '\0'), "it has 3 bytes, too few for its first length" },
        { "component past the end", lengths({ 100 }, 10), "its component part claims 100 bytes, but only 10 follow" },
        { "component length near 2^32", lengths({ 0xFFFFFFFC }, 8), "too large" },
        { "no controller length", lengths({ 2 }, 3), "it ends before the length of its controller part" },
        { "controller past the end", lengths({ 1 }, 1) + lengths({ 5 }, 4), "its controller part claims 5 bytes, but only 4 follow" },
        { "controller length near 2^32", lengths({ 0, 0xFFFFFFFF }, 16), "too large" },
        { "component over the cap", lengths({ 300u << 20 }, 4), "too large: it needs 314572808 bytes, and at most 268435456" },
        { "both parts over the cap", lengths({ 1 }, 1) + lengths({ (256u << 20) - 8 }), "too large: it needs 268435457 bytes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(VST3StateBlob::read(c.blob, &reason));
        EXPECT_THAT(reason, HasSubstr(c.reason));
        EXPECT_THAT(reason, StartsWith("The plug-in state is "));
    }
}

TEST(VST3PluginHostState, RoundTripsIntoAnotherHost)
{
    std::shared_ptr<VST3PluginHost> source = preparedHost(testBundle("TestInstrument"), true, "", false, 64);
    ASSERT_TRUE(source);
    const std::pair<ParamID, double> values[] = { { 1, 0.8 }, { 2, 0.7 }, { 6, 0.25 }, { 8, 0.3 } };
    for (const auto& [id, value] : values)
        source->setNormalizedValue(value, id);
    renderInstrument(*source, 64, 64); // the processor takes the values
    const std::optional<QByteArray> state = source->saveState();
    ASSERT_TRUE(state);

    std::shared_ptr<VST3PluginHost> copy = VST3PluginHost::hostWithBundlePath(testBundle("TestInstrument"), true);
    ASSERT_TRUE(copy);
    VST3PluginHost::Error error;
    ASSERT_TRUE(copy->loadState(*state, &error)) << error.message;
    for (const auto& [id, value] : values)
        EXPECT_EQ(copy->normalizedValueForParameter(id), value) << id;
    EXPECT_EQ(copy->latencySamples(), 256) << "the processor has them too";
    EXPECT_EQ(copy->saveState(), state);
}

// The controller's own state (here: the level shown in dB) travels in the blob's
// second part; a component-only blob leaves it alone.
TEST(VST3PluginHostState, CarriesTheControllersOwnStateWhenAsked)
{
    std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(testBundle("TestInstrument"), true);
    ASSERT_TRUE(host);
    const std::optional<QByteArray> state = host->saveState();
    ASSERT_TRUE(state);
    std::string reason;
    const std::optional<VST3StateBlob> parts = VST3StateBlob::read(*state, &reason);
    ASSERT_TRUE(parts) << reason;
    EXPECT_EQ(parts->controller, testControllerState(0));
    const std::optional<QByteArray> componentOnly = host->saveComponentState();
    ASSERT_TRUE(componentOnly);
    EXPECT_EQ(*componentOnly, framed(parts->component.toByteArray(), QByteArray()));

    ASSERT_TRUE(host->loadState(framed(parts->component.toByteArray(), testControllerState(1))));
    EXPECT_EQ(host->displayStringForParameter(1), "0.0 dB");
    ASSERT_TRUE(host->loadComponentState(*componentOnly));
    EXPECT_EQ(host->displayStringForParameter(1), "0.0 dB") << "the controller's own state stays";
    ASSERT_TRUE(host->loadState(*state));
    EXPECT_EQ(host->displayStringForParameter(1), "100 %");
}

// A damaged blob reaches neither component nor controller; the reason goes to the
// caller and the diagnostics log.
TEST(VST3PluginHostState, RefusesADamagedBlobWithoutTouchingThePlugin)
{
    HostDiagnostics::setEnabled(true);
    HostDiagnostics::clear();
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestInstrument"), true, "", false, 64);
    ASSERT_TRUE(host);
    host->setNormalizedValue(0.9, 1);
    const QByteArray damaged = lengths({ 0xFFFFFFF8 }, 12);
    VST3PluginHost::Error error;
    EXPECT_FALSE(host->loadState(damaged, &error));
    const std::string calls = HostDiagnostics::recentCallsText();
    const std::vector<std::string> lines = HostDiagnostics::lines();
    HostDiagnostics::setEnabled(false);
    HostDiagnostics::clear();
    EXPECT_THAT(error.message, StartsWith("The plug-in state is too large"));
    EXPECT_THAT(calls, ::testing::Not(HasSubstr("setState")));
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("state: Test Sine: a saved state was refused: " + error.message));
    EXPECT_EQ(host->normalizedValueForParameter(1), 0.9);

    // A blob whose framing is sound but whose content the plug-in refuses: false,
    // and the host goes on processing as before.
    EXPECT_FALSE(host->loadState(framed("not a state", ""), &error));
    EXPECT_EQ(error.message, "The plugin did not accept the saved state.");
    EXPECT_TRUE(host->isPrepared());
    host->sendNoteOn(60, 1.0f);
    EXPECT_NEAR(TestSignals::peak(renderInstrument(*host, 512, 64)), 0.25 * 2 * 0.9, 0.01);
}

// Loading into a prepared host pauses and resumes it (the test plug-in aborts on
// a state change of the wrong kind); nothing queued before the load reaches the
// loaded state.
TEST(VST3PluginHostState, LoadsIntoAPreparedHostAndDropsWhatWasQueued)
{
    const std::string mono = testClassID(testEffectsBundle, 2);
    std::shared_ptr<VST3PluginHost> host = preparedHost(testBundle("TestEffects"), false, mono, true, 64);
    ASSERT_TRUE(host);
    host->setNormalizedValue(0.25, 1);
    const ChannelSamples input(2, std::vector<float>(64, 0.5f));
    processEffect(*host, input, 64);
    const std::optional<QByteArray> quiet = host->saveState();
    ASSERT_TRUE(quiet);

    host->queueParameterChange(1.0, 1);
    host->receiveEditorEditForParameter(1, 0.75);
    ASSERT_TRUE(host->loadState(*quiet));
    EXPECT_TRUE(host->isPrepared());
    EXPECT_EQ(processEffect(*host, input, 64)[0].back(), 0.25f);
}

// The zam plug-ins keep their parameter values in their state.
TEST(VST3PluginHostState, ZamStatesRoundTripIntoEqualParameters)
{
    for (const char* name : { "ZamCompX2", "ZamDelay" }) {
        SCOPED_TRACE(name);
        std::shared_ptr<VST3PluginHost> source = preparedHost(zamBundle(name), false, "", true, 256);
        ASSERT_TRUE(source);
        const std::vector<VST3ParameterRecord> parameters = source->operableParameters();
        for (size_t i = 0; i < parameters.size(); ++i)
            source->setNormalizedValue(static_cast<double>(i + 1) / static_cast<double>(parameters.size() + 2), parameters[i].id);
        processEffect(*source, stereoTone(256), 256);
        const std::optional<QByteArray> state = source->saveState();
        ASSERT_TRUE(state);

        std::shared_ptr<VST3PluginHost> copy = preparedHost(zamBundle(name), false, "", true, 256);
        ASSERT_TRUE(copy);
        ASSERT_TRUE(copy->loadState(*state));
        processEffect(*copy, stereoTone(256), 256);
        for (const VST3ParameterRecord& parameter : parameters) {
            EXPECT_NEAR(copy->normalizedValueForParameter(parameter.id), source->normalizedValueForParameter(parameter.id), 1e-4)
                << parameter.title;
            EXPECT_EQ(copy->displayStringForParameter(parameter.id), source->displayStringForParameter(parameter.id))
                << parameter.title;
        }
        // Both sound alike from here on: the state holds what the processor uses.
        const ChannelSamples tone = stereoTone(2048);
        EXPECT_EQ(processEffect(*copy, tone, 256), processEffect(*source, tone, 256));
    }
}

} // namespace
