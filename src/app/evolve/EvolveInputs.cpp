#include "app/evolve/EvolveInputs.h"

#include "app/evolve/EvolveSession.h"

#include "app/columns/RenderColumns.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

#include <QPointer>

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

EvolveInputs::EvolveInputs(EvolveSession& session)
    : session_(session)
{
}

SoundItem EvolveInputs::sourceSound(const SourceSample& sample) const
{
    SoundItem sound = sample.sound;
    const SampleSettings& settings = session_.links_.sampleSettings();
    if (sound.buffer && !isNeutral(settings, sample.duration))
        sound.buffer = settings.apply(sound.buffer);
    return sound;
}

QCoro::Task<SoundItem> EvolveInputs::sourceSound(SourceSample sample, bool throughPitchSlot) const
{
    return playThroughPitchSlot(sourceSound(sample), throughPitchSlot ? session_.samplerPitch_ : nullptr,
        session_.lfoState_.curves());
}

InstrumentInput::RenderAction EvolveInputs::renderInstrumentNote(bool vary)
{
    // Not a coroutine itself: it reads the live state when called and hands the
    // renderer values, so nothing refers to the window once the render waits.
    return [inputs = QPointer<EvolveInputs>(this), vary](SoundItem) -> QCoro::Task<std::optional<SoundItem>> {
        if (!inputs || !inputs->session_.noteRenderer_)
            return noRender();
        const EvolveSession& session = inputs->session_;
        return session.noteRenderer_(session.instrument_, session.lfoState_.curves(), vary, session.deviation_, {});
    };
}

bool EvolveInputs::parentCameFromInstrument(const SoundItem& render) const
{
    const std::optional<PluginDescriptor>& descriptor = session_.instrument_->descriptor();
    if (!descriptor)
        return false;
    const std::optional<DNA::Slot> slot = render.dna.instrumentSlot();
    return slot && slot->pluginID && *slot->pluginID == descriptor->id;
}

std::optional<QUuid> EvolveInputs::sourceIdentity() const
{
    const EvolveSession::Links& links = session_.links_;
    if (links.sourceMode() == SourceMode::instrument)
        return session_.instrument_->descriptor() ? std::optional<QUuid>(session_.instrument_->id()) : std::nullopt;
    return links.source() ? std::optional<QUuid>(links.source()->sound.id) : std::nullopt;
}

EvolveWindowState EvolveInputs::evolveWindowState()
{
    const EvolveSession::Links& links = session_.links_;
    const RenderColumns& columns = session_.renderColumns_;
    EvolveWindowState window;
    window.options = session_.evolveOptions_.sanitized();
    window.deviation = session_.deviation_;
    window.lfoCurves = session_.lfoState_.curves();
    window.plugins = session_.moduleStore_.plugins();
    if (columns.selectedSoundID())
        window.selectedRender = columns.renderWithColumn(*columns.selectedSoundID());
    window.instrumentMode = links.sourceMode() == SourceMode::instrument;
    if (links.source())
        window.sourceSound = sourceSound(*links.source());
    window.instrumentSlot = session_.instrument_;
    window.samplerPitch = session_.samplerPitch_;
    window.renderInstrument = renderInstrumentNote(true);
    window.dnaReceivingSlots = session_.dnaReceivingSlots();
    return window;
}
