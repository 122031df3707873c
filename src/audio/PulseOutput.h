#pragma once

#include "audio/PreviewOutput.h"

#include <QByteArray>

#include <memory>
#include <set>

class AudioSinkOutput;
class PreviewSource;
class PulseStreamThread;

// The preview output over the PulseAudio client library: a playback stream
// with a deep queue (PulseStreamThread), written from a thread of its own and
// written over from a short lead on whenever the player changes, so that a
// click is heard within a few tens of milliseconds and a busy machine does not
// break the sound up. Devices are the ones Qt Multimedia lists (their ids are
// the server's sink names).
//
// When the server cannot be reached, a play goes through Qt Multimedia's sink
// (an AudioSinkOutput) instead, whole from its first frame. No such fallback
// lasts: after a lost or failed connection every start, device change and
// play tries the server again, and only a play whose try fails goes through
// the sink. The main thread never waits for the server: requests are left for
// the stream thread, and the player's state travels through the source's
// atomics. Main thread, like the interface.
class PulseOutput : public PreviewOutput {
    Q_OBJECT
public:
    // `server` is a PulseAudio server address; empty for the usual one.
    // `queueMilliseconds` is how much the stream keeps queued on the server:
    // how late the server may be in taking the stream before it runs dry. A
    // play is written where the server reads next, so it is heard after the
    // device's short buffer whatever the queue; `leadMilliseconds` is how far
    // ahead of where the server reads any other change (volume, pause, stop)
    // is written, and so about how soon it is heard.
    explicit PulseOutput(QObject* parent = nullptr, QByteArray server = {},
        int leadMilliseconds = defaultLeadMilliseconds, int queueMilliseconds = defaultQueueMilliseconds);

    static constexpr int defaultLeadMilliseconds = 20;
    static constexpr int defaultQueueMilliseconds = 200;
    ~PulseOutput() override;

    bool isRunning() const override;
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

    // Whether the latest try to reach the server failed (or its connection
    // broke): the next play tries again, and goes through Qt Multimedia's sink
    // should that try fail too.
    bool isFallingBack() const { return serverFailed_; }

signals:
    // A try to reach the server failed while the output runs; a play that
    // waited for the server has gone on to Qt Multimedia's sink.
    void fellBack();

private:
    // Asks the stream thread for a stream on the routed device under a new
    // generation (after a failure, a new try to reach the server).
    void openStream();
    void connectionFailed(uint64_t generation);
    void connectionLost();
    void openFailed(uint64_t generation);
    void streamFailed(uint64_t generation);
    void voiceEnded(uint64_t serial);
    // Announces the buffer's end in a main-thread task of its own, unless it
    // was announced already.
    void finishLater(uint64_t serial);
    // Everything scheduled is done with; nothing may start by itself later.
    void finishAll();
    // The sink, made on first use; it follows the routed device and volume.
    AudioSinkOutput& sink();
    // The play on the sink is done with (its serial there is `sinkSerial`).
    void sinkFinished(quint64 sinkSerial);
    // Takes the play off the sink (it stops there); the sink itself runs on.
    void leaveSink();

    std::unique_ptr<PreviewSource> source_;
    std::unique_ptr<PulseStreamThread> stream_; // reads source_; ends before it
    std::unique_ptr<AudioSinkOutput> sink_;
    QByteArray deviceID_; // empty: the system's default
    bool running_ = false;
    bool serverFailed_ = false; // the latest try to reach the server failed, or its connection broke
    uint64_t generation_ = 0; // of the latest opening
    // The play: its buffer and serial (this output's own, wherever it plays),
    // whether it plays, and where it went when the server could not be reached.
    PreviewBufferPtr scheduled_;
    uint64_t scheduledSerial_ = 0;
    bool playing_ = false;
    bool onSink_ = false;
    uint64_t sinkSerial_ = 0; // the play's serial on the sink
    float volume_ = 1.0f;
    std::set<uint64_t> unfinishedSerials_; // scheduled, bufferFinished not yet emitted
};
