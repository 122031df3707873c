#pragma once

#include "audio/AudioOutputDevice.h"

#include <QString>

#include <optional>
#include <vector>

class AudioDevices;
class SettingsModel;

// The Audio tab's rules over the settings it shows: the output device rows, the
// "Playing through" line and the main volume. Reads the shown values of its
// settings model and writes through it, so its changes are announced by the
// model's valueChanged. Main thread only.
class AudioDeviceSettings {
public:
    // One row of the device box.
    struct DeviceRow {
        enum class Kind { system, device, missing };
        Kind kind = Kind::system;
        QString title;
        QString subtitle; // empty: none
        bool selected = false;
        bool dimmed = false;
        AudioOutputDevice device; // a device row's device
        bool operator==(const DeviceRow&) const = default;
    };

    explicit AudioDeviceSettings(SettingsModel& values);

    // The listed device whose uid is the stored one; none while no uid is
    // stored or no device has it.
    std::optional<AudioOutputDevice> storedDevice(const AudioDevices& devices) const;
    // The stored device, else the system's default.
    std::optional<AudioOutputDevice> shownDevice(const AudioDevices& devices) const;
    // The system row, one row per listed device, and the missing-device row
    // while a stored uid matches no device.
    std::vector<DeviceRow> deviceRows(const AudioDevices& devices) const;
    // "Playing through <name>: 48 kHz, 2 channels."; empty without a shown
    // device.
    QString playingThroughText(const AudioDevices& devices) const;
    // A click on a row: the system row clears the stored device, a device row
    // stores its uid and name (again when already chosen), the missing-device
    // row does nothing.
    void chooseRow(const DeviceRow& row);
    void useSystemDevice();
    void chooseDevice(const AudioOutputDevice& device);
    // "48 kHz" for a whole number of kilohertz, else one decimal: "44.1 kHz".
    static QString sampleRateText(double hertz);
    // "-∞" at −60 dB or below, else two decimals: "-6.00 dB".
    QString mainVolumeText() const;
    // The slider stores its value as it is, unrounded.
    void setMainVolume(double decibels);

private:
    SettingsModel& values_;
};
