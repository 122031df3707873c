/*
 * Renders one effect slot offline by sending a whole buffer through a plug-in instance that the
 * job owns. make obtains the instance together with the base parameter values; prepareToRender
 * sets it up with the stored tempo, and mutate moves parameters again from those same bases.
 * render brings the input to two channels, then gives renderEffectInBlocks a callback that feeds
 * the host block by block, first from the input and then without one while the tail rings out.
 */
#include "hosting/VST3PluginRenderJob.h"

#include "core/PluginWork.h"
#include "engine/BufferConversion.h"
#include "engine/OfflinePluginRendering.h"
#include "engine/PluginRenderError.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/VST3RenderInstance.h"
#include "hosting/VST3RenderJobSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::shared_ptr<VST3PluginRenderJob> VST3PluginRenderJob::make(const VST3RenderJobSource& source,
    const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation)
{
    std::map<uint64_t, double> bases;
    VST3RenderInstance::Failure failure {};
    std::unique_ptr<VST3RenderInstance> instance
        = VST3RenderInstance::make(source, parameterIDs, deviation, modulation, bases, failure);
    // The reason in `failure` ends here: the caller only learns that there is no job.
    if (!instance)
        return nullptr;
    return std::make_shared<VST3PluginRenderJob>(std::move(instance), std::move(bases), source.tempo());
}

VST3PluginRenderJob::VST3PluginRenderJob(std::unique_ptr<VST3RenderInstance> instance,
    std::map<uint64_t, double> parameterBases, double tempo)
    : instance_(std::move(instance))
    , parameterBases_(std::move(parameterBases))
    , tempo_(tempo)
{
}

VST3PluginRenderJob::~VST3PluginRenderJob() = default;

void VST3PluginRenderJob::prepareToRender(double sampleRate)
{
    const PluginWork::Scope preparing(PluginWork::Kind::rendering, instance_->host().workPlugin());
    instance_->prepare(sampleRate, tempo_);
}

void VST3PluginRenderJob::abandon()
{
    instance_->abandon();
}

void VST3PluginRenderJob::mutate(const std::vector<uint64_t>& parameterIDs, double deviation)
{
    // The bases never change after construction, so repeated moves do not add up.
    instance_->moveAgain(parameterBases_, parameterIDs, deviation);
}

AudioBufferPtr VST3PluginRenderJob::render(const AudioBufferPtr& input)
{
    if (!input)
        throw PluginRenderError::renderFailed();
    const AudioFormat format { input->sampleRate(), 2 };
    // Written as a negation so that NaN is refused too; infinity passes the comparison and needs
    // the second test.
    if (!(format.sampleRate > 0) || !std::isfinite(format.sampleRate))
        throw PluginRenderError::renderFailed();
    const PluginWork::Scope rendering(PluginWork::Kind::rendering, instance_->host().workPlugin());
    // Preparation comes before the latency is read, since a VST3 plug-in's latency can depend on
    // its setup.
    instance_->ensurePrepared(format.sampleRate, std::nullopt);
    const int64_t latency = instance_->latencyFrames();

    const AudioBufferPtr converted = convertBuffer(input, format);
    // The code below reads channels 0 and 1 directly and counts frames at this rate, so any other
    // format ends the render here.
    if (converted->channelCount() != 2 || converted->sampleRate() != format.sampleRate)
        throw PluginRenderError::renderFailed();
    const int64_t inputFrames = converted->frameLength();
    const float* inputs[2] = { converted->channel(0), converted->channel(1) };

    constexpr int32_t block = VST3RenderInstance::blockFrames;
    std::vector<float> scratchLeft(block, 0.0f);
    std::vector<float> scratchRight(block, 0.0f);
    VST3PluginHost& host = instance_->host();
    int64_t outputPosition = 0;
    int64_t readPosition = 0;

    return renderEffectInBlocks(format, inputFrames, latency, block,
        [&](int64_t frameCount, AudioBuffer& output) {
            instance_->processPieces(
                outputPosition, frameCount,
                [&](int64_t offset, int32_t frames) {
                    // For 5000 input frames and a second block starting at 4096, a piece of 4096
                    // frames at offset 0 has 904 frames left: those are copied and the other 3192
                    // are zeroed.
                    const int64_t index = readPosition + offset;
                    const int64_t left = inputFrames - index;
                    float* out[2] = { output.channel(0) + offset, output.channel(1) + offset };
                    if (left >= frames)
                        return host.processLeftIn(inputs[0] + index, inputs[1] + index, out[0], out[1], frames);
                    if (left > 0) {
                        const size_t kept = static_cast<size_t>(left);
                        std::memcpy(scratchLeft.data(), inputs[0] + index, kept * sizeof(float));
                        std::memcpy(scratchRight.data(), inputs[1] + index, kept * sizeof(float));
                        // The scratch buffers are reused, so old samples must be overwritten. They
                        // hold one block, which a piece must not exceed.
                        std::fill(scratchLeft.begin() + left, scratchLeft.begin() + frames, 0.0f);
                        std::fill(scratchRight.begin() + left, scratchRight.begin() + frames, 0.0f);
                        return host.processLeftIn(scratchLeft.data(), scratchRight.data(), out[0], out[1], frames);
                    }
                    return host.processLeftIn(nullptr, nullptr, out[0], out[1], frames);
                },
                format.sampleRate);
            // Moved on only after all pieces of the block, because each piece adds its own offset
            // to the block's start.
            readPosition += frameCount;
            outputPosition += frameCount;
            output.setFrameLength(frameCount);
            return false;
        });
}
