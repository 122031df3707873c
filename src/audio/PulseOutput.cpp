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
                case PulseStreamThread::EventKind::connectionFailed: connectionFailed(); break;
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
    return fallback_ ? fallback_->isRunning() : running_;
}

void PulseOutput::start()
{
    if (fallback_)
        return fallback_->start();
    if (running_)
        return;
    const QAudioDevice device = MediaDevicesSource::outputOrDefault(deviceID_);
    const QAudioFormat format = device.preferredFormat();
    if (device.isNull() || format.sampleRate() <= 0 || format.channelCount() <= 0)
        return;
    running_ = true;
    stream_->open({ device.id(), format.sampleRate(), format.channelCount(), ++generation_ });
}

void PulseOutput::stop()
{
    if (fallback_)
        return fallback_->stop();
    if (!running_)
        return;
    running_ = false;
    stream_->close();
}

bool PulseOutput::setDevice(const QString& uid)
{
    if (fallback_)
        return fallback_->setDevice(uid);
    const QByteArray id = uid.toUtf8();
    if (!MediaDevicesSource::isListed(id))
        return false;
    deviceID_ = id;
    return true;
}

AudioFormat PulseOutput::outputFormat() const
{
    if (fallback_)
        return fallback_->outputFormat();
    const QAudioDevice device = MediaDevicesSource::outputOrDefault(deviceID_);
    if (device.isNull())
        return { 0, 0 };
    const QAudioFormat format = device.preferredFormat();
    return { static_cast<double>(std::max(format.sampleRate(), 0)), std::max(format.channelCount(), 0) };
}

void PulseOutput::replacePlayer()
{
    if (fallback_)
        return fallback_->replacePlayer();
    source_->resetGain();
    stream_->rewrite();
}

void PulseOutput::finishLater(uint64_t serial)
{
    if (unfinishedSerials_.erase(serial) == 0)
        return;
    QMetaObject::invokeMethod(this, [this, serial] { emit bufferFinished(serial); }, Qt::QueuedConnection);
}

void PulseOutput::finishAll()
{
    source_->stopPlayer();
    scheduledSerial_ = 0;
    const std::set<uint64_t> unfinished = unfinishedSerials_;
    for (const uint64_t serial : unfinished)
        finishLater(serial);
}

void PulseOutput::stopPlayer()
{
    if (fallback_)
        return fallback_->stopPlayer();
    source_->stopPlayer();
    stream_->rewrite();
    finishLater(scheduledSerial_);
    scheduledSerial_ = 0;
}

uint64_t PulseOutput::schedule(AudioBufferPtr buffer)
{
    if (fallback_)
        return lastSerial_ = fallback_->schedule(std::move(buffer)) + fallbackSerialOffset_;
    const uint64_t replaced = scheduledSerial_;
    scheduledSerial_ = source_->schedule(std::move(buffer));
    stream_->rewrite();
    lastSerial_ = scheduledSerial_;
    finishLater(replaced);
    unfinishedSerials_.insert(scheduledSerial_);
    return scheduledSerial_;
}

void PulseOutput::startPlayer()
{
    if (fallback_)
        return fallback_->startPlayer();
    source_->setPlaying(true);
    stream_->rewrite();
}

void PulseOutput::pausePlayer()
{
    if (fallback_)
        return fallback_->pausePlayer();
    source_->setPlaying(false);
    stream_->rewrite();
}

void PulseOutput::setPlayerVolume(float volume)
{
    volume_ = volume;
    if (fallback_)
        return fallback_->setPlayerVolume(volume);
    source_->setVolume(volume);
    stream_->rewrite();
}

std::optional<int64_t> PulseOutput::playerSampleTime() const
{
    if (fallback_)
        return fallback_->playerSampleTime();
    if (!running_ || scheduledSerial_ == 0)
        return std::nullopt;
    return source_->heardFrames(scheduledSerial_);
}

void PulseOutput::voiceEnded(uint64_t serial)
{
    if (!fallback_ && unfinishedSerials_.erase(serial) != 0)
        emit bufferFinished(serial);
}

void PulseOutput::openFailed(uint64_t generation)
{
    if (fallback_ || generation != generation_ || !running_)
        return;
    // Nothing will be heard: every buffer on the player is done with, and
    // none may start by itself when the output opens again.
    running_ = false;
    finishAll();
}

void PulseOutput::streamFailed(uint64_t generation)
{
    if (fallback_ || generation != generation_ || !running_)
        return;
    emit configurationChanged();
}

void PulseOutput::connectionLost()
{
    // The next start connects again; one that cannot falls back then.
    if (!fallback_ && running_)
        emit configurationChanged();
}

void PulseOutput::connectionFailed()
{
    if (fallback_)
        return;
    // What was on this player will never be heard; the sink takes over from
    // here with the device, volume and running state as they are.
    finishAll();
    stream_.reset();
    fallbackSerialOffset_ = lastSerial_;
    fallback_ = std::make_unique<AudioSinkOutput>();
    connect(fallback_.get(), &PreviewOutput::bufferFinished, this,
        [this](quint64 serial) { emit bufferFinished(serial + fallbackSerialOffset_); });
    connect(fallback_.get(), &PreviewOutput::configurationChanged, this, &PreviewOutput::configurationChanged);
    if (!deviceID_.isEmpty())
        fallback_->setDevice(QString::fromUtf8(deviceID_));
    fallback_->setPlayerVolume(volume_);
    if (running_)
        fallback_->start();
    running_ = false;
    emit fellBack();
}
