#pragma once

#include <QObject>
#include <QString>

#include <vector>

// The platform's view of the output devices, as AudioDevices reads it. The Qt
// Multimedia source is MediaDevicesSource; tests give their own. Main thread.
class AudioDeviceSource : public QObject {
    Q_OBJECT
public:
    // One device as the platform reports it, before any filtering.
    struct Output {
        QString uid; // empty when the platform gives none
        QString name; // empty when the platform gives none
        double sampleRate = 0; // 0 when unreadable
        int outputChannels = 0;
    };

    using QObject::QObject;

    // Every device the platform offers for output, in the platform's order.
    virtual std::vector<Output> outputs() = 0;
    // The uid of the system's default output device; empty when there is none.
    virtual QString defaultOutputUID() = 0;

signals:
    // Something may have changed: the list, a device's fields or the default.
    void changed();
};
