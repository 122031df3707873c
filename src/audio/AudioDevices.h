#pragma once

#include "audio/AudioDeviceSource.h"
#include "audio/AudioOutputDevice.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// The machine's audio output devices and the system's default output device,
// kept current for the views and the preview playback. Each published value
// is set, and its signal emitted, only when it really changes.
//
// Confined to the main thread.
class AudioDevices : public QObject {
    Q_OBJECT
public:
    // Reads the source at once and follows its changes.
    explicit AudioDevices(std::unique_ptr<AudioDeviceSource> source, QObject* parent = nullptr);
    ~AudioDevices() override;

    // The process's object over Qt Multimedia, made on first use; it lives as
    // long as the process.
    static AudioDevices& shared();

    // Every device with at least one output channel and a uid, sorted by name.
    const std::vector<AudioOutputDevice>& devices() const { return devices_; }
    // The system's default output device, when it is in `devices`.
    const std::optional<AudioOutputDevice>& systemDefault() const { return systemDefault_; }

    // The first listed device with this uid.
    std::optional<AudioOutputDevice> device(const QString& uid) const;

    // Reads the source again and publishes what changed.
    void refresh();
    // A fresh list from the source: devices without outputs or uid left out,
    // a missing name replaced by the uid, sorted by name in the locale's
    // case-insensitive order (equal names keep the source's order).
    std::vector<AudioOutputDevice> outputDevices();
    // Follows the source's change announcements (once per object).
    void installListeners();

signals:
    void devicesChanged();
    void systemDefaultChanged();

private:
    uint32_t idFor(const QString& uid);

    std::unique_ptr<AudioDeviceSource> source_;
    std::vector<AudioOutputDevice> devices_;
    std::optional<AudioOutputDevice> systemDefault_;
    bool listenersInstalled_ = false;
    std::map<QString, uint32_t> ids_;
    uint32_t nextID_ = 1;
};
