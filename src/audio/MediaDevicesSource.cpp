#include "audio/MediaDevicesSource.h"

#include <QAudioDevice>
#include <QAudioFormat>

MediaDevicesSource::MediaDevicesSource(QObject* parent)
    : AudioDeviceSource(parent)
{
    connect(&mediaDevices_, &QMediaDevices::audioOutputsChanged, this, &AudioDeviceSource::changed);
    connect(&watch_, &QTimer::timeout, this, &AudioDeviceSource::changed);
    watch_.start(watchIntervalMilliseconds);
}

std::vector<AudioDeviceSource::Output> MediaDevicesSource::outputs()
{
    std::vector<Output> result;
    for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
        // The preferred format is the device's own: on the sound server, a sink's
        // rate and its full channel count. maximumChannelCount is no measure of
        // the device; the server's backend reports its own limit (32) for every one.
        const QAudioFormat format = device.preferredFormat();
        result.push_back({ QString::fromUtf8(device.id()), device.description(),
            format.sampleRate() > 0 ? static_cast<double>(format.sampleRate()) : 0.0, format.channelCount() });
    }
    return result;
}

QString MediaDevicesSource::defaultOutputUID()
{
    return QString::fromUtf8(QMediaDevices::defaultAudioOutput().id());
}
