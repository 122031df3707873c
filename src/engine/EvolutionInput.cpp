#include "engine/EvolutionInput.h"

#include "chain/PluginModuleInstance.h"
#include "core/RenderThreadPool.h"
#include "core/Tempo.h"

#include <QCoro/QCoroFuture>

#include <exception>

namespace {

// The pitch render's output, or none when the job failed or gave no audio.
// Called on a render thread.
AudioBufferPtr renderPitch(const std::shared_ptr<PluginRenderJob>& job, const AudioBufferPtr& input)
{
    try {
        return job->render(input);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Every argument by value: the frame must not point into the caller.
QCoro::Task<std::optional<EvolutionInputResult>> renderSample(std::shared_ptr<PluginModuleInstance> samplerPitch,
    std::optional<SoundItem> original, SoundItem parent, std::vector<LFOCurve> lfoCurves, double deviation)
{
    const SoundItem& source = original ? *original : parent;
    EvolutionInputResult result { source.buffer, parent.dna.keepingInstrument() };
    if (!source.buffer || !samplerPitch)
        co_return result;

    std::shared_ptr<PluginRenderJob> job;
    if (std::optional<PreparedPluginRender> prepared
        = samplerPitch->prepareRender(lfoCurves, true, deviation, Tempo::shared().quarterNoteSeconds()))
        job = prepared->job;
    if (!job)
        co_return result;

    // A named future: g++ 12 mishandles temporaries with destructors inside a
    // co_await expression.
    QFuture<AudioBufferPtr> rendering = RenderThreadPool::run(renderPitch, job, source.buffer);
    AudioBufferPtr pitched = co_await rendering;

    // Recorded whether or not the render worked: the values were drawn either way.
    result.dna.slotEntries.push_back(DNA::Slot::capture(*samplerPitch, DNA::Role::sampler, job->normalizedValues()));
    // A job that failed, or gave no audio, leaves the sample unpitched rather
    // than silencing the whole variation.
    if (pitched)
        result.buffer = std::move(pitched);
    co_return result;
}

QCoro::Task<std::optional<EvolutionInputResult>> renderInstrument(InstrumentInput::RenderAction action, SoundItem parent)
{
    // `action` lives in this frame, so a capturing lambda behind it keeps its
    // captures while its own coroutine runs.
    if (!action)
        co_return std::nullopt;
    const std::optional<SoundItem> rendered = co_await action(std::move(parent));
    if (!rendered || !rendered->buffer)
        co_return std::nullopt;
    co_return EvolutionInputResult { rendered->buffer, rendered->dna };
}

QCoro::Task<std::optional<EvolutionInputResult>> passParent(SoundItem parent)
{
    co_return EvolutionInputResult { parent.buffer, parent.dna.keepingInstrument() };
}

} // namespace

SampleInput::SampleInput(std::shared_ptr<PluginModuleInstance> samplerPitch, std::optional<SoundItem> original)
    : samplerPitch_(std::move(samplerPitch))
    , original_(std::move(original))
{
}

QCoro::Task<std::optional<EvolutionInputResult>> SampleInput::render(
    SoundItem parent, std::vector<LFOCurve> lfoCurves, double deviation) const
{
    return renderSample(samplerPitch_, original_, std::move(parent), std::move(lfoCurves), deviation);
}

InstrumentInput::InstrumentInput(RenderAction render)
    : render_(std::move(render))
{
}

QCoro::Task<std::optional<EvolutionInputResult>> InstrumentInput::render(
    SoundItem parent, std::vector<LFOCurve>, double) const
{
    return renderInstrument(render_, std::move(parent));
}

QCoro::Task<std::optional<EvolutionInputResult>> ParentRenderInput::render(
    SoundItem parent, std::vector<LFOCurve>, double) const
{
    return passParent(std::move(parent));
}
