#include "audio/MediaDevicesSource.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <algorithm>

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

bool MediaDevicesSource::isListed(const QByteArray& id)
{
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    return std::any_of(outputs.begin(), outputs.end(), [&](const QAudioDevice& device) { return device.id() == id; });
}

QAudioDevice MediaDevicesSource::outputOrDefault(const QByteArray& id)
{
    if (!id.isEmpty()) {
        for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
            if (device.id() == id)
                return device;
        }
    }
    return QMediaDevices::defaultAudioOutput();
}
