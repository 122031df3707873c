#pragma once

#include "audio/AudioDeviceSource.h"

#include <QMediaDevices>
#include <QTimer>

// The output devices as Qt Multimedia lists them. Qt 6.4 announces list
// changes only unreliably and changes of the default device not at all, so
// the source also asks its listeners to look again once a second; they
// publish only what really changed. Main thread.
class MediaDevicesSource : public AudioDeviceSource {
    Q_OBJECT
public:
    explicit MediaDevicesSource(QObject* parent = nullptr);

    std::vector<Output> outputs() override;
    QString defaultOutputUID() override;

    static constexpr int watchIntervalMilliseconds = 1000;

    // Whether Qt Multimedia lists an output with this id.
    static bool isListed(const QByteArray& id);
    // The listed output with this id, else the system's default output; a null
    // device when there is none.
    static QAudioDevice outputOrDefault(const QByteArray& id);

private:
    QMediaDevices mediaDevices_;
    QTimer watch_;
};
