#pragma once

#include "audio/PreviewSource.h"

#include <QAudio>
#include <QAudioDevice>
#include <QAudioSink>
#include <QObject>
#include <QTimer>

#include <memory>

// The audio thread's half of AudioSinkOutput: owns the QAudioSink and the
// PreviewSource it pulls, and keeps the source's bookkeeping going.
//
// Lives on the audio thread; its slots run there, queued from the main thread.
class AudioSinkWorker : public QObject {
    Q_OBJECT
public:
    explicit AudioSinkWorker(QObject* parent = nullptr);
    ~AudioSinkWorker() override;

    // Safe to hand to the main thread: only its producer side is used there.
    PreviewSource* source() const { return source_; }

    // How often the heard position is brought up to date, in milliseconds.
    static constexpr int updateMilliseconds = 10;

public slots:
    // Opens a sink on `device` (the system's default when it is no longer
    // listed) at the rate and channel count given and starts pulling; emits
    // openFailed when that does not work. `generation` names this opening in
    // the signals about it.
    void open(const QAudioDevice& device, int sampleRate, int channelCount, int bufferMilliseconds, quint64 generation);
    void close();

signals:
    void openFailed(quint64 generation);
    // The sink stopped with an error while running (the server went away).
    void sinkFailed(quint64 generation);
    // The scheduled buffer with this serial has been heard to its end.
    void voiceEnded(quint64 serial);

private:
    void update();
    void stateChanged(QAudio::State state);

    PreviewSource* source_; // child of this worker
    std::unique_ptr<QAudioSink> sink_;
    QTimer updateTimer_;
    int sampleRate_ = 0;
    quint64 generation_ = 0;
    bool closing_ = false;
};
