/*
 * Gathers the live state of the source panel, columns, modules and curves into values an Evolve
 * run can keep. The sample path trims the sound first and may then render it through the pitch
 * slot; the instrument path hands the slot, curves and Deviation to the note renderer. The
 * functions that start a render are not coroutines themselves: they read the state at the call and
 * pass on copies or shared pointers, so a waiting render does not depend on the panel staying the
 * same.
 */
#include "app/evolve/EvolveInputs.h"

#include "app/columns/RenderColumns.h"
#include "app/source/SourcePanelState.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"

#include <QPointer>

namespace {

// Within a nanosecond of the sample's length counts as the whole sample.
constexpr double fullLengthTolerance = 0.000000001;

// True when applying the settings would change nothing. With a duration of 2 seconds, an end of
// 1.9999999995 still counts as the whole sample, while 1.999 is a trim.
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
    // A null pitch slot is also how sourceSound asks for the trimmed sound alone.
    if (!sound.buffer || !pitch)
        co_return sound;
    // A failed render keeps the sound as trimmed: it still plays, unpitched.
    const SampleInput input(std::move(pitch));
    // The input, sound and curves all live in this coroutine's frame, so they outlast the render
    // awaited below.
    QCoro::Task<std::optional<EvolutionInputResult>> rendering = input.render(sound, curves, 0);
    // Only the buffer is replaced; the sound keeps its identity and its other fields.
    if (const std::optional<EvolutionInputResult> pitched = co_await std::move(rendering))
        sound.buffer = pitched->buffer;
    co_return sound;
}

// Lets functions that are not coroutines answer "no render" with a task, as their callers await
// one either way.
QCoro::Task<std::optional<SoundItem>> noRender()
{
    co_return std::nullopt;
}

} // namespace

// The members bind to the objects that the parts refer to, not to the by-value argument, so they
// remain valid after it is gone.
EvolveInputs::EvolveInputs(Parts parts, NoteRenderer noteRenderer)
    : deviation_(parts.deviation)
    , sourcePanel_(parts.sourcePanel)
    , renderColumns_(parts.renderColumns)
    , moduleStore_(parts.moduleStore)
    , lfoState_(parts.lfoState)
    , noteRenderer_(std::move(noteRenderer))
{
}

SoundItem EvolveInputs::sourceSound(const SourceSample& sample) const
{
    SoundItem sound = sample.sound;
    const SampleSettings& settings = sourcePanel_.sampleSettings();
    // Neutral settings keep the sample's own buffer and spare the work of applying them.
    if (sound.buffer && !isNeutral(settings, sample.duration))
        sound.buffer = settings.apply(sound.buffer);
    return sound;
}

QCoro::Task<SoundItem> EvolveInputs::sourceSound(SourceSample sample, bool throughPitchSlot) const
{
    return playThroughPitchSlot(sourceSound(sample), throughPitchSlot ? sourcePanel_.samplerPitch() : nullptr,
        lfoState_.curves());
}

InstrumentInput::RenderAction EvolveInputs::renderInstrumentNote(bool vary)
{
    // Not a coroutine itself: it reads the live state when called and hands the
    // renderer values, so nothing refers to the window once the render waits.
    return [inputs = QPointer<EvolveInputs>(this), vary](SoundItem) -> QCoro::Task<std::optional<SoundItem>> {
        // The action may outlive this object; the guarded pointer then reads as null and the call
        // yields no render. The sound passed in is ignored, since the note comes from the slot.
        if (!inputs || !inputs->noteRenderer_)
            return noRender();
        return inputs->noteRenderer_(inputs->sourcePanel_.instrument(), inputs->lfoState_.curves(), vary,
            inputs->deviation_, {});
    };
}

QCoro::Task<std::optional<SoundItem>> EvolveInputs::renderNoteToHear(std::function<bool()> isStillWanted) const
{
    if (!noteRenderer_)
        return noRender();
    return noteRenderer_(
        sourcePanel_.instrument(), lfoState_.curves(), false, deviation_, std::move(isStillWanted));
}

bool EvolveInputs::parentCameFromInstrument(const SoundItem& render) const
{
    const std::optional<PluginDescriptor>& descriptor = sourcePanel_.instrument()->descriptor();
    if (!descriptor)
        return false;
    const std::optional<DNA::Slot> slot = render.dna.instrumentSlot();
    // A render whose DNA has no instrument slot, or a slot without a plug-in identifier, does not
    // match.
    return slot && slot->pluginID && *slot->pluginID == descriptor->id;
}

std::optional<QUuid> EvolveInputs::sourceIdentity() const
{
    if (sourcePanel_.sourceMode() == SourceMode::instrument) {
        const PluginModuleInstance& instrument = *sourcePanel_.instrument();
        // An instrument slot with nothing loaded has an id of its own, but it counts as no source.
        return instrument.descriptor() ? std::optional<QUuid>(instrument.id()) : std::nullopt;
    }
    const std::optional<SourceSample>& source = sourcePanel_.source();
    return source ? std::optional<QUuid>(source->sound.id) : std::nullopt;
}

EvolveWindowState EvolveInputs::evolveWindowState(
    const EvolveOptions& options, std::vector<std::shared_ptr<PluginModuleInstance>> dnaReceivingSlots)
{
    EvolveWindowState window;
    window.options = options.sanitized();
    window.deviation = deviation_;
    window.lfoCurves = lfoState_.curves();
    window.plugins = moduleStore_.plugins();
    // The selection is optional, so it is tested before it is dereferenced; without one the window
    // has no selected render.
    if (renderColumns_.selectedSoundID())
        window.selectedRender = renderColumns_.renderWithColumn(*renderColumns_.selectedSoundID());
    window.instrumentMode = sourcePanel_.sourceMode() == SourceMode::instrument;
    // Filled in instrument mode too whenever a sample is loaded; instrumentMode tells the two
    // apart.
    if (sourcePanel_.source())
        window.sourceSound = sourceSound(*sourcePanel_.source());
    window.instrumentSlot = sourcePanel_.instrument();
    window.samplerPitch = sourcePanel_.samplerPitch();
    // Unlike the curves and Deviation copied above, this action reads both again each time it
    // runs.
    window.renderInstrument = renderInstrumentNote(true);
    window.dnaReceivingSlots = std::move(dnaReceivingSlots);
    return window;
}
