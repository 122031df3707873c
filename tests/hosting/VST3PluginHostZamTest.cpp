// Real plug-ins through the bridge: a tone through the zam reverb, compressor and
// delay, a parameter change that the compressor hears, and its meters handed
// back to its controller.

#include "HostBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

using Steinberg::Vst::ParamID;
using TestSignals::ChannelSamples;

namespace {

double rms(const std::vector<float>& samples, size_t first, size_t end)
{
    double sum = 0.0;
    for (size_t i = first; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - first));
}

float largestDifference(const ChannelSamples& a, const ChannelSamples& b)
{
    float largest = 0.0f;
    for (size_t channel = 0; channel < a.size(); ++channel) {
        for (size_t i = 0; i < a[channel].size(); ++i)
            largest = std::max(largest, std::fabs(a[channel][i] - b[channel][i]));
    }
    return largest;
}

TEST(VST3PluginHostZam, ATonePassesThroughReverbCompressorAndDelay)
{
    const ChannelSamples tone = stereoTone(44100);
    const struct {
        const char* name;
        // Whether the plug-in's defaults change a steady tone at -6 dBFS.
        bool changesTheTone;
    } cases[] = { { "ZamVerb", true }, { "ZamCompX2", false }, { "ZamDelay", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<VST3PluginHost> host = preparedHost(zamBundle(c.name), false, "", false, 512);
        ASSERT_TRUE(host);
        const ChannelSamples output = processEffect(*host, tone, 512);
        EXPECT_TRUE(TestSignals::allFinite(output));
        EXPECT_GT(rms(output[0], 22050, 44100), 0.05);
        if (c.changesTheTone)
            EXPECT_GT(largestDifference(output, tone), 0.05f);
        else
            EXPECT_LT(largestDifference(output, tone), 0.01f);
    }
}

TEST(VST3PluginHostZam, TheCompressorHearsAQueuedThresholdAndReportsItsGainReduction)
{
    constexpr ParamID threshold = 7;
    constexpr ParamID gainReduction = 12;
    std::shared_ptr<VST3PluginHost> host = preparedHost(zamBundle("ZamCompX2"), false, "", true, 512);
    ASSERT_TRUE(host);
    const ChannelSamples tone = stereoTone(22050);
    const double before = rms(processEffect(*host, tone, 512)[0], 11025, 22050);
    host->queueParameterChange(0.0, threshold);
    const double after = rms(processEffect(*host, tone, 512)[0], 11025, 22050);
    EXPECT_LT(after, before * 0.1) << "a threshold of -80 dB";

    // The queue went to the processor alone; its state tells the controller.
    EXPECT_EQ(host->normalizedValueForParameter(threshold), 1.0);
    const std::optional<QByteArray> state = host->saveComponentState();
    ASSERT_TRUE(state);
    ASSERT_TRUE(host->loadComponentState(*state));
    EXPECT_EQ(host->normalizedValueForParameter(threshold), 0.0);
    EXPECT_EQ(host->displayStringForParameter(threshold), "-80.000000");

    // The meter the processor writes every block reaches the controller.
    processEffect(*host, tone, 512);
    runMainThreadQueue();
    EXPECT_GT(host->normalizedValueForParameter(gainReduction), 0.1);
    EXPECT_GT(host->outputValueCount(), 0);
}

} // namespace
