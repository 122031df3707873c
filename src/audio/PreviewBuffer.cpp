/*
 * Keeps a sound's ready frame count and its complete flag in one atomic word, so a reader gets
 * both from the same moment.
 */
#include "audio/PreviewBuffer.h"

#include <algorithm>

PreviewBuffer::PreviewBuffer(AudioBufferPtr storage, int64_t expectedFrames)
    : storage_(std::move(storage))
    , expectedFrames_(std::max<int64_t>(expectedFrames, 0))
{
}

std::shared_ptr<PreviewBuffer> PreviewBuffer::whole(AudioBufferPtr buffer)
{
    // Read before the move below empties the pointer.
    const int64_t frames = buffer ? buffer->frameLength() : 0;
    auto result = std::make_shared<PreviewBuffer>(std::move(buffer), frames);
    result->progress_.store(pack(frames, true), std::memory_order_release);
    return result;
}

int64_t PreviewBuffer::expectedFrames() const
{
    const Progress now = progress();
    return now.complete ? now.readyFrames : expectedFrames_;
}

void PreviewBuffer::publish(int64_t readyFrames)
{
    const Progress now = progress();
    // The maximum keeps the count from going back; calling this after complete would clear the
    // flag.
    progress_.store(pack(std::max(readyFrames, now.readyFrames), false), std::memory_order_release);
}

void PreviewBuffer::complete(int64_t frames)
{
    const Progress now = progress();
    // Readers may already have used the published frames, so the end never falls before them.
    frames = std::max(frames, now.readyFrames);
    // Readers look at the storage's length only once they see it complete.
    if (storage_ && storage_->frameLength() != frames)
        storage_->setFrameLength(frames);
    // Stored last, so that whoever sees the flag also sees the new length.
    progress_.store(pack(frames, true), std::memory_order_release);
}

AudioBufferPtr PreviewBuffer::buffer() const
{
    return progress().complete ? storage_ : nullptr;
}
