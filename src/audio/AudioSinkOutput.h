#pragma once

#include "audio/PreviewOutput.h"

#include <QAudioDevice>
#include <QThread>

#include <set>
#include <memory>

class AudioSinkWorker;
class PreviewSource;

// The preview output over Qt Multimedia: a QAudioSink on a thread of its own
// pulls a PreviewSource. In Qt 6.4 a pull-mode sink is fed from its thread's
// event loop, so the main thread being busy never makes a preview drop out.
//
// The main thread never waits for the audio thread: opening and closing the
// sink are queued to it, and the player's state travels through the source's
// atomics. Main thread, like the interface.
class AudioSinkOutput : public PreviewOutput {
    Q_OBJECT
public:
    explicit AudioSinkOutput(QObject* parent = nullptr);
    ~AudioSinkOutput() override;

    bool isRunning() const override { return running_; }
    void start() override;
    void stop() override;
    bool setDevice(const QString& uid) override;
    AudioFormat outputFormat() const override;

    void replacePlayer() override;
    void stopPlayer() override;
    uint64_t schedule(PreviewBufferPtr buffer) override;
    void startPlayer() override;
    void pausePlayer() override;
    void setPlayerVolume(float volume) override;
    std::optional<int64_t> playerSampleTime() const override;

    // How much audio the sink keeps queued ahead of the device, in milliseconds.
    static constexpr int bufferMilliseconds = 80;

private:
    // The device to open: the routed one while it is listed, else the
    // system's default; a null device when there is none.
    QAudioDevice deviceToOpen() const;
    // Announces the buffer's end in a main-thread task of its own, unless it
    // was announced already.
    void finishLater(uint64_t serial);
    void voiceEnded(quint64 serial);
    void openFailed(quint64 generation);
    void sinkFailed(quint64 generation);

    QThread thread_;
    AudioSinkWorker* worker_ = nullptr; // lives on thread_, deleted when it ends
    PreviewSource* source_ = nullptr; // owned by the worker
    QByteArray deviceID_; // empty: the system's default
    bool running_ = false;
    quint64 generation_ = 0; // of the latest opening
    uint64_t scheduledSerial_ = 0;
    std::set<uint64_t> unfinishedSerials_; // scheduled, bufferFinished not yet emitted
};
