#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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
    // Room for samples. Large blocks are pages of their own, given back to the
    // system the moment a buffer goes: left to malloc, a render made and let go
    // of on a render thread would leave a hole between the renders kept, and the
    // process would hold it until a trim.
    static void* allocateSamples(size_t bytes);
    static void releaseSamples(void* samples, size_t bytes) noexcept;

    // An allocator that leaves the elements of a sized vector unset, unless given
    // a value.
    template <typename T>
    struct UnsetAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = UnsetAllocator<U>;
        };
        UnsetAllocator() = default;
        template <typename U>
        UnsetAllocator(const UnsetAllocator<U>&) noexcept
        {
        }
        T* allocate(size_t count) { return static_cast<T*>(allocateSamples(count * sizeof(T))); }
        void deallocate(T* elements, size_t count) noexcept { releaseSamples(elements, count * sizeof(T)); }
        template <typename U>
        void construct(U* element) noexcept
        {
            ::new (static_cast<void*>(element)) U;
        }
        template <typename U, typename... Arguments>
        void construct(U* element, Arguments&&... arguments)
        {
            ::new (static_cast<void*>(element)) U(std::forward<Arguments>(arguments)...);
        }
    };

    struct Unset { };
    AudioBuffer(int channelCount, int64_t frameCapacity, double sampleRate, Unset);

    int channelCount_;
    int64_t frameCapacity_;
    int64_t frameLength_;
    double sampleRate_;
    std::vector<float, UnsetAllocator<float>> samples_;
};

using AudioBufferPtr = std::shared_ptr<AudioBuffer>;
