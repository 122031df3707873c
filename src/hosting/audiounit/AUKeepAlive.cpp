/*
 * Drives a unit block by block with silence, so that it goes on processing although nobody hears
 * it. Each round of pump sets the transport, renders, advances the position and then raises the
 * count that waiters watch. The count tells that a render call has returned, not that it
 * succeeded.
 */
#include "hosting/audiounit/AUKeepAlive.h"

#include "hosting/audiounit/AUHostTransport.h"

#include <algorithm>

AUKeepAlive::AUKeepAlive(std::shared_ptr<AudioUnit> unit, const AudioFormat& format,
    std::shared_ptr<AUHostTransport> transport)
    : unit_(std::move(unit))
    , buffer_(format.channelCount, blockFrames, format.sampleRate)
    , transport_(std::move(transport))
{
}

int32_t AUKeepAlive::SilentInput::provideInput(const AudioUnitTimeStamp&, uint32_t frameCount, int, AudioBuffer& input)
{
    // Clears the full capacity, not just the frames asked for, so no old samples stay behind the
    // valid length.
    for (int c = 0; c < input.channelCount(); ++c)
        std::fill(input.channel(c), input.channel(c) + input.frameCapacity(), 0.0f);
    input.setFrameLength(frameCount);
    return 0;
}

void AUKeepAlive::pump(int blocks)
{
    AudioUnitInputProvider* input = unit_->inputBusCount() > 0 ? &silence_ : nullptr;
    for (int i = 0; i < blocks; ++i) {
        // Set again for each block, so a render starts at full length whatever the last one left.
        buffer_.setFrameLength(blockFrames);
        uint32_t flags = 0;
        const AudioUnitTimeStamp timestamp { sample_, AudioUnitTimeStamp::sampleTimeValid };
        // The transport gets the same position as the timestamp, and before the render, as the
        // unit may ask for it from inside.
        transport_->setSamples(sample_);
        // The status does not matter: the output is thrown away.
        unit_->render(flags, timestamp, blockFrames, 0, buffer_, input);
        sample_ += blockFrames;
        {
            std::lock_guard guard(countLock_);
            ++count_;
        }
        countChanged_.notify_all();
    }
}

int64_t AUKeepAlive::count() const
{
    std::lock_guard guard(countLock_);
    return count_;
}

bool AUKeepAlive::waitForCount(int64_t target, std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock guard(countLock_);
    // The predicate is tested before waiting and after every wake-up, so a count already reached
    // returns at once and a spurious wake-up does no harm.
    return countChanged_.wait_until(guard, deadline, [&] { return count_ >= target; });
}
