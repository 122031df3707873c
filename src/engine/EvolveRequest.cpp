/*
 * Turns what the window holds when Evolve is pressed into a request for one run, and counts the
 * progress steps that run will take. makeEvolveRequest first settles the starting sound, then
 * whether the run renders the instrument or plays the sample, and picks the inputs of the first
 * and later generations from both. totalSteps reads those inputs and the options, so it needs a
 * filled request.
 */
#include "engine/EvolveRequest.h"

#include "chain/PluginModuleInstance.h"
#include "engine/ChainRender.h"

#include <algorithm>

int64_t EvolveRequest::totalSteps() const
{
    const int64_t passes = pluginPassesPerSound(plugins, false).value_or(0);
    // A missing input counts as 0 steps. The floor of 1 matches the single step evolve() adds for
    // a finished render that has no steps of its own.
    const auto stepsPerRender = [passes](const EvolutionInputPtr& input) {
        return std::max<int64_t>(1, (input ? input->inputSteps() : 0) + passes);
    };
    const int64_t samples = options.samples;
    int64_t total = stepsPerRender(inputs.first) * samples;
    int64_t renders = samples;
    // With Pick::all each render becomes a parent, so the renders multiply: 3 samples over 3
    // generations make 3 + 9 + 27 = 39. With the other picks it is 3 + 3 + 3 = 9.
    for (int generation = 2; generation <= options.generations; ++generation) {
        renders = options.pick == EvolveOptions::Pick::all ? renders * samples : samples;
        total += stepsPerRender(inputs.later) * renders;
    }
    return total;
}

std::optional<EvolveRequest> makeEvolveRequest(const EvolveWindowState& window)
{
    const bool instrumentLoaded = window.instrumentSlot && window.instrumentSlot->descriptor();
    EvolveRequest request;
    bool fromInstrument = false;
    if (window.selectedRender) {
        request.startingSound = window.selectedRender->first;
        request.startColumn = window.selectedRender->second;
    } else if (!window.instrumentMode && window.sourceSound) {
        request.startingSound = *window.sourceSound;
        // Column −1 makes the first generation land in column 0, as renders go one column after
        // their parent.
        request.startColumn = -1;
    } else if (window.instrumentMode && instrumentLoaded) {
        // The starting item carries only titles, no audio, so the flag must record that the run
        // begins at the instrument.
        const QString name = QString::fromStdString(window.instrumentSlot->displayName());
        request.startingSound = SoundItem {};
        request.startingSound.plainTitle = name;
        request.startingSound.rootTitle = name;
        request.startColumn = -1;
        fromInstrument = true;
    } else {
        return std::nullopt;
    }

    request.options = window.options;
    request.deviation = window.deviation;
    request.lfoCurves = window.lfoCurves;
    request.plugins = window.plugins;

    const bool original = window.options.input == EvolveOptions::Input::original;
    const std::optional<DNA::Slot> startingInstrument = request.startingSound.dna.instrumentSlot();
    const bool instrumentRun = fromInstrument
        || (instrumentLoaded && startingInstrument && startingInstrument->pluginID == window.instrumentSlot->descriptor()->id);
    const EvolutionInputPtr parentAudio = std::make_shared<ParentRenderInput>();
    if (instrumentRun) {
        const EvolutionInputPtr instrument = std::make_shared<InstrumentInput>(window.renderInstrument);
        // With no parent audio to work on yet, the first generation has to render the instrument
        // whatever the input option says; the option decides only the later ones.
        if (fromInstrument)
            request.inputs = { instrument, original ? instrument : parentAudio };
        else
            request.inputs = original ? InputPlan { instrument, instrument } : InputPlan { parentAudio, parentAudio };
    } else {
        // Stays null unless the option asks for the original and a sample is loaded; both
        // generations then fall back to the parent's audio.
        EvolutionInputPtr againFromSource;
        if (original && window.sourceSound)
            againFromSource = std::make_shared<SampleInput>(window.samplerPitch, window.sourceSound);
        EvolutionInputPtr first;
        if (request.startColumn == -1)
            first = std::make_shared<SampleInput>(window.samplerPitch);
        else
            first = againFromSource ? againFromSource : parentAudio;
        request.inputs = { first, againFromSource ? againFromSource : parentAudio };
    }

    if (window.options.inheritDNA)
        request.inheritDNAInto = window.dnaReceivingSlots;
    return request;
}
