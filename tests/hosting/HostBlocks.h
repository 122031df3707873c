#pragma once

// Driving a prepared host block by block, as the editor audio thread and the
// render jobs do, and running what hosts queue for the main thread.

#include "HostingTestSupport.h"
#include "support/TestSignals.h"

#include "hosting/VST3PluginHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <string>

constexpr double hostTestSampleRate = 44100.0;

// A host of the class, prepared at 44.1 kHz; none, with the test failed, when it
// cannot be made or prepared.
inline std::shared_ptr<VST3PluginHost> preparedHost(const std::string& bundle, bool isInstrument,
    const std::string& classID, bool realtime, int32_t maxBlockSize = 512)
{
    VST3PluginHost::Error error;
    std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(bundle, isInstrument, classID, &error);
    if (!host) {
        ADD_FAILURE() << bundle << ": " << error.message;
        return nullptr;
    }
    if (!host->prepareWithSampleRate(hostTestSampleRate, maxBlockSize, realtime, &error)) {
        ADD_FAILURE() << bundle << ": " << error.message;
        return nullptr;
    }
    return host;
}

// Runs the restart requests and processor-to-controller hand-overs that hosts
// queued for the main thread.
inline void runMainThreadQueue()
{
    QCoreApplication::sendPostedEvents();
}

// Two channels of `frames` zeros.
inline TestSignals::ChannelSamples stereoSilence(size_t frames)
{
    return TestSignals::ChannelSamples(2, std::vector<float>(frames, 0.0f));
}

// The stereo `input` through an effect host in blocks of at most `blockSize`
// frames; every block must succeed.
inline TestSignals::ChannelSamples processEffect(
    VST3PluginHost& host, const TestSignals::ChannelSamples& input, int32_t blockSize)
{
    const size_t frames = input[0].size();
    TestSignals::ChannelSamples output = stereoSilence(frames);
    for (size_t start = 0; start < frames; start += static_cast<size_t>(blockSize)) {
        const auto length = static_cast<int32_t>(std::min(frames - start, static_cast<size_t>(blockSize)));
        EXPECT_TRUE(host.processLeftIn(
            &input[0][start], &input[1][start], &output[0][start], &output[1][start], length));
    }
    return output;
}

// `frames` frames of an instrument host in blocks of at most `blockSize` frames.
inline TestSignals::ChannelSamples renderInstrument(VST3PluginHost& host, size_t frames, int32_t blockSize)
{
    TestSignals::ChannelSamples output = stereoSilence(frames);
    for (size_t start = 0; start < frames; start += static_cast<size_t>(blockSize)) {
        const auto length = static_cast<int32_t>(std::min(frames - start, static_cast<size_t>(blockSize)));
        EXPECT_TRUE(host.processInstrumentLeftOut(&output[0][start], &output[1][start], length));
    }
    return output;
}

// A stereo sine of 440 Hz at amplitude 0.5, the same on both channels.
inline TestSignals::ChannelSamples stereoTone(size_t frames, float amplitude = 0.5f)
{
    return TestSignals::channelsOf(
        *TestSignals::sine(2, static_cast<int64_t>(frames), hostTestSampleRate, 440.0, amplitude));
}
