#include "core/AudioBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

// From here on samples get pages of their own: far above the blocks a plug-in
// pass works in, far below a second of sound.
constexpr size_t ownPagesFrom = 256 * 1024;

} // namespace

void* AudioBuffer::allocateSamples(size_t bytes)
{
    if (bytes < ownPagesFrom)
        return ::operator new(bytes);
    // Zero-filled by the system, and resident only once written.
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return pages;
}

void AudioBuffer::releaseSamples(void* samples, size_t bytes) noexcept
{
    if (!samples)
        return;
    if (bytes < ownPagesFrom)
        ::operator delete(samples);
    else
        munmap(samples, bytes);
}

AudioBuffer::AudioBuffer(int channelCount, int64_t frameCapacity, double sampleRate)
    : channelCount_(std::max(channelCount, 0))
    , frameCapacity_(std::max<int64_t>(frameCapacity, 0))
    , frameLength_(0)
    , sampleRate_(sampleRate)
    , samples_(static_cast<size_t>(channelCount_) * static_cast<size_t>(frameCapacity_), 0.0f)
{
}

AudioBuffer::AudioBuffer(int channelCount, int64_t frameCapacity, double sampleRate, Unset)
    : channelCount_(std::max(channelCount, 0))
    , frameCapacity_(std::max<int64_t>(frameCapacity, 0))
    , frameLength_(0)
    , sampleRate_(sampleRate)
    , samples_(static_cast<size_t>(channelCount_) * static_cast<size_t>(frameCapacity_))
{
}

std::shared_ptr<AudioBuffer> AudioBuffer::makeForWriting(int channelCount, int64_t frames, double sampleRate)
{
    // Not make_shared: the constructor is private.
    std::shared_ptr<AudioBuffer> buffer(new AudioBuffer(channelCount, frames, sampleRate, Unset {}));
    buffer->setFrameLength(frames);
    return buffer;
}

std::shared_ptr<AudioBuffer> AudioBuffer::make(int channelCount, int64_t frames, double sampleRate)
{
    auto buffer = std::make_shared<AudioBuffer>(channelCount, frames, sampleRate);
    buffer->setFrameLength(frames);
    return buffer;
}

void AudioBuffer::setFrameLength(int64_t frames)
{
    frameLength_ = std::clamp<int64_t>(frames, 0, frameCapacity_);
}

std::shared_ptr<AudioBuffer> AudioBuffer::copy() const
{
    auto result = make(channelCount_, frameLength_, sampleRate_);
    for (int c = 0; c < channelCount_; ++c) {
        if (frameLength_ > 0)
            std::memcpy(result->channel(c), channel(c), static_cast<size_t>(frameLength_) * sizeof(float));
    }
    return result;
}

double AudioBuffer::durationSeconds() const
{
    return sampleRate_ > 0 ? static_cast<double>(frameLength_) / sampleRate_ : 0.0;
}
