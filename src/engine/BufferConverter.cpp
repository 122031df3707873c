/*
 * Performs a conversion in steps, from one source buffer into an output allocated at construction.
 * The constructor settles whether there is work to do; if not, the converter starts out done and
 * without an output. Otherwise each convertNext locates the next source frames, copies or
 * resamples them behind what is already written, and at the end of the source drains the resampler
 * and sets the output's length. The steps share two positions, consumed_ in source frames and
 * converted_ in output frames, so blocks must be taken in order.
 */
#include "engine/BufferConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

BufferConverter::BufferConverter(AudioBufferPtr source, const AudioFormat& target)
    : source_(std::move(source))
    , target_(target)
{
    // The same cases as convertBuffer leaves the buffer as it is.
    done_ = true;
    // With done_ already set, each early return below leaves a finished converter whose missing
    // output_ makes unconverted() hand back the source.
    if (!source_)
        return;
    const std::optional<int64_t> capacity = convertedCapacity(*source_, target);
    if (!capacity)
        return;
    const double sourceRate = source_->sampleRate();

    // At equal rates resampler_ stays null, which is how convertNext knows to copy instead.
    if (sourceRate != target.sampleRate) {
        // The resampler soxr_oneshot makes, fed in steps: its result does not
        // depend on how the input is cut.
        const soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const soxr_quality_spec_t qualitySpec = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler_ = soxr_create(sourceRate, target.sampleRate, static_cast<unsigned>(target.channelCount), &error,
            &ioSpec, &qualitySpec, nullptr);
        if (error || !resampler_) {
            soxr_delete(resampler_);
            // Cleared so that the destructor does not delete it a second time.
            resampler_ = nullptr;
            return;
        }
    }
    // Not zero-filled: every frame below convertedFrames is written first.
    output_ = AudioBuffer::makeForWriting(target.channelCount, *capacity, target.sampleRate);
    output_->setFrameLength(0);
    sources_.resize(static_cast<size_t>(target.channelCount));
    done_ = false;
}

BufferConverter::~BufferConverter()
{
    // soxr_delete ignores null, which is what a converter without a resampler holds.
    soxr_delete(resampler_);
}

int64_t BufferConverter::expectedFrames() const
{
    if (!output_)
        return source_ ? source_->frameLength() : 0;
    if (done_)
        return converted_;
    // For example, 1000 frames from 48000 to 96000 Hz are expected to give 2000. The estimate is
    // capped at the capacity, since no more than that can be written.
    const double frames = static_cast<double>(source_->frameLength()) * (target_.sampleRate / source_->sampleRate());
    return std::min(static_cast<int64_t>(std::llround(frames)), output_->frameCapacity());
}

void BufferConverter::gatherSources(int64_t frames)
{
    const int sourceChannels = source_->channelCount();
    // At least one sample, so the mix and silence vectors have valid data even for a block of no
    // frames.
    const auto size = static_cast<size_t>(std::max<int64_t>(frames, 1));
    for (int c = 0; c < target_.channelCount; ++c) {
        const auto index = static_cast<size_t>(c);
        if (target_.channelCount == 1 && sourceChannels > 1) {
            // The average of every source channel, summed in channel order.
            mixed_.assign(size, 0.0f);
            for (int s = 0; s < sourceChannels; ++s) {
                const float* samples = source_->channel(s) + consumed_;
                for (int64_t i = 0; i < frames; ++i)
                    mixed_[static_cast<size_t>(i)] += samples[i];
            }
            for (float& sample : mixed_)
                sample /= static_cast<float>(sourceChannels);
            sources_[0] = mixed_.data();
        } else if (sourceChannels == 1) {
            sources_[index] = source_->channel(0) + consumed_;
        } else if (c < sourceChannels) {
            sources_[index] = source_->channel(c) + consumed_;
        } else {
            // The silence is only read, so a block grown earlier stays zero and can be reused.
            // Within one call the size is fixed, so growing happens at most once and pointers
            // already given to other channels stay valid.
            if (silence_.size() < size)
                silence_.assign(size, 0.0f);
            sources_[index] = silence_.data();
        }
    }
}

bool BufferConverter::convertNext(int64_t sourceFrames)
{
    if (done_)
        return true;
    // A negative request becomes 0 and one past the end is cut to what remains: with 1000 frames
    // of which 900 are consumed, asking for 256 takes 100.
    const int64_t frames = std::clamp<int64_t>(sourceFrames, 0, source_->frameLength() - consumed_);
    gatherSources(frames);
    bool ok = true;
    if (!resampler_) {
        for (int c = 0; c < target_.channelCount; ++c)
            std::copy(sources_[static_cast<size_t>(c)], sources_[static_cast<size_t>(c)] + frames, output_->channel(c) + converted_);
        converted_ += frames;
        consumed_ += frames;
    } else {
        ok = resample(frames);
    }
    // Draining tells the resampler that the input has ended, so it must wait until the last source
    // frame has gone in. An empty source comes here on the first call.
    if (ok && consumed_ == source_->frameLength() && resampler_)
        ok = flush();
    // A failure also ends the conversion, and the length then covers only the frames written
    // before it.
    if (!ok || consumed_ == source_->frameLength()) {
        output_->setFrameLength(converted_);
        done_ = true;
    }
    return ok;
}

bool BufferConverter::resample(int64_t frames)
{
    std::vector<float*> destinations(static_cast<size_t>(target_.channelCount));
    int64_t taken = 0;
    while (taken < frames) {
        // soxr may take only part of what it is offered, so each round starts past the frames
        // already taken. If 600 of 1000 frames were used, the next call offers the remaining 400.
        std::vector<const float*> inputs(sources_);
        for (const float*& input : inputs)
            input += taken;
        for (int c = 0; c < target_.channelCount; ++c)
            destinations[static_cast<size_t>(c)] = output_->channel(c) + converted_;
        size_t used = 0;
        size_t produced = 0;
        if (soxr_process(resampler_, inputs.data(), static_cast<size_t>(frames - taken), &used, destinations.data(),
                static_cast<size_t>(output_->frameCapacity() - converted_), &produced))
            return false;
        taken += static_cast<int64_t>(used);
        converted_ += static_cast<int64_t>(produced);
        // Out of room (the capacity is the one convertBuffer gives): the rest
        // is left out, as there.
        if (used == 0 && produced == 0) {
            // Counting the whole source as consumed makes convertNext finish instead of offering
            // more input.
            consumed_ = source_->frameLength();
            return true;
        }
    }
    consumed_ += frames;
    return true;
}

bool BufferConverter::flush()
{
    std::vector<float*> destinations(static_cast<size_t>(target_.channelCount));
    // One call may not empty the resampler, so it is asked again until it produces nothing, which
    // is also the result once the output has no room left.
    for (;;) {
        for (int c = 0; c < target_.channelCount; ++c)
            destinations[static_cast<size_t>(c)] = output_->channel(c) + converted_;
        size_t produced = 0;
        if (soxr_process(resampler_, nullptr, 0, nullptr, destinations.data(),
                static_cast<size_t>(output_->frameCapacity() - converted_), &produced))
            return false;
        converted_ += static_cast<int64_t>(produced);
        if (produced == 0)
            return true;
    }
}
