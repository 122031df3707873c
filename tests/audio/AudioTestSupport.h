#pragma once

#include "audio/AudioDeviceSource.h"
#include "audio/PreviewOutput.h"
#include "core/AudioBuffer.h"

#include <QTest>

#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace AudioTest {

// Waits, serving the event loop, until `condition` holds or `milliseconds` pass.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = 10000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// A device list the test edits; `announce` tells the listeners.
class FakeDeviceSource : public AudioDeviceSource {
public:
    std::vector<Output> list;
    QString defaultUID;

    std::vector<Output> outputs() override { return list; }
    QString defaultOutputUID() override { return defaultUID; }
    void announce() { emit changed(); }
};

// Waits until `buffer` is written whole (its conversion runs on another
// thread) and answers it as one buffer; none when that takes over 10 s.
inline AudioBufferPtr wholeBuffer(const PreviewBufferPtr& buffer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!buffer->progress().complete && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return buffer->buffer();
}

// An output that only records what it is told. Devices it knows are routable
// by uid, each with its format; the player's time is set by the test. A
// scheduled buffer is recorded once it is written whole.
class FakeOutput : public PreviewOutput {
public:
    struct Scheduled {
        AudioBufferPtr buffer;
        uint64_t serial = 0;
    };

    std::map<QString, AudioFormat> knownDevices; // uid → format
    QString device; // the routed uid
    AudioFormat fallbackFormat { 44100, 2 }; // before any device is routed
    bool running = false;
    bool startFails = false;
    int starts = 0;
    int stops = 0;

    std::vector<Scheduled> scheduled;
    bool playing = false;
    int pauses = 0;
    int playerStops = 0;
    int playerReplacements = 0;
    std::vector<float> volumes { 1.0f }; // every volume set, in order
    std::vector<float> volumesOnASound; // those set while a scheduled sound was on the player
    std::optional<int64_t> sampleTime;

    bool isRunning() const override { return running; }
    void start() override
    {
        ++starts;
        running = !startFails;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    bool setDevice(const QString& uid) override
    {
        if (!knownDevices.contains(uid))
            return false;
        device = uid;
        return true;
    }
    AudioFormat outputFormat() const override
    {
        const auto found = knownDevices.find(device);
        return found == knownDevices.end() ? fallbackFormat : found->second;
    }
    void replacePlayer() override { ++playerReplacements; }
    void stopPlayer() override
    {
        ++playerStops;
        playing = false;
        sampleTime.reset();
    }
    uint64_t schedule(PreviewBufferPtr buffer) override
    {
        scheduled.push_back({ wholeBuffer(buffer), scheduled.size() + 1 });
        sampleTime = 0;
        return scheduled.back().serial;
    }
    void startPlayer() override { playing = true; }
    void pausePlayer() override
    {
        ++pauses;
        playing = false;
    }
    void setPlayerVolume(float volume) override
    {
        volumes.push_back(volume);
        if (sampleTime)
            volumesOnASound.push_back(volume);
    }
    std::optional<int64_t> playerSampleTime() const override { return sampleTime; }

    float volume() const { return volumes.back(); }
    // The output is done with the buffer scheduled `index`-th (0-based).
    void finish(size_t index) { emit bufferFinished(scheduled.at(index).serial); }
    void failConfiguration() { emit configurationChanged(); }
};

} // namespace AudioTest
