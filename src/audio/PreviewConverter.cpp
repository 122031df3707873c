#include "audio/PreviewConverter.h"

#include "engine/BufferConverter.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>

// One sound's conversion, a step at a time, on one thread at a time: the
// caller's for the first block, the worker's for the rest.
class PreviewConverter::Job {
public:
    // A conversion, scaled by `gain` unless it is 1.
    Job(std::unique_ptr<BufferConverter> converter, float gain)
        : buffer(std::make_shared<PreviewBuffer>(converter->output(), converter->expectedFrames()))
        , converter_(std::move(converter))
        , gain_(gain)
    {
    }
    // `sound` as it is, scaled by `gain`, into a buffer of its own.
    Job(AudioBufferPtr sound, float gain)
        : buffer(std::make_shared<PreviewBuffer>(
              AudioBuffer::makeForWriting(sound->channelCount(), sound->frameLength(), sound->sampleRate()),
              sound->frameLength()))
        , sound_(std::move(sound))
        , gain_(gain)
    {
    }

    // Writes and publishes the next block; true once the sound is complete
    // (not to be called again then).
    bool step()
    {
        if (converter_) {
            const int64_t from = converter_->convertedFrames();
            converter_->convertNext(blockFrames);
            scale(*converter_->output(), from, converter_->convertedFrames());
            if (converter_->isDone()) {
                buffer->complete(converter_->convertedFrames());
                converter_.reset();
                return true;
            }
            buffer->publish(converter_->convertedFrames());
            return false;
        }
        const int64_t from = written_;
        written_ = std::min(written_ + blockFrames, sound_->frameLength());
        for (int c = 0; c < sound_->channelCount(); ++c) {
            const float* in = sound_->channel(c);
            float* out = buffer->channel(c);
            for (int64_t i = from; i < written_; ++i)
                out[i] = in[i] * gain_;
        }
        if (written_ == sound_->frameLength()) {
            buffer->complete(written_);
            sound_.reset();
            return true;
        }
        buffer->publish(written_);
        return false;
    }

    // Ends the sound where it is written up to, and lets go of what wrote it.
    void finish()
    {
        buffer->complete(buffer->progress().readyFrames);
        converter_.reset();
        sound_.reset();
    }

    const std::shared_ptr<PreviewBuffer> buffer;
    const std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

private:
    // The main volume as applyMainVolume applies it: each sample times the gain.
    void scale(AudioBuffer& samples, int64_t from, int64_t to) const
    {
        if (gain_ == 1.0f)
            return;
        for (int c = 0; c < samples.channelCount(); ++c) {
            float* out = samples.channel(c);
            for (int64_t i = from; i < to; ++i)
                out[i] *= gain_;
        }
    }

    std::unique_ptr<BufferConverter> converter_;
    AudioBufferPtr sound_;
    int64_t written_ = 0;
    float gain_ = 1.0f;
};

PreviewConverter::PreviewConverter()
    : worker_([this] { run(); })
{
}

PreviewConverter::~PreviewConverter()
{
    quit_ = true;
    cancel();
    wake_.release();
    worker_.join();
}

PreviewBufferPtr PreviewConverter::prepare(const AudioBufferPtr& sound, const AudioFormat& format, float gain)
{
    if (!sound)
        return nullptr;
    auto converter = std::make_unique<BufferConverter>(sound, format);
    std::shared_ptr<Job> job;
    if (converter->output()) {
        job = std::make_shared<Job>(std::move(converter), gain);
    } else {
        // Left as it is (convertBuffer would hand it back): playable only at the format.
        if (sound->sampleRate() != format.sampleRate || sound->channelCount() != format.channelCount)
            return nullptr;
        if (gain == 1.0f) {
            cancel();
            return PreviewBuffer::whole(sound);
        }
        job = std::make_shared<Job>(sound, gain);
    }
    cancel();

    const auto firstFrames = static_cast<int64_t>(firstBlockSeconds * format.sampleRate);
    bool complete = false;
    while (!complete && job->buffer->progress().readyFrames < firstFrames)
        complete = job->step();
    const PreviewBufferPtr buffer = job->buffer;
    if (!complete) {
        cancelLatest_ = job->cancelled;
        pending_.store(new std::shared_ptr<Job>(std::move(job)), std::memory_order_release);
        wake_.release();
    }
    return buffer;
}

void PreviewConverter::cancel()
{
    takeBackPending();
    if (cancelLatest_)
        *cancelLatest_ = true;
    cancelLatest_.reset();
}

void PreviewConverter::takeBackPending()
{
    // Never taken by the worker: this thread is its only writer.
    if (std::shared_ptr<Job>* pending = pending_.exchange(nullptr, std::memory_order_acq_rel)) {
        (*pending)->finish();
        delete pending;
    }
}

void PreviewConverter::run()
{
    pthread_setname_np(pthread_self(), "preview convert");
    for (;;) {
        wake_.acquire();
        if (quit_)
            return;
        const std::unique_ptr<std::shared_ptr<Job>> taken(pending_.exchange(nullptr, std::memory_order_acq_rel));
        if (!taken)
            continue; // taken back, or handed over and taken before this wake
        Job& job = **taken;
        bool complete = false;
        while (!complete && !*job.cancelled)
            complete = job.step();
        if (!complete)
            job.finish();
    }
}
