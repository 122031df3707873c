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

private:
    QMediaDevices mediaDevices_;
    QTimer watch_;
};
