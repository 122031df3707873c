#include "audio/PulseOutput.h"

#include "audio/AudioSinkOutput.h"
#include "audio/MediaDevicesSource.h"
#include "audio/PreviewSource.h"
#include "audio/PulseStreamThread.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaObject>

#include <algorithm>

PulseOutput::PulseOutput(QObject* parent, QByteArray server, int leadMilliseconds, int queueMilliseconds)
    : PreviewOutput(parent)
    , source_(std::make_unique<PreviewSource>())
{
    QByteArray clientName = QCoreApplication::applicationName().toUtf8();
    if (clientName.isEmpty())
        clientName = "Tidewhelk";
    // Qt Multimedia connects to the server when its devices are first asked
    // for, setting the umask for a moment as ours does: ours comes after it,
    // so that the two never overlap at start.
    QMediaDevices::audioOutputs();
    // Events come on the stream thread and are handled in main-thread tasks of
    // their own; none is delivered once this object is gone.
    stream_ = std::make_unique<PulseStreamThread>(*source_, std::move(server), clientName, leadMilliseconds, queueMilliseconds,
        [this](PulseStreamThread::Event event) {
            QMetaObject::invokeMethod(this, [this, event] {
                switch (event.kind) {
                case PulseStreamThread::EventKind::connectionFailed: connectionFailed(event.value); break;
                case PulseStreamThread::EventKind::connectionLost: connectionLost(); break;
                case PulseStreamThread::EventKind::openFailed: openFailed(event.value); break;
                case PulseStreamThread::EventKind::streamFailed: streamFailed(event.value); break;
                case PulseStreamThread::EventKind::voiceEnded: voiceEnded(event.value); break;
                }
            }, Qt::QueuedConnection);
        });
}

PulseOutput::~PulseOutput()
{
    // The stream thread reads the source until it has ended.
    stream_.reset();
}

bool PulseOutput::isRunning() const
{
    return running_;
}

void PulseOutput::openStream()
{
    const QAudioDevice device = MediaDevicesSource::outputOrDefault(deviceID_);
    const QAudioFormat format = device.preferredFormat();
    serverFailed_ = false;
    stream_->open({ device.id(), format.sampleRate(), format.channelCount(), ++generation_ });
}

void PulseOutput::start()
{
    if (running_)
        return;
    const QAudioDevice device = MediaDevicesSource::outputOrDefault(deviceID_);
    const QAudioFormat format = device.preferredFormat();
    if (device.isNull() || format.sampleRate() <= 0 || format.channelCount() <= 0)
        return;
    running_ = true;
    // A try of the server's own: the sink stands down until it fails.
    if (sink_)
        sink_->stop();
    openStream();
}

void PulseOutput::stop()
{
    if (!running_)
        return;
    running_ = false;
    stream_->close();
    if (sink_)
        sink_->stop();
}

bool PulseOutput::setDevice(const QString& uid)
{
    const QByteArray id = uid.toUtf8();
    if (!MediaDevicesSource::isListed(id))
        return false;
    deviceID_ = id;
    if (sink_)
        sink_->setDevice(uid);
    return true;
}

AudioFormat PulseOutput::outputFormat() const
{
    // Qt's sink runs at the same format: both take it from Qt's device list.
    const QAudioDevice device = MediaDevicesSource::outputOrDefault(deviceID_);
    if (device.isNull())
        return { 0, 0 };
    const QAudioFormat format = device.preferredFormat();
    return { static_cast<double>(std::max(format.sampleRate(), 0)), std::max(format.channelCount(), 0) };
}

AudioSinkOutput& PulseOutput::sink()
{
    if (!sink_) {
        sink_ = std::make_unique<AudioSinkOutput>();
        connect(sink_.get(), &PreviewOutput::bufferFinished, this, &PulseOutput::sinkFinished);
        // The sink's device failing matters only while it carries the play.
        connect(sink_.get(), &PreviewOutput::configurationChanged, this, [this] {
            if (onSink_)
                emit configurationChanged();
        });
        if (!deviceID_.isEmpty())
            sink_->setDevice(QString::fromUtf8(deviceID_));
        sink_->setPlayerVolume(volume_);
    }
    return *sink_;
}

void PulseOutput::sinkFinished(quint64 sinkSerial)
{
    // Delivered as a main-thread task of its own.
    if (!onSink_ || sinkSerial != sinkSerial_)
        return;
    onSink_ = false;
    if (unfinishedSerials_.erase(scheduledSerial_) != 0)
        emit bufferFinished(scheduledSerial_);
}

void PulseOutput::leaveSink()
{
    if (!onSink_)
        return;
    onSink_ = false;
    sink_->stopPlayer();
}

void PulseOutput::replacePlayer()
{
    source_->resetGain();
    stream_->rewrite();
    if (sink_)
        sink_->replacePlayer();
}

void PulseOutput::finishLater(uint64_t serial)
{
    if (unfinishedSerials_.erase(serial) == 0)
        return;
    QMetaObject::invokeMethod(this, [this, serial] { emit bufferFinished(serial); }, Qt::QueuedConnection);
}

void PulseOutput::finishAll()
{
    leaveSink();
    source_->stopPlayer();
    scheduled_.reset();
    scheduledSerial_ = 0;
    playing_ = false;
    const std::set<uint64_t> unfinished = unfinishedSerials_;
    for (const uint64_t serial : unfinished)
        finishLater(serial);
}

void PulseOutput::stopPlayer()
{
    leaveSink();
    source_->stopPlayer();
    stream_->rewrite();
    finishLater(scheduledSerial_);
    scheduled_.reset();
    scheduledSerial_ = 0;
    playing_ = false;
}

uint64_t PulseOutput::schedule(PreviewBufferPtr buffer)
{
    leaveSink();
    // After a failure every play tries the server again; should that fail
    // too, the play goes on to the sink (connectionFailed).
    if (running_ && serverFailed_) {
        if (sink_)
            sink_->stop();
        openStream();
    }
    const uint64_t replaced = scheduledSerial_;
    scheduled_ = buffer;
    scheduledSerial_ = source_->schedule(std::move(buffer));
    stream_->rewrite();
    finishLater(replaced);
    unfinishedSerials_.insert(scheduledSerial_);
    return scheduledSerial_;
}

void PulseOutput::startPlayer()
{
    playing_ = true;
    source_->setPlaying(true);
    stream_->rewrite();
    if (onSink_)
        sink_->startPlayer();
}

void PulseOutput::pausePlayer()
{
    playing_ = false;
    source_->setPlaying(false);
    stream_->rewrite();
    if (onSink_)
        sink_->pausePlayer();
}

void PulseOutput::setPlayerVolume(float volume)
{
    volume_ = volume;
    source_->setVolume(volume);
    stream_->rewrite();
    if (sink_)
        sink_->setPlayerVolume(volume);
}

std::optional<int64_t> PulseOutput::playerSampleTime() const
{
    if (onSink_)
        return sink_->playerSampleTime();
    if (!running_ || scheduledSerial_ == 0)
        return std::nullopt;
    return source_->heardFrames(scheduledSerial_);
}

void PulseOutput::voiceEnded(uint64_t serial)
{
    if (unfinishedSerials_.erase(serial) != 0)
        emit bufferFinished(serial);
}

void PulseOutput::openFailed(uint64_t generation)
{
    if (generation != generation_ || !running_)
        return;
    // Nothing will be heard: every buffer on the player is done with, and
    // none may start by itself when the output opens again.
    running_ = false;
    finishAll();
}

void PulseOutput::streamFailed(uint64_t generation)
{
    if (generation != generation_ || !running_)
        return;
    emit configurationChanged();
}

void PulseOutput::connectionLost()
{
    // The re-routing tries the server again; while it is down, that try fails
    // and the sink takes over until the next one.
    serverFailed_ = true;
    if (running_)
        emit configurationChanged();
}

void PulseOutput::connectionFailed(uint64_t generation)
{
    // A failure of an older try says nothing about the latest one.
    if (generation != generation_ || serverFailed_)
        return;
    serverFailed_ = true;
    if (!running_)
        return;
    // The sink plays in the server's place the play that waited for the
    // server: nothing of it was heard, so it starts from its first frame.
    if (scheduledSerial_ != 0 && unfinishedSerials_.contains(scheduledSerial_) && !onSink_) {
        AudioSinkOutput& fallback = sink();
        fallback.start();
        source_->stopPlayer();
        fallback.replacePlayer();
        sinkSerial_ = fallback.schedule(scheduled_);
        onSink_ = true;
        if (playing_)
            fallback.startPlayer();
    }
    emit fellBack();
}
