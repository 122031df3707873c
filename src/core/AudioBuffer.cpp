/*
 * Allocates, fills and copies float audio whose channels lie one after another in a single block,
 * each frameCapacity_ samples apart. A Samples object owns that block, and its poolLength_ tells
 * the destructor whether to return it to the shared pool or the heap. Constructors leave the frame
 * length at 0, so the factories call setFrameLength before handing a buffer out.
 */
#include "core/AudioBuffer.h"

#include "core/SampleMemoryPool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

AudioBuffer::Samples::Samples(size_t count)
    : count_(count)
{
    // Checked before multiplying, so that the byte count below cannot wrap round to a small
    // allocation.
    if (count > static_cast<size_t>(PTRDIFF_MAX) / sizeof(float))
        throw std::length_error("AudioBuffer: more samples than memory can hold");
    const size_t bytes = count * sizeof(float);
    if (bytes == 0)
        return;
    if (bytes < SampleMemoryPool::smallestBlock) {
        data_ = static_cast<float*>(::operator new(bytes));
        return;
    }
    // The length the pool reports is kept because giveBack takes it, and a non-zero value marks
    // the block as pooled.
    const SampleMemoryPool::Block block = SampleMemoryPool::shared().take(bytes);
    data_ = static_cast<float*>(block.start);
    poolLength_ = block.length;
}

AudioBuffer::Samples::Samples(const Samples& other)
    : Samples(other.count_)
{
    // An empty buffer has a null data_, which must not reach memcpy.
    if (count_ > 0)
        std::memcpy(data_, other.data_, count_ * sizeof(float));
}

AudioBuffer::Samples::Samples(Samples&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , count_(std::exchange(other.count_, 0))
    , poolLength_(std::exchange(other.poolLength_, 0))
{
}

// Taking the argument by value does any allocation before this object changes; the old block
// leaves in other and is freed with it.
AudioBuffer::Samples& AudioBuffer::Samples::operator=(Samples other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(count_, other.count_);
    std::swap(poolLength_, other.poolLength_);
    return *this;
}

AudioBuffer::Samples::~Samples()
{
    if (poolLength_ > 0)
        SampleMemoryPool::shared().giveBack({ data_, poolLength_ });
    else
        ::operator delete(data_);
}

// samples_ is initialised last, so its size uses the clamped values: -1 channels give 0 samples
// and no block.
AudioBuffer::AudioBuffer(int channelCount, int64_t frameCapacity, double sampleRate)
    : channelCount_(std::max(channelCount, 0))
    , frameCapacity_(std::max<int64_t>(frameCapacity, 0))
    , frameLength_(0)
    , sampleRate_(sampleRate)
    , samples_(static_cast<size_t>(channelCount_) * static_cast<size_t>(frameCapacity_))
{
    if (samples_.size() > 0)
        std::memset(samples_.data(), 0, samples_.size() * sizeof(float));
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
    // Copied channel by channel because the spacing can differ: with capacity 1000 and length 600,
    // channel 1 starts at sample 1000 here but at 600 in the result.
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
