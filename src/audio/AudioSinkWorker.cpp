/*
 * Runs one QAudioSink at a time, which pulls its samples from the preview source. Opening closes
 * the previous sink, picks a device and sample type, resets the source and starts the timer. Each
 * tick turns the sink's played time into frames for the source and passes on the end of a buffer.
 */
#include "audio/AudioSinkWorker.h"

#include "audio/MediaDevicesSource.h"

#include <QAudioFormat>
#include <QMediaDevices>

AudioSinkWorker::AudioSinkWorker(QObject* parent)
    : QObject(parent)
    , source_(new PreviewSource(this))
    , updateTimer_(this)
{
    updateTimer_.setTimerType(Qt::PreciseTimer);
    updateTimer_.setInterval(updateMilliseconds);
    connect(&updateTimer_, &QTimer::timeout, this, &AudioSinkWorker::update);
}

AudioSinkWorker::~AudioSinkWorker()
{
    // The source is a child, deleted only in the QObject destructor, so the sink that pulls it has
    // to go first.
    close();
}

void AudioSinkWorker::open(const QAudioDevice& requested, int sampleRate, int channelCount, int bufferMilliseconds, quint64 generation)
{
    close();
    generation_ = generation;
    // Qt 6.4 waits forever for a stream on a device that no longer exists, so
    // the device is checked against the list right before it is opened.
    QAudioDevice device = MediaDevicesSource::isListed(requested.id()) ? requested : QMediaDevices::defaultAudioOutput();
    if (device.isNull() || sampleRate <= 0 || channelCount <= 0) {
        emit openFailed(generation_);
        return;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channelCount);
    format.setSampleFormat(QAudioFormat::Float);
    PreviewSampleType sampleType = PreviewSampleType::float32;
    if (!device.isFormatSupported(format)) {
        format.setSampleFormat(QAudioFormat::Int16);
        sampleType = PreviewSampleType::int16;
    }
    if (!device.isFormatSupported(format)) {
        emit openFailed(generation_);
        return;
    }

    // Must precede start: the pull divides by the frame size set here, and its frame count
    // restarts at zero along with the new sink's played time.
    source_->beginStream(channelCount, sampleType);
    sampleRate_ = sampleRate;
    sink_ = std::make_unique<QAudioSink>(device, format);
    // bytesForDuration takes microseconds: 80 ms at 48000 Hz, stereo float, is 3840 frames or
    // 30720 bytes.
    sink_->setBufferSize(format.bytesForDuration(static_cast<qint64>(bufferMilliseconds) * 1000));
    connect(sink_.get(), &QAudioSink::stateChanged, this, &AudioSinkWorker::stateChanged);
    sink_->start(source_);
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        // Keeps a state change during teardown from being reported as sinkFailed too.
        closing_ = true;
        sink_.reset();
        closing_ = false;
        emit openFailed(generation_);
        return;
    }
    updateTimer_.start();
}

void AudioSinkWorker::close()
{
    updateTimer_.stop();
    if (!sink_)
        return;
    closing_ = true;
    sink_->stop();
    sink_.reset();
    closing_ = false;
}

void AudioSinkWorker::update()
{
    if (!sink_)
        return;
    // Microseconds to frames: 500000 at 48000 Hz gives 24000.
    const int64_t played = sink_->processedUSecs() * sampleRate_ / 1000000;
    if (const uint64_t ended = source_->update(played))
        emit voiceEnded(ended);
}

void AudioSinkWorker::stateChanged(QAudio::State state)
{
    if (closing_ || state != QAudio::StoppedState || !sink_ || sink_->error() == QAudio::NoError)
        return;
    // The sink is the sender of this signal, so it is left for the next open or close to delete.
    updateTimer_.stop();
    emit sinkFailed(generation_);
}
