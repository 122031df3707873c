// EvolveSession: what the window makes an Evolve run's inputs from.

#include "app/evolve/EvolveSession.h"

#include "app/columns/RenderColumns.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

namespace {

// Within a nanosecond of the sample's length counts as the whole sample.
constexpr double fullLengthTolerance = 0.000000001;

bool isNeutral(const SampleSettings& settings, double duration)
{
    return settings.start <= 0 && settings.end >= duration - fullLengthTolerance && settings.fadeIn <= 0
        && settings.fadeOut <= 0 && !settings.reversed;
}

// Every argument by value: the frame must not point into the window. The pitch
// slot plays the sound as an Evolve's sample input does, without a Deviation.
QCoro::Task<SoundItem> playThroughPitchSlot(SoundItem sound, std::shared_ptr<PluginModuleInstance> pitch,
    std::vector<LFOCurve> curves)
{
    if (!sound.buffer || !pitch)
        co_return sound;
    // A failed render keeps the sound as trimmed: it still plays, unpitched.
    const SampleInput input(std::move(pitch));
    QCoro::Task<std::optional<EvolutionInputResult>> rendering = input.render(sound, curves, 0);
    if (const std::optional<EvolutionInputResult> pitched = co_await std::move(rendering))
        sound.buffer = pitched->buffer;
    co_return sound;
}

QCoro::Task<std::optional<SoundItem>> noRender()
{
    co_return std::nullopt;
}

} // namespace

SoundItem EvolveSession::sourceSound(const SourceSample& sample) const
{
    SoundItem sound = sample.sound;
    if (sound.buffer && !isNeutral(links_.sampleSettings(), sample.duration))
        sound.buffer = links_.sampleSettings().apply(sound.buffer);
    return sound;
}

QCoro::Task<SoundItem> EvolveSession::sourceSound(SourceSample sample, bool throughPitchSlot) const
{
    return playThroughPitchSlot(sourceSound(sample), throughPitchSlot ? samplerPitch_ : nullptr, lfoState_.curves());
}

InstrumentInput::RenderAction EvolveSession::renderInstrumentNote(bool vary)
{
    // Not a coroutine itself: it reads the live state when called and hands the
    // renderer values, so nothing refers to the window once the render waits.
    return [session = QPointer<EvolveSession>(this), vary](SoundItem) -> QCoro::Task<std::optional<SoundItem>> {
        if (!session || !session->noteRenderer_)
            return noRender();
        return session->noteRenderer_(session->instrument_, session->lfoState_.curves(), vary, session->deviation_, {});
    };
}

bool EvolveSession::parentCameFromInstrument(const SoundItem& render) const
{
    const std::optional<PluginDescriptor>& descriptor = instrument_->descriptor();
    if (!descriptor)
        return false;
    const std::optional<DNA::Slot> slot = render.dna.instrumentSlot();
    return slot && slot->pluginID && *slot->pluginID == descriptor->id;
}

std::vector<std::shared_ptr<PluginModuleInstance>> EvolveSession::dnaReceivingSlots() const
{
    std::vector<std::shared_ptr<PluginModuleInstance>> receiving = moduleStore_.plugins();
    receiving.push_back(samplerPitch_);
    receiving.push_back(instrument_);
    return receiving;
}

std::optional<QUuid> EvolveSession::sourceIdentity() const
{
    if (links_.sourceMode() == SourceMode::instrument)
        return instrument_->descriptor() ? std::optional<QUuid>(instrument_->id()) : std::nullopt;
    return links_.source() ? std::optional<QUuid>(links_.source()->sound.id) : std::nullopt;
}

EvolveWindowState EvolveSession::evolveWindowState()
{
    EvolveWindowState window;
    window.options = evolveOptions_.sanitized();
    window.deviation = deviation_;
    window.lfoCurves = lfoState_.curves();
    window.plugins = moduleStore_.plugins();
    if (renderColumns_.selectedSoundID())
        window.selectedRender = renderColumns_.renderWithColumn(*renderColumns_.selectedSoundID());
    window.instrumentMode = links_.sourceMode() == SourceMode::instrument;
    if (links_.source())
        window.sourceSound = sourceSound(*links_.source());
    window.instrumentSlot = instrument_;
    window.samplerPitch = samplerPitch_;
    window.renderInstrument = renderInstrumentNote(true);
    window.dnaReceivingSlots = dnaReceivingSlots();
    return window;
}
