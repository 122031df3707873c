/*
 * Plays preview buffers through a sink worked on a thread of its own. Opening and closing are
 * posted to the worker, while player commands go directly to the source object it provides. Each
 * scheduled buffer's serial stays in unfinishedSerials_ until its end is claimed, by the worker's
 * report, a stop, a replacement or a failed open; whichever comes first removes it, so an end is
 * announced once.
 */
#include "audio/AudioSinkOutput.h"

#include "audio/AudioSinkWorker.h"
#include "audio/MediaDevicesSource.h"

#include <QMetaObject>

AudioSinkOutput::AudioSinkOutput(QObject* parent)
    : PreviewOutput(parent)
{
    thread_.setObjectName(QStringLiteral("preview audio"));
    // Made without a parent, because Qt does not move an object that has one to another thread.
    // The finished connection below deletes it instead.
    worker_ = new AudioSinkWorker;
    source_ = worker_->source();
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &AudioSinkWorker::voiceEnded, this, &AudioSinkOutput::voiceEnded);
    connect(worker_, &AudioSinkWorker::openFailed, this, &AudioSinkOutput::openFailed);
    connect(worker_, &AudioSinkWorker::sinkFailed, this, &AudioSinkOutput::sinkFailed);
    thread_.start(QThread::TimeCriticalPriority);
}

AudioSinkOutput::~AudioSinkOutput()
{
    QMetaObject::invokeMethod(worker_, &AudioSinkWorker::close, Qt::QueuedConnection);
    thread_.quit();
    // The thread must have ended before thread_ is destroyed; Qt aborts the program when a running
    // QThread is destroyed.
    thread_.wait();
}

QAudioDevice AudioSinkOutput::deviceToOpen() const
{
    return MediaDevicesSource::outputOrDefault(deviceID_);
}

void AudioSinkOutput::start()
{
    if (running_)
        return;
    const QAudioDevice device = deviceToOpen();
    const QAudioFormat format = device.preferredFormat();
    if (device.isNull() || format.sampleRate() <= 0 || format.channelCount() <= 0)
        return;
    // Means that opening was requested, not that it succeeded; openFailed() takes it back.
    running_ = true;
    // Ties a failure report to its open: after open 1, a stop and open 2, a late report carrying 1
    // is ignored.
    const quint64 generation = ++generation_;
    QMetaObject::invokeMethod(worker_, [worker = worker_, device, format, generation] {
        worker->open(device, format.sampleRate(), format.channelCount(), bufferMilliseconds, generation);
    }, Qt::QueuedConnection);
}

void AudioSinkOutput::stop()
{
    if (!running_)
        return;
    running_ = false;
    QMetaObject::invokeMethod(worker_, &AudioSinkWorker::close, Qt::QueuedConnection);
}

bool AudioSinkOutput::setDevice(const QString& uid)
{
    const QByteArray id = uid.toUtf8();
    if (!MediaDevicesSource::isListed(id))
        return false;
    // Only remembered here; an output that is already open keeps its device until stop() and
    // start().
    deviceID_ = id;
    return true;
}

AudioFormat AudioSinkOutput::outputFormat() const
{
    const QAudioDevice device = deviceToOpen();
    if (device.isNull())
        return { 0, 0 };
    const QAudioFormat format = device.preferredFormat();
    // Negative values become 0, which the engine takes as no usable format.
    return { static_cast<double>(std::max(format.sampleRate(), 0)), std::max(format.channelCount(), 0) };
}

void AudioSinkOutput::replacePlayer()
{
    source_->resetGain();
}

void AudioSinkOutput::finishLater(uint64_t serial)
{
    if (unfinishedSerials_.erase(serial) == 0)
        return;
    // Queued, so that listeners hear of the end only after the call that caused it has returned.
    QMetaObject::invokeMethod(this, [this, serial] { emit bufferFinished(serial); }, Qt::QueuedConnection);
}

void AudioSinkOutput::stopPlayer()
{
    source_->stopPlayer();
    finishLater(scheduledSerial_);
    scheduledSerial_ = 0;
}

uint64_t AudioSinkOutput::schedule(PreviewBufferPtr buffer)
{
    const uint64_t replaced = scheduledSerial_;
    scheduledSerial_ = source_->schedule(std::move(buffer));
    finishLater(replaced);
    // The worker's report arrives through the main thread's event loop, so it cannot be handled
    // before the serial is in the set.
    unfinishedSerials_.insert(scheduledSerial_);
    return scheduledSerial_;
}

void AudioSinkOutput::startPlayer()
{
    source_->setPlaying(true);
}

void AudioSinkOutput::pausePlayer()
{
    source_->setPlaying(false);
}

void AudioSinkOutput::setPlayerVolume(float volume)
{
    source_->setVolume(volume);
}

std::optional<int64_t> AudioSinkOutput::playerSampleTime() const
{
    if (!running_ || scheduledSerial_ == 0)
        return std::nullopt;
    return source_->heardFrames(scheduledSerial_);
}

void AudioSinkOutput::voiceEnded(quint64 serial)
{
    // Delivered from the audio thread as a main-thread task of its own.
    if (unfinishedSerials_.erase(serial) != 0)
        emit bufferFinished(serial);
}

void AudioSinkOutput::openFailed(quint64 generation)
{
    if (generation != generation_ || !running_)
        return;
    // Nothing will be heard: every buffer on the player is done with, and
    // none may start by itself when the output opens again.
    running_ = false;
    source_->stopPlayer();
    scheduledSerial_ = 0;
    // finishLater() erases from the set, which would invalidate the loop's iterator, so the loop
    // runs over a copy.
    const std::set<uint64_t> unfinished = unfinishedSerials_;
    for (const uint64_t serial : unfinished)
        finishLater(serial);
}

void AudioSinkOutput::sinkFailed(quint64 generation)
{
    if (generation != generation_ || !running_)
        return;
    // running_ stays true, so that a listener's stop() still closes the worker and its start()
    // opens it again.
    emit configurationChanged();
}
