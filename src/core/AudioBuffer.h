#pragma once

#include <cstdint>
#include <memory>

// Non-interleaved single-precision audio: channels × frames at one sample rate.
//
// The frame capacity (how much room there is) and the frame length (how much of
// it holds sound) are kept apart. Buffers travel as shared pointers so that
// "the same buffer" stays observable: a step that has nothing to do hands back
// the pointer it was given.
class AudioBuffer {
public:
    AudioBuffer(int channelCount, int64_t frameCapacity, double sampleRate);

    // A new zero-filled buffer whose frame length equals its capacity.
    static std::shared_ptr<AudioBuffer> make(int channelCount, int64_t frames, double sampleRate);

    // The same with its samples not yet set, for a caller that writes every one of
    // them before anything reads them (a processor filling its output), so that
    // the memory is not written twice.
    static std::shared_ptr<AudioBuffer> makeForWriting(int channelCount, int64_t frames, double sampleRate);

    int channelCount() const { return channelCount_; }
    int64_t frameCapacity() const { return frameCapacity_; }
    int64_t frameLength() const { return frameLength_; }
    double sampleRate() const { return sampleRate_; }

    // Clamped into 0…capacity.
    void setFrameLength(int64_t frames);

    float* channel(int index) { return samples_.data() + static_cast<size_t>(index) * static_cast<size_t>(frameCapacity_); }
    const float* channel(int index) const
    {
        return samples_.data() + static_cast<size_t>(index) * static_cast<size_t>(frameCapacity_);
    }

    // A deep copy with capacity equal to this buffer's frame length.
    std::shared_ptr<AudioBuffer> copy() const;

    // Duration of the frame length in seconds (0 when the rate is not positive).
    double durationSeconds() const;

private:
    // Room for samples, unset when made. From SampleMemoryPool::smallestBlock
    // on it comes from the shared sample memory pool, where a let-go buffer's
    // pages wait warm for the next render pass; below that, from the heap.
    class Samples {
    public:
        explicit Samples(size_t count);
        Samples(const Samples& other);
        Samples(Samples&& other) noexcept;
        Samples& operator=(Samples other) noexcept;
        ~Samples();

        float* data() { return data_; }
        const float* data() const { return data_; }
        size_t size() const { return count_; }

    private:
        float* data_ = nullptr;
        size_t count_ = 0;
        size_t poolLength_ = 0; // 0: from the heap
    };

    struct Unset { };
    AudioBuffer(int channelCount, int64_t frameCapacity, double sampleRate, Unset);

    int channelCount_;
    int64_t frameCapacity_;
    int64_t frameLength_;
    double sampleRate_;
    Samples samples_;
};

using AudioBufferPtr = std::shared_ptr<AudioBuffer>;
