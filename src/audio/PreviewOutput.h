#pragma once

#include "audio/PreviewBuffer.h"
#include "engine/BufferConversion.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// What the preview playback drives: an output that runs on a device (the
// "engine") and one player on it that plays one buffer at a time at a volume.
// PulseOutput is the real one, over the sound server (AudioSinkOutput, over Qt
// Multimedia, when the server cannot be reached); tests give their own.
//
// Every member is called on the main thread; signals are delivered there too.
class PreviewOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The output as a whole.
    virtual bool isRunning() const = 0;
    // Starts the output on its device; a failure leaves it not running.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Routes to the listed device with this uid from the next start on; false
    // when there is no such device (the previous device stays).
    virtual bool setDevice(const QString& uid) = 0;
    // The sample rate and channel count the output runs at on its device;
    // zero rate or channels when there is no device to run on.
    virtual AudioFormat outputFormat() const = 0;

    // The player.
    // Forgets the player's state (its gain history) as a new player would.
    virtual void replacePlayer() = 0;
    // Drops the scheduled buffer; its bufferFinished follows.
    virtual void stopPlayer() = 0;
    // Puts `buffer` (already at the output's format, and possibly still being
    // written) on the player from its first frame, replacing whatever was
    // scheduled, and answers the serial that names it (never 0, never used
    // again by this output).
    virtual uint64_t schedule(PreviewBufferPtr buffer) = 0;
    // Plays (or continues) the scheduled buffer.
    virtual void startPlayer() = 0;
    // Holds the position; startPlayer continues from it.
    virtual void pausePlayer() = 0;
    // Linear gain 0…1 that the player applies while it plays.
    virtual void setPlayerVolume(float volume) = 0;
    // Frames of the scheduled buffer that have actually been heard; none when
    // the player has no timing to give (nothing scheduled, output not running).
    virtual std::optional<int64_t> playerSampleTime() const = 0;

signals:
    // The scheduled buffer with this serial is done with: heard to its end,
    // dropped or replaced. Emitted once per scheduled buffer, from a main-thread
    // task of its own (never from within a call to the output).
    void bufferFinished(quint64 serial);
    // The output changed under the player (its device failed or went away);
    // it needs routing afresh.
    void configurationChanged();
};
