#include "audio/PreviewSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// What the device is given never goes beyond full scale, and a sample that is
// not a number plays as silence.
float fullScale(float sample)
{
    return std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
}

} // namespace

PreviewSource::PreviewSource(QObject* parent)
    : QIODevice(parent)
{
    // Unbuffered: QIODevice::read goes straight to readData without a buffer
    // of its own.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

PreviewSource::~PreviewSource()
{
    delete pending_.exchange(nullptr);
    delete current_;
    for (size_t i = 0; i < letGoCount_; ++i)
        delete letGo_[i];
}

uint64_t PreviewSource::schedule(PreviewBufferPtr buffer)
{
    auto* voice = new Voice;
    voice->serial = ++lastSerial_;
    voice->buffer = std::move(buffer);
    // A buffer the pull never took is simply replaced.
    delete pending_.exchange(voice, std::memory_order_acq_rel);
    controlSerial_ = voice->serial;
    publishControl();
    return controlSerial_;
}

void PreviewSource::stopPlayer()
{
    // A serial newer than every scheduled buffer: the pull lets its buffer go.
    controlSerial_ = ++lastSerial_;
    playing_ = false;
    publishControl();
}

void PreviewSource::setPlaying(bool playing)
{
    playing_ = playing;
    publishControl();
}

void PreviewSource::publishControl()
{
    control_.store(packControl(controlSerial_, playing_), std::memory_order_release);
}

void PreviewSource::setVolume(float volume)
{
    volume_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

void PreviewSource::resetGain()
{
    resetGain_.store(true, std::memory_order_relaxed);
}

std::optional<int64_t> PreviewSource::heardFrames(uint64_t serial) const
{
    for (;;) {
        const uint64_t before = heardSequence_.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        const uint64_t heardSerial = heardSerial_.load(std::memory_order_relaxed);
        const int64_t frames = heardFrames_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (heardSequence_.load(std::memory_order_relaxed) != before)
            continue;
        if (heardSerial == 0 || heardSerial != serial)
            return std::nullopt;
        return frames;
    }
}

void PreviewSource::publishHeard(uint64_t serial, int64_t frames)
{
    const uint64_t sequence = heardSequence_.load(std::memory_order_relaxed);
    heardSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    heardSerial_.store(serial, std::memory_order_relaxed);
    heardFrames_.store(frames, std::memory_order_relaxed);
    heardSequence_.store(sequence + 2, std::memory_order_release);
}

void PreviewSource::beginStream(int channelCount, PreviewSampleType sampleType)
{
    channelCount_ = std::max(channelCount, 1);
    sampleType_ = sampleType;
    bytesPerFrame_ = channelCount_ * static_cast<int64_t>(sampleType == PreviewSampleType::float32 ? sizeof(float) : sizeof(int16_t));
    streamFrames_ = 0;
    soundEnd_ = 0;
    periodHead_ = 0;
    periodCount_ = 0;
}

void PreviewSource::letGo(Voice* voice)
{
    letGo_[letGoCount_++] = voice;
}

qint64 PreviewSource::readData(char* data, qint64 maxSize)
{
    const int64_t frames = maxSize / bytesPerFrame_;
    if (frames <= 0)
        return 0;

    // Take the newest scheduled buffer, when there is room to let the current
    // one go (freeing happens in update, never here).
    if (letGoCount_ < letGo_.size()) {
        if (Voice* incoming = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
            if (current_)
                letGo(current_);
            current_ = incoming;
            position_ = 0;
            endReported_ = false;
        }
    }
    const uint64_t control = control_.load(std::memory_order_acquire);
    const uint64_t serial = control >> 1;
    const bool playing = (control & 1) != 0;
    if (current_ && current_->serial < serial && letGoCount_ < letGo_.size()) {
        letGo(current_); // stopped, or replaced by a buffer still on its way
        current_ = nullptr;
    }

    const float targetGain = volume_.load(std::memory_order_relaxed);
    if (resetGain_.exchange(false, std::memory_order_relaxed))
        appliedGain_ = targetGain;
    const bool audible = current_ && current_->serial == serial && playing;
    // As far as the buffer is ready; beyond that the sound holds its place.
    const int64_t soundFrames
        = audible ? std::clamp<int64_t>(current_->progress().readyFrames - position_, 0, frames) : 0;

    const int channels = channelCount_;
    if (soundFrames > 0) {
        const AudioBuffer& buffer = *current_->buffer->samples();
        const int sourceChannels = buffer.channelCount();
        const float gainStep = (targetGain - appliedGain_) / static_cast<float>(soundFrames);
        for (int c = 0; c < channels; ++c) {
            const float* samples = buffer.channel(std::min(c, sourceChannels - 1)) + position_;
            if (sampleType_ == PreviewSampleType::float32) {
                float* out = reinterpret_cast<float*>(data) + c;
                for (int64_t i = 0; i < soundFrames; ++i)
                    out[i * channels] = fullScale(samples[i] * (appliedGain_ + gainStep * static_cast<float>(i + 1)));
            } else {
                int16_t* out = reinterpret_cast<int16_t*>(data) + c;
                for (int64_t i = 0; i < soundFrames; ++i) {
                    const float value = fullScale(samples[i] * (appliedGain_ + gainStep * static_cast<float>(i + 1)));
                    out[i * channels] = static_cast<int16_t>(std::lrint(value * 32767.0f));
                }
            }
        }
    }
    if (soundFrames < frames)
        std::memset(data + soundFrames * bytesPerFrame_, 0, static_cast<size_t>((frames - soundFrames) * bytesPerFrame_));

    periods_[periodHead_] = { streamFrames_, frames, current_ ? current_->serial : 0, position_, soundFrames,
        appliedGain_, targetGain };
    appliedGain_ = targetGain;
    if (soundFrames > 0)
        soundEnd_ = streamFrames_ + soundFrames;
    periodHead_ = (periodHead_ + 1) % periods_.size();
    periodCount_ = std::min(periodCount_ + 1, periods_.size());
    position_ += soundFrames;
    streamFrames_ += frames;
    return frames * bytesPerFrame_;
}

void PreviewSource::rewindTo(int64_t streamFrame)
{
    if (streamFrame >= streamFrames_)
        return;
    streamFrame = std::max<int64_t>(streamFrame, 0);
    // Forget the periods from there on; the one it falls in is cut short.
    std::optional<Period> at;
    while (periodCount_ > 0) {
        const size_t last = (periodHead_ + periods_.size() - 1) % periods_.size();
        Period& period = periods_[last];
        if (period.streamStart < streamFrame) {
            const int64_t kept = streamFrame - period.streamStart;
            const int64_t keptSound = std::min(kept, period.soundFrames);
            if (period.soundFrames > 0)
                period.gainEnd = period.gainStart
                    + (period.gainEnd - period.gainStart) * static_cast<float>(keptSound) / static_cast<float>(period.soundFrames);
            period.frames = kept;
            period.soundFrames = keptSound;
            at = period;
            break;
        }
        periodHead_ = last;
        --periodCount_;
    }
    streamFrames_ = streamFrame;
    soundEnd_ = std::min(soundEnd_, streamFrame);
    if (at)
        appliedGain_ = at->gainEnd;
    if (!current_)
        return;
    // The buffer on the player goes on from where it was at that frame; one
    // that had not started by then starts again.
    position_ = at && at->serial == current_->serial ? at->soundStart + at->soundFrames : 0;
    const PreviewBuffer::Progress progress = current_->progress();
    if (!progress.complete || position_ < progress.readyFrames)
        endReported_ = false;
}

const PreviewSource::Period* PreviewSource::periodAt(int64_t streamFrame) const
{
    for (size_t k = 0; k < periodCount_; ++k) {
        const Period& period = periods_[(periodHead_ + periods_.size() - 1 - k) % periods_.size()];
        if (period.streamStart < streamFrame)
            return streamFrame <= period.streamStart + period.frames ? &period : nullptr;
    }
    return nullptr;
}

bool PreviewSource::startsBufferAt(int64_t streamFrame) const
{
    const uint64_t control = control_.load(std::memory_order_acquire);
    if ((control & 1) == 0)
        return false;
    // A scheduled buffer the pull has not taken yet is newer than any other.
    if (pending_.load(std::memory_order_acquire))
        return true;
    if (!current_ || current_->serial != control >> 1)
        return false;
    const Period* period = periodAt(std::min(streamFrame, streamFrames_));
    return !period || period->serial != current_->serial
        || period->soundStart + std::clamp<int64_t>(streamFrame - period->streamStart, 0, period->soundFrames) == 0;
}

bool PreviewSource::isIdle(int64_t playedFrames) const
{
    if (letGoCount_ > 0 || pending_.load(std::memory_order_acquire) || playedFrames < soundEnd_)
        return false;
    if (!current_)
        return true;
    // A stopped or replaced buffer is still to be let go by the next pull; the
    // one on the player is done with only once all of it has been handed out.
    if (current_->serial != control_.load(std::memory_order_acquire) >> 1)
        return false;
    const PreviewBuffer::Progress progress = current_->progress();
    return progress.complete && position_ >= progress.readyFrames;
}

qint64 PreviewSource::writeData(const char*, qint64)
{
    return -1;
}

uint64_t PreviewSource::update(int64_t playedFrames)
{
    for (size_t i = 0; i < letGoCount_; ++i)
        delete letGo_[i];
    letGoCount_ = 0;

    if (periodCount_ == 0)
        return 0;
    // The newest period that had started playing; the oldest one kept when the
    // device lags further behind than the periods remembered.
    const size_t oldest = (periodHead_ + periods_.size() - periodCount_) % periods_.size();
    size_t index = oldest;
    for (size_t k = 0; k < periodCount_; ++k) {
        const size_t candidate = (periodHead_ + periods_.size() - 1 - k) % periods_.size();
        if (periods_[candidate].streamStart <= playedFrames) {
            index = candidate;
            break;
        }
    }
    const Period& period = periods_[index];
    const int64_t heard = period.soundStart + std::clamp<int64_t>(playedFrames - period.streamStart, 0, period.soundFrames);
    publishHeard(period.serial, heard);

    if (!current_ || endReported_ || period.serial != current_->serial)
        return 0;
    // Heard to its end only once nothing more of it can come.
    const PreviewBuffer::Progress progress = current_->progress();
    if (progress.complete && position_ >= progress.readyFrames && heard >= progress.readyFrames) {
        endReported_ = true;
        return current_->serial;
    }
    return 0;
}
