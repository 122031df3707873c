#pragma once

#include "audio/PreviewOutput.h"

#include <QByteArray>

#include <memory>
#include <set>

class AudioSinkOutput;
class PreviewSource;
class PulseStreamThread;

// The preview output over the PulseAudio client library: a playback stream
// with a short queue (PulseStreamThread), written from a thread of its own,
// so that a click is heard within a few tens of milliseconds. Devices are the
// ones Qt Multimedia lists (their ids are the server's sink names).
//
// When the server cannot be reached at all, the output hands everything on to
// an AudioSinkOutput from then on. The main thread never waits for the
// server: requests are left for the stream thread, and the player's state
// travels through the source's atomics. Main thread, like the interface.
class PulseOutput : public PreviewOutput {
    Q_OBJECT
public:
    // `server` is a PulseAudio server address; empty for the usual one.
    // `queueMilliseconds` is how far ahead of the listener the stream is
    // written, the device's own latency included: the wait before a click is
    // heard, and the lateness the output survives on a busy machine.
    explicit PulseOutput(QObject* parent = nullptr, QByteArray server = {},
        int queueMilliseconds = defaultQueueMilliseconds);

    static constexpr int defaultQueueMilliseconds = 40;
    ~PulseOutput() override;

    bool isRunning() const override;
    void start() override;
    void stop() override;
    bool setDevice(const QString& uid) override;
    AudioFormat outputFormat() const override;

    void replacePlayer() override;
    void stopPlayer() override;
    uint64_t schedule(AudioBufferPtr buffer) override;
    void startPlayer() override;
    void pausePlayer() override;
    void setPlayerVolume(float volume) override;
    std::optional<int64_t> playerSampleTime() const override;

    // Whether the output has handed on to Qt Multimedia's sink.
    bool isFallingBack() const { return fallback_ != nullptr; }

signals:
    // The output has just handed on to Qt Multimedia's sink.
    void fellBack();

private:
    void connectionFailed();
    void connectionLost();
    void openFailed(uint64_t generation);
    void streamFailed(uint64_t generation);
    void voiceEnded(uint64_t serial);
    // Announces the buffer's end in a main-thread task of its own, unless it
    // was announced already.
    void finishLater(uint64_t serial);
    // Everything scheduled is done with; nothing may start by itself later.
    void finishAll();

    std::unique_ptr<PreviewSource> source_;
    std::unique_ptr<PulseStreamThread> stream_; // reads source_; ends before it
    std::unique_ptr<AudioSinkOutput> fallback_;
    uint64_t fallbackSerialOffset_ = 0; // the fallback's serials follow this output's own
    QByteArray deviceID_; // empty: the system's default
    bool running_ = false;
    uint64_t generation_ = 0; // of the latest opening
    uint64_t scheduledSerial_ = 0;
    uint64_t lastSerial_ = 0;
    float volume_ = 1.0f;
    std::set<uint64_t> unfinishedSerials_; // scheduled, bufferFinished not yet emitted
};
