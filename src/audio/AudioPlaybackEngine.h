#pragma once

#include "audio/AudioOutputDevice.h"
#include "audio/PreviewConverter.h"
#include "audio/PreviewOutput.h"
#include "engine/BufferConversion.h"
#include "engine/SoundItem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class AudioDevices;

// Plays one sound at a time for the user to listen to: a render, the source
// sample or a fresh preview. Routes its output to the device chosen in the
// "outputDeviceUID" preference (the system's default while that one is not
// listed, or when none is chosen), follows device changes, applies the main
// volume, and offers play, stop, two fading stops and pause with resume.
//
// Confined to the main thread, but for the conversion of a sound to the
// output's format, which a PreviewConverter finishes on a thread of its own
// while the sound already plays. Fades and delayed steps are main-thread tasks
// that coordinate only through two tokens: `fadeToken` names the one fade
// allowed to go on, `activePlayToken` the buffer the latest `play` scheduled.
// A step acts only while the token it captured is still the current one.
// Published values are set, and their signals emitted, only on a real change.
class AudioPlaybackEngine : public QObject {
    Q_OBJECT
public:
    // Routes and starts the output at once. Without an output, one over the
    // sound server (PulseOutput); without devices, AudioDevices::shared().
    explicit AudioPlaybackEngine(std::unique_ptr<PreviewOutput> output = nullptr, AudioDevices* devices = nullptr,
        QObject* parent = nullptr);
    ~AudioPlaybackEngine() override;

    // Published.
    // The sound that plays or is paused; none when idle.
    std::optional<QUuid> currentlyPlayingID() const { return currentlyPlayingID_; }
    bool isPaused() const { return isPaused_; }
    // The device the output was last routed to; none when no device was known.
    std::optional<AudioOutputDevice> activeDevice() const { return activeDevice_; }

    // The format buffers are converted to before they are scheduled.
    AudioFormat playerFormat() const { return playerFormat_; }
    static constexpr double fadeSeconds = 0.08; // 8 steps of 10 ms

    // A sound without a buffer is ignored (whatever plays goes on). The sound
    // starts on its first converted block; the rest is converted off the main
    // thread while it plays.
    void play(const SoundItem& sound);
    void stop();
    // Mutes, and stops about 15 ms later whatever plays then.
    QCoro::Task<> stopWithFade();
    // Fades out over 80 ms, then stops unless a newer sound plays by then.
    QCoro::Task<> fadeOutAndStop();
    // Pauses after an 80 ms fade-out, or resumes with an 80 ms fade-in (each
    // without the fade at the very start of the sound).
    void togglePause();
    // How far the sound `id` has been heard, 0…1; none when it is not the
    // current sound.
    std::optional<double> playbackFraction(const QUuid& id) const;
    // Within the first 64 frames of the sound (at exactly 0 while paused).
    bool isNearStart() const;
    // Moves the player's volume from `from` to `to` in 8 linear steps of 10 ms.
    QCoro::Task<> fadeVolume(float from, float to);
    // Routes to the chosen device (or the system's default). Without `force`,
    // nothing happens while the preference and the target device are the
    // ones last applied. Every re-routing ends the current sound.
    void applyOutputDevice(bool force);
    void startEngineIfNeeded();
    void replacePlayerIfNeeded();
    // The buffer scaled by the main volume (silence at −60 dB or below); the
    // buffer itself at 0 dB.
    AudioBufferPtr applyMainVolume(const AudioBufferPtr& buffer) const;

signals:
    void currentlyPlayingIDChanged();
    void isPausedChanged();
    void activeDeviceChanged();

private:
    void setCurrentlyPlayingID(std::optional<QUuid> id);
    void setIsPaused(bool paused);
    void setActiveDevice(std::optional<AudioOutputDevice> device);
    void setPlayerVolume(float volume);
    QCoro::Task<> pauseAfterFade(bool near, std::optional<QUuid> token);
    // The output is done with a buffer: the play ends when it is the buffer of
    // the play that `activePlayToken` still names.
    void bufferDidFinish(quint64 serial);

    std::unique_ptr<PreviewOutput> output_;
    AudioDevices& devices_;
    PreviewConverter converter_;

    std::optional<QUuid> currentlyPlayingID_;
    bool isPaused_ = false;
    bool needsFreshPlayer_ = false;
    AudioFormat playerFormat_; // the output's format once routed
    std::optional<QUuid> activePlayToken_;
    uint64_t activePlaySerial_ = 0; // the output's serial of the buffer activePlayToken_'s play scheduled
    int64_t playingFrames_ = 0; // the length the scheduled buffer has once converted
    double pausedFraction_ = 0;
    QUuid fadeToken_ = QUuid::createUuid();
    std::optional<AudioOutputDevice> activeDevice_;
    std::optional<QString> appliedUID_;
};
