#include "engine/EvolutionInput.h"

#include "chain/PluginModuleInstance.h"
#include "core/RenderThreadPool.h"
#include "core/Tempo.h"

#include <QCoro/QCoroFuture>

#include <exception>

namespace {

// What the pitch slot's render plays: the sound and the input DNA it starts from,
// and the slot as it was when the variations were asked for.
struct SampleRender {
    EvolutionInputResult sound;
    std::optional<SlotRenderPlan> pitch;
    double deviation = 0;

    // Called on a render thread.
    std::optional<EvolutionInputResult> operator()() const
    {
        EvolutionInputResult result = sound;
        if (!result.buffer || !pitch)
            return result;
        const std::optional<PreparedPluginRender> prepared = pitch->prepare(deviation);
        if (!prepared)
            return result;
        AudioBufferPtr pitched;
        try {
            pitched = prepared->render(result.buffer);
        } catch (const std::exception&) {
            pitched = nullptr;
        }
        // Recorded whether or not the render worked: the values were drawn either way.
        result.dna.slotEntries.push_back(
            DNA::Slot::capture(*pitch, DNA::Role::sampler, prepared->job->normalizedValues()));
        // A job that failed, or gave no audio, leaves the sample unpitched rather
        // than silencing the whole variation.
        if (pitched)
            result.buffer = std::move(pitched);
        return result;
    }
};

QCoro::Task<std::optional<EvolutionInputResult>> renderOnPool(EvolutionInput::VariationRender render)
{
    // A statement of its own: see RenderThreadPool::run.
    QFuture<std::optional<EvolutionInputResult>> rendering = RenderThreadPool::run(std::move(render));
    co_return co_await rendering;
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

EvolutionInput::VariationRender EvolutionInput::variationRender(
    const SoundItem&, const std::vector<LFOCurve>&, double) const
{
    return {};
}

SampleInput::SampleInput(std::shared_ptr<PluginModuleInstance> samplerPitch, std::optional<SoundItem> original)
    : samplerPitch_(std::move(samplerPitch))
    , original_(std::move(original))
{
}

QCoro::Task<std::optional<EvolutionInputResult>> SampleInput::render(
    SoundItem parent, std::vector<LFOCurve> lfoCurves, double deviation) const
{
    return renderOnPool(variationRender(parent, lfoCurves, deviation));
}

EvolutionInput::VariationRender SampleInput::variationRender(
    const SoundItem& parent, const std::vector<LFOCurve>& lfoCurves, double deviation) const
{
    const SoundItem& source = original_ ? *original_ : parent;
    SampleRender render { { source.buffer, parent.dna.keepingInstrument() }, std::nullopt, deviation };
    if (source.buffer && samplerPitch_)
        render.pitch = samplerPitch_->renderPlan(lfoCurves, true, Tempo::shared().quarterNoteSeconds());
    return render;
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

EvolutionInput::VariationRender ParentRenderInput::variationRender(
    const SoundItem& parent, const std::vector<LFOCurve>&, double) const
{
    return [result = EvolutionInputResult { parent.buffer, parent.dna.keepingInstrument() }] {
        return std::optional<EvolutionInputResult>(result);
    };
}
