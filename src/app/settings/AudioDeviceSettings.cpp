// The Audio tab's rules: the device rows, the "Playing through" line and the
// main volume.

#include "app/settings/AudioDeviceSettings.h"

#include "app/settings/SettingsModel.h"
#include "audio/AudioDevices.h"

#include <cmath>

namespace {

// The volume slider's bottom: at or below it, previews are silent.
constexpr double silentDecibels = -60;

} // namespace

AudioDeviceSettings::AudioDeviceSettings(SettingsModel& values)
    : values_(values)
{
}

std::optional<AudioOutputDevice> AudioDeviceSettings::storedDevice(const AudioDevices& devices) const
{
    const QString uid = values_.text("outputDeviceUID");
    if (uid.isEmpty())
        return std::nullopt;
    return devices.device(uid);
}

std::optional<AudioOutputDevice> AudioDeviceSettings::shownDevice(const AudioDevices& devices) const
{
    // A stored device that is not connected falls through to the default, while its uid stays
    // stored.
    if (std::optional<AudioOutputDevice> stored = storedDevice(devices))
        return stored;
    return devices.systemDefault();
}

std::vector<AudioDeviceSettings::DeviceRow> AudioDeviceSettings::deviceRows(const AudioDevices& devices) const
{
    const QString uid = values_.text("outputDeviceUID");
    std::vector<DeviceRow> rows;
    // Room for the system row and a possible missing-device row besides the listed ones.
    rows.reserve(devices.devices().size() + 2);
    DeviceRow system;
    system.kind = DeviceRow::Kind::system;
    system.title = QStringLiteral("Use System Device");
    if (devices.systemDefault())
        system.subtitle = devices.systemDefault()->name;
    // An empty uid stands for the system device; useSystemDevice() stores exactly that.
    system.selected = uid.isEmpty();
    rows.push_back(system);
    for (const AudioOutputDevice& device : devices.devices()) {
        DeviceRow row;
        row.kind = DeviceRow::Kind::device;
        row.title = device.name;
        row.selected = device.uid == uid;
        row.device = device;
        rows.push_back(row);
    }
    // With "usb-1" stored and only "hdmi" listed, neither the system row nor the device row is
    // selected. This extra row then carries the selection, so the box still shows what was chosen.
    if (!uid.isEmpty() && !storedDevice(devices)) {
        DeviceRow missing;
        missing.kind = DeviceRow::Kind::missing;
        // chooseDevice() stored the name beside the uid, since an absent device can no longer be
        // asked for it.
        const QString name = values_.text("outputDeviceName");
        missing.title = name.isEmpty() ? QStringLiteral("Unknown device") : name;
        missing.subtitle = QStringLiteral("not connected");
        missing.selected = true;
        missing.dimmed = true;
        rows.push_back(missing);
    }
    return rows;
}

QString AudioDeviceSettings::playingThroughText(const AudioDevices& devices) const
{
    const std::optional<AudioOutputDevice> shown = shownDevice(devices);
    if (!shown)
        return {};
    // The three texts go in with a single arg() call, so a device name that itself contains "%2"
    // is not filled in by a later replacement.
    return QStringLiteral("Playing through %1: %2, %3 channels.")
        .arg(shown->name, sampleRateText(shown->sampleRate), QString::number(shown->outputChannels));
}

void AudioDeviceSettings::chooseRow(const DeviceRow& row)
{
    switch (row.kind) {
    case DeviceRow::Kind::system: useSystemDevice(); break;
    case DeviceRow::Kind::device: chooseDevice(row.device); break;
    // This row's device field was never filled, so storing it would wipe the remembered choice.
    case DeviceRow::Kind::missing: break;
    }
}

void AudioDeviceSettings::useSystemDevice()
{
    values_.setText("outputDeviceUID", {});
    values_.setText("outputDeviceName", {});
}

void AudioDeviceSettings::chooseDevice(const AudioOutputDevice& device)
{
    // Devices are matched by uid; the name is kept for the missing-device row's title.
    values_.setText("outputDeviceUID", device.uid);
    values_.setText("outputDeviceName", device.name);
}

QString AudioDeviceSettings::sampleRateText(double hertz)
{
    // No integer conversion: a rate is whatever the platform reports. The
    // formatting is the C locale's (QString::asprintf), never the user's.
    if (std::fmod(hertz, 1000.0) == 0)
        return QString::asprintf("%.0f kHz", hertz / 1000);
    // 44100 leaves a remainder of 100 and gives "44.1 kHz", while 48000 leaves 0 and took the
    // branch above. Further decimals are rounded away: 11025 gives "11.0 kHz".
    return QString::asprintf("%.1f kHz", hertz / 1000);
}

QString AudioDeviceSettings::mainVolumeText() const
{
    const double decibels = values_.real("mainVolumeDB");
    // The comparison uses the unrounded value, so -60 gives "-∞" while -59.999 is still above the
    // limit and prints as "-60.00 dB".
    if (decibels <= silentDecibels)
        return QStringLiteral("-∞");
    return QString::asprintf("%.2f dB", decibels);
}

void AudioDeviceSettings::setMainVolume(double decibels)
{
    values_.setReal("mainVolumeDB", decibels);
}
