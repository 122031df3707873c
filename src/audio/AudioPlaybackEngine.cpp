/*
 * Drives one PreviewOutput for one sound at a time. play() has the sound converted to
 * playerFormat_, schedules it and starts the player; the output later reports the buffer's serial
 * to bufferDidFinish(), which clears the published state. Device, preference and configuration
 * changes run applyOutputDevice(), which ends the current sound before it routes anew. Fades are
 * coroutines that suspend between steps, so other calls can run in the middle of one; what follows
 * a fade compares tokens to learn whether it still applies.
 */
#include "audio/AudioPlaybackEngine.h"

#include "audio/AudioDevices.h"
#include "audio/PulseOutput.h"
#include "core/AppSettings.h"
#include "core/DetachedTask.h"
#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// Tied to the factor 0.125 (1/8) in fadeVolume() and, with the step duration, to fadeSeconds:
// change them together.
constexpr int fadeSteps = 8;
constexpr auto fadeStepDuration = 10ms;
constexpr auto stopWithFadeDuration = 15ms;
// At 48000 Hz this is about 1.3 ms.
constexpr int64_t nearStartFrames = 64;

// The "outputDeviceUID" preference as text; empty when absent or not text.
QString chosenDeviceUID()
{
    const std::optional<nlohmann::json> value = PreferenceStore::shared().value("outputDeviceUID");
    if (!value || !value->is_string())
        return {};
    return QString::fromStdString(value->get<std::string>());
}

// The main volume as a linear gain: silence at −60 dB or below.
float mainVolumeGain()
{
    // 0 dB gives exactly 1, which lets applyMainVolume() skip its copy; −20 dB gives 0.1.
    const double dB = AppSettings::mainVolumeDB();
    return dB <= -60 ? 0.0f : static_cast<float>(std::pow(10.0, dB / 20));
}

} // namespace

AudioPlaybackEngine::AudioPlaybackEngine(std::unique_ptr<PreviewOutput> output, AudioDevices* devices, QObject* parent)
    : QObject(parent)
    , output_(output ? std::move(output) : std::make_unique<PulseOutput>())
    , devices_(devices ? *devices : AudioDevices::shared())
{
    const AudioFormat format = output_->outputFormat();
    if (format.sampleRate > 0 && format.channelCount >= 1)
        playerFormat_ = format;
    // No uid has been applied yet, so this call cannot return early: it routes and starts the
    // output before any change signal is connected.
    applyOutputDevice(false);

    // The output delivers each end as a main-thread task of its own.
    connect(output_.get(), &PreviewOutput::bufferFinished, this, &AudioPlaybackEngine::bufferDidFinish);
    // Each delivered as a main-thread task of its own, after the change is
    // complete; none outlives this object.
    connect(output_.get(), &PreviewOutput::configurationChanged, this, [this] { applyOutputDevice(true); },
        Qt::QueuedConnection);
    // The slot does not look at which preference changed; the early return in applyOutputDevice()
    // is what keeps an unrelated one from ending the sound.
    connect(&PreferenceStore::shared(), &PreferenceStore::valueChanged, this, [this] { applyOutputDevice(false); },
        Qt::QueuedConnection);
    connect(&devices_, &AudioDevices::devicesChanged, this, [this] { applyOutputDevice(false); }, Qt::QueuedConnection);
    connect(&devices_, &AudioDevices::systemDefaultChanged, this, [this] { applyOutputDevice(false); },
        Qt::QueuedConnection);
}

AudioPlaybackEngine::~AudioPlaybackEngine() = default;

void AudioPlaybackEngine::setCurrentlyPlayingID(std::optional<QUuid> id)
{
    if (setIfChanged(currentlyPlayingID_, id))
        emit currentlyPlayingIDChanged();
}

void AudioPlaybackEngine::setIsPaused(bool paused)
{
    if (setIfChanged(isPaused_, paused))
        emit isPausedChanged();
}

void AudioPlaybackEngine::setActiveDevice(std::optional<AudioOutputDevice> device)
{
    if (setIfChanged(activeDevice_, std::move(device)))
        emit activeDeviceChanged();
}

void AudioPlaybackEngine::setPlayerVolume(float volume)
{
    output_->setPlayerVolume(volume);
}

void AudioPlaybackEngine::applyOutputDevice(bool force)
{
    const QString uid = chosenDeviceUID();
    std::optional<AudioOutputDevice> target;
    if (!uid.isEmpty())
        target = devices_.device(uid);
    if (!target)
        target = devices_.systemDefault();

    // The uid alone does not decide. While the chosen device is not listed, the target is the
    // system default; once it appears, the uid is the same but the target's id differs, and the
    // output moves over. Only ids are compared, so a mere new name does not interrupt playback.
    if (!force && appliedUID_ && *appliedUID_ == uid) {
        const bool sameDevice = activeDevice_ && target && activeDevice_->id == target->id;
        if (sameDevice || (!activeDevice_ && !target))
            return;
    }
    if (currentlyPlayingID_)
        stop();
    output_->stop();
    if (target)
        output_->setDevice(target->uid); // a device that cannot be set leaves the previous one
    // Read again after the device is set, since another device can have another format. An
    // unusable one leaves the previous format in place.
    const AudioFormat format = output_->outputFormat();
    if (format.sampleRate > 0 && format.channelCount >= 1)
        playerFormat_ = format;
    appliedUID_ = uid;
    setActiveDevice(target);
    startEngineIfNeeded();
}

void AudioPlaybackEngine::startEngineIfNeeded()
{
    if (!output_->isRunning())
        output_->start();
}

void AudioPlaybackEngine::replacePlayerIfNeeded()
{
    if (!needsFreshPlayer_)
        return;
    // Cleared before use, so one faded player is replaced once, by the next play().
    needsFreshPlayer_ = false;
    output_->replacePlayer();
}

AudioBufferPtr AudioPlaybackEngine::applyMainVolume(const AudioBufferPtr& buffer) const
{
    const float gain = mainVolumeGain();
    if (gain == 1.0f || !buffer)
        return buffer;
    const int64_t frames = buffer->frameLength();
    auto result = std::make_shared<AudioBuffer>(buffer->channelCount(), frames, buffer->sampleRate());
    result->setFrameLength(frames);
    for (int c = 0; c < buffer->channelCount(); ++c) {
        const float* in = buffer->channel(c);
        float* out = result->channel(c);
        for (int64_t i = 0; i < frames; ++i)
            out[i] = in[i] * gain;
    }
    return result;
}

void AudioPlaybackEngine::play(const SoundItem& sound)
{
    if (!sound.buffer)
        return;
    // A fade still running for the previous sound finds a foreign token at its next step and ends;
    // otherwise it would go on changing the volume of the new one.
    fadeToken_ = QUuid::createUuid();
    output_->stopPlayer();
    replacePlayerIfNeeded();
    setPlayerVolume(1);
    setIsPaused(false);
    startEngineIfNeeded();

    // Nothing can be heard without a running output, nor from a buffer that
    // cannot be brought to its format: the player stays stopped. The buffer is
    // what applyMainVolume(convertBuffer(…)) gives, a block at a time.
    const PreviewBufferPtr buffer
        = output_->isRunning() ? converter_.prepare(sound.buffer, playerFormat_, mainVolumeGain()) : nullptr;
    if (!buffer) {
        stop();
        return;
    }
    // Counted in frames of the output's format, like the player's sample time: one second recorded
    // at 44100 Hz counts 48000 frames on a 48000 Hz output.
    playingFrames_ = buffer->expectedFrames();

    activePlayToken_ = QUuid::createUuid();
    activePlaySerial_ = output_->schedule(buffer);
    output_->startPlayer();
    setCurrentlyPlayingID(sound.id);
}

void AudioPlaybackEngine::bufferDidFinish(quint64 serial)
{
    // A stop clears the token, and a later play names another buffer.
    if (!activePlayToken_ || serial != activePlaySerial_)
        return;
    setIsPaused(false);
    setCurrentlyPlayingID(std::nullopt);
}

void AudioPlaybackEngine::stop()
{
    converter_.cancel();
    // Both tokens change, so a running fade ends and a late end report or a waiting pause no
    // longer matches.
    fadeToken_ = QUuid::createUuid();
    activePlayToken_.reset();
    // Stopped before the volume comes back: the output writes ahead of what
    // is heard, and would play the faded sound at full volume meanwhile.
    output_->stopPlayer();
    setPlayerVolume(1);
    setIsPaused(false);
    setCurrentlyPlayingID(std::nullopt);
}

QCoro::Task<> AudioPlaybackEngine::stopWithFade()
{
    if (!currentlyPlayingID_)
        co_return;
    needsFreshPlayer_ = true;
    setPlayerVolume(0);
    // The engine may be destroyed while the coroutine sleeps. The guarded pointer is a local of
    // the coroutine, so it can be tested before any member is touched.
    const QPointer self(this);
    co_await QCoro::sleepFor(stopWithFadeDuration);
    if (!self)
        co_return;
    stop();
    setPlayerVolume(1);
}

QCoro::Task<> AudioPlaybackEngine::fadeVolume(float from, float to)
{
    // Holds for a fade-in from below full volume and for any fade-out; the next play() then starts
    // on a fresh player.
    if (from < 1 || from > to)
        needsFreshPlayer_ = true;
    // Taking the token over also ends an earlier fade, so two fades never pull at the volume in
    // turn.
    const QUuid token = QUuid::createUuid();
    fadeToken_ = token;
    const QPointer self(this);
    for (int k = 1; k <= fadeSteps; ++k) {
        if (fadeToken_ != token)
            co_return;
        // From 1 to 0 the steps give 0.875, 0.75 and so on, with 0.5 at k = 4 and 0 at k = 8.
        setPlayerVolume(from + static_cast<float>(k) * (to - from) * 0.125f);
        co_await QCoro::sleepFor(fadeStepDuration);
        if (!self)
            co_return;
    }
    if (fadeToken_ == token)
        setPlayerVolume(to);
}

bool AudioPlaybackEngine::isNearStart() const
{
    if (isPaused_)
        return pausedFraction_ == 0;
    // An output that has no time to report counts as being at the start, so no fade is made.
    if (const std::optional<int64_t> sampleTime = output_->playerSampleTime())
        return *sampleTime < nearStartFrames;
    return true;
}

std::optional<double> AudioPlaybackEngine::playbackFraction(const QUuid& id) const
{
    // The length test also keeps the division below from dividing by zero.
    if (currentlyPlayingID_ != id || playingFrames_ < 1)
        return std::nullopt;
    if (isPaused_)
        return pausedFraction_;
    if (const std::optional<int64_t> sampleTime = output_->playerSampleTime())
        return std::clamp(static_cast<double>(*sampleTime) / static_cast<double>(playingFrames_), 0.0, 1.0);
    return 0.0;
}

void AudioPlaybackEngine::togglePause()
{
    if (!currentlyPlayingID_)
        return;
    const std::optional<QUuid> token = activePlayToken_;
    if (isPaused_) {
        startEngineIfNeeded();
        // Asked while isPaused_ is still set, so that the answer comes from the fraction kept at
        // the pause.
        const bool near = isNearStart();
        // Ends a fade-out that the pause may still be running; pauseAfterFade() then finds
        // isPaused_ cleared and leaves the player going.
        fadeToken_ = QUuid::createUuid();
        setPlayerVolume(near ? 1 : 0);
        output_->startPlayer();
        setIsPaused(false);
        if (!near)
            startDetached(fadeVolume(0, 1), QStringLiteral("fading the preview in"));
        return;
    }
    const bool near = isNearStart();
    // Must come before setIsPaused(true): from then on playbackFraction() returns pausedFraction_
    // itself, which would still hold the value of an earlier pause.
    pausedFraction_ = playbackFraction(*currentlyPlayingID_).value_or(0);
    setIsPaused(true);
    startDetached(pauseAfterFade(near, token), QStringLiteral("pausing the preview"));
}

QCoro::Task<> AudioPlaybackEngine::pauseAfterFade(bool near, std::optional<QUuid> token)
{
    const QPointer self(this);
    if (!near) {
        co_await fadeVolume(1, 0);
        if (!self)
            co_return;
    }
    // During the fade the sound may have been resumed, stopped, replaced or played to its end;
    // each of these clears isPaused_ or changes the token, and the player is then left alone.
    if (activePlayToken_ == token && isPaused_) {
        output_->pausePlayer();
        // The player is silent by now, so full volume is restored unheard, ready for a resume
        // without a fade.
        setPlayerVolume(1);
    }
}

QCoro::Task<> AudioPlaybackEngine::fadeOutAndStop()
{
    if (!currentlyPlayingID_) {
        stop();
        co_return;
    }
    // A paused sound is already silent, and one at its very start has hardly been heard, so a fade
    // would only delay the stop.
    if (isPaused_ || isNearStart()) {
        stop();
        co_return;
    }
    // Captured before the fade: a play() during the 80 ms sets another token, and the newer sound
    // is not stopped.
    const std::optional<QUuid> token = activePlayToken_;
    const QPointer self(this);
    co_await fadeVolume(1, 0);
    if (!self)
        co_return;
    if (activePlayToken_ == token)
        stop();
}
