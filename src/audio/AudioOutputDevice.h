#pragma once

#include <QString>

#include <cstdint>

// One audio output device of the machine, as the device list shows it.
struct AudioOutputDevice {
    // Identifies the device in lists while the process runs; the same uid keeps
    // the same number.
    uint32_t id = 0;
    // The persistent identifier that the "outputDeviceUID" preference stores.
    QString uid;
    // Display name; the uid when the device has no name.
    QString name;
    // Nominal sample rate in Hz; 0 when it cannot be read.
    double sampleRate = 0;
    // Output channels over all of the device's outputs; at least 1 in the list.
    int outputChannels = 0;

    bool operator==(const AudioOutputDevice&) const = default;
};
