// MainState: what the window makes an Evolve run's inputs from.

#include "app/main/MainState.h"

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

SoundItem MainState::sourceSound(const SourceSample& sample) const
{
    SoundItem sound = sample.sound;
    if (sound.buffer && !isNeutral(sourcePanel_->sampleSettings(), sample.duration))
        sound.buffer = sourcePanel_->sampleSettings().apply(sound.buffer);
    return sound;
}

QCoro::Task<SoundItem> MainState::sourceSound(SourceSample sample, bool throughPitchSlot) const
{
    return playThroughPitchSlot(
        sourceSound(sample), throughPitchSlot ? sourcePanel_->samplerPitch() : nullptr, lfoState_->curves());
}

InstrumentInput::RenderAction MainState::renderInstrumentNote(bool vary)
{
    // Not a coroutine itself: it reads the live state when called and hands the
    // renderer values, so nothing refers to the window once the render waits.
    return [state = QPointer<MainState>(this), vary](SoundItem) -> QCoro::Task<std::optional<SoundItem>> {
        if (!state || !state->noteRenderer_)
            return noRender();
        return state->noteRenderer_(state->sourcePanel().instrument(), state->lfoState_->curves(), vary, state->deviation_, {});
    };
}

bool MainState::parentCameFromInstrument(const SoundItem& render) const
{
    const std::optional<PluginDescriptor>& descriptor = sourcePanel_->instrument()->descriptor();
    if (!descriptor)
        return false;
    const std::optional<DNA::Slot> slot = render.dna.instrumentSlot();
    return slot && slot->pluginID && *slot->pluginID == descriptor->id;
}

std::vector<std::shared_ptr<PluginModuleInstance>> MainState::dnaReceivingSlots() const
{
    std::vector<std::shared_ptr<PluginModuleInstance>> receiving = moduleStore_->plugins();
    receiving.push_back(sourcePanel_->samplerPitch());
    receiving.push_back(sourcePanel_->instrument());
    return receiving;
}

std::optional<QUuid> MainState::sourceIdentity() const
{
    if (sourcePanel_->sourceMode() == SourceMode::instrument)
        return sourcePanel_->instrument()->descriptor() ? std::optional<QUuid>(sourcePanel_->instrument()->id()) : std::nullopt;
    return sourcePanel_->source() ? std::optional<QUuid>(sourcePanel_->source()->sound.id) : std::nullopt;
}

EvolveWindowState MainState::evolveWindowState()
{
    EvolveWindowState window;
    window.options = evolveOptions_.sanitized();
    window.deviation = deviation_;
    window.lfoCurves = lfoState_->curves();
    window.plugins = moduleStore_->plugins();
    if (renderColumns_->selectedSoundID())
        window.selectedRender = renderColumns_->renderWithColumn(*renderColumns_->selectedSoundID());
    window.instrumentMode = sourcePanel_->sourceMode() == SourceMode::instrument;
    if (sourcePanel_->source())
        window.sourceSound = sourceSound(*sourcePanel_->source());
    window.instrumentSlot = sourcePanel_->instrument();
    window.samplerPitch = sourcePanel_->samplerPitch();
    window.renderInstrument = renderInstrumentNote(true);
    window.dnaReceivingSlots = dnaReceivingSlots();
    return window;
}
