#include "chain/PreparedPluginRender.h"

#include "chain/BufferOperations.h"
#include "chain/NonFiniteOutputError.h"
#include "core/AppSettings.h"
#include "core/RenderThreadPool.h"

#include <QCoro/QCoroFuture>

#include <cmath>
#include <exception>

namespace {

constexpr float silencePeak = 0.00001f;

struct PassResult {
    AudioBufferPtr buffer;
    std::exception_ptr failure;
    // Every sample is finite; judged on the render thread.
    bool isFinite = true;
};

// One pass of the job on a render thread. The failure travels back in the
// result: QtConcurrent would turn a plain std::exception into an opaque one.
QFuture<PassResult> renderOnPool(const std::shared_ptr<PluginRenderJob>& job, const AudioBufferPtr& input)
{
    return RenderThreadPool::run([job, input]() -> PassResult {
        try {
            AudioBufferPtr output = job->render(input);
            const bool isFinite = !output || allSamplesFinite(*output);
            return { std::move(output), nullptr, isFinite };
        } catch (...) {
            return { nullptr, std::current_exception() };
        }
    });
}

// Whether a feedback output can go on: samples on at least one channel, every one
// finite, and louder than silence. Safe on any thread.
bool isUsable(const AudioBufferPtr& buffer)
{
    if (!hasFloatChannelData(buffer))
        return false;
    float peak = 0;
    for (int channel = 0; channel < buffer->channelCount(); ++channel) {
        const float* samples = buffer->channel(channel);
        for (int64_t frame = 0; frame < buffer->frameLength(); ++frame) {
            if (!std::isfinite(samples[frame]))
                return false;
            peak = std::max(peak, std::fabs(samples[frame]));
        }
    }
    return peak > silencePeak;
}

QCoro::Task<AudioBufferPtr> renderPrepared(PreparedPluginRender prepared, AudioBufferPtr input,
    std::function<void()> onPass, std::function<bool()> shouldContinue)
{
    const std::shared_ptr<PluginRenderJob> job = prepared.job;
    co_await job->prepareToRender(input ? input->sampleRate() : 0);

    PassResult first = co_await renderOnPool(job, input);
    if (first.failure)
        std::rethrow_exception(first.failure);
    if (onPass)
        onPass();
    // A sound that is not a number would reach the ears and the files as
    // full-scale noise: the slot fails instead, like a job that throws.
    if (!first.isFinite)
        throw NonFiniteOutputError();
    AudioBufferPtr current = std::move(first.buffer);
    if (prepared.iterations < 2 || !current)
        co_return current;

    const auto limit = static_cast<int64_t>(current->sampleRate() * AppSettings::maxFileSeconds());
    if (current->frameLength() >= limit)
        co_return current;
    if (shouldContinue && !shouldContinue())
        co_return current;

    for (int pass = 2;; ++pass) {
        co_await job->mutate(prepared.parameterIDs, prepared.iterationDeviation);
        PassResult next = co_await renderOnPool(job, current);
        if (next.failure)
            std::rethrow_exception(next.failure);
        if (onPass)
            onPass();

        if (!isUsable(next.buffer))
            co_return current;
        if (next.buffer->frameLength() > limit)
            co_return truncateWithFade(next.buffer, limit, cutFadeSeconds);
        if (pass >= prepared.iterations)
            co_return next.buffer;
        current = std::move(next.buffer);
        if (current->frameLength() == limit)
            co_return current;
        if (shouldContinue && !shouldContinue())
            co_return current;
    }
}

} // namespace

QCoro::Task<AudioBufferPtr> PreparedPluginRender::render(AudioBufferPtr input, std::function<void()> onPass,
    std::function<bool()> shouldContinue) const
{
    return renderPrepared(*this, std::move(input), std::move(onPass), std::move(shouldContinue));
}
