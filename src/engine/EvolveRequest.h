#pragma once

#include "chain/LFOCurve.h"
#include "chain/ModuleStore.h"
#include "engine/EvolutionInput.h"
#include "engine/EvolveOptions.h"
#include "engine/SoundItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class PluginModuleInstance;

// Which input makes the sound of each variation: one for the first generation,
// one for all later ones. Both are always present.
struct InputPlan {
    EvolutionInputPtr first;
    EvolutionInputPtr later;
};

// Everything one Evolve run needs, fixed when it starts. The slots are the live
// slots, shared with the window, so a change made to one during the run takes
// effect at the next parent's variations, which render from the slots as they are
// when that parent's DNA has been written into them. Main thread.
struct EvolveRequest {
    EvolveOptions options; // already sanitised
    double deviation = 0; // fraction of each parameter's range, 0…1
    std::vector<LFOCurve> lfoCurves;
    ModuleStore::Slots plugins; // the effect chain in chain order
    SoundItem startingSound; // the only parent of the first generation
    int startColumn = -1; // column holding startingSound; −1 for the source
    InputPlan inputs;
    // Slots each parent's DNA is written into before its variations; none when
    // DNA is not inherited.
    std::optional<std::vector<std::shared_ptr<PluginModuleInstance>>> inheritDNAInto;

    // Progress steps of the whole run: per render the larger of 1 and the input's
    // steps plus the chain's plug-in passes (0 for a loop walk that is too long),
    // times the renders of each generation.
    int64_t totalSteps() const;
};

// What the main window holds when the user presses Evolve.
struct EvolveWindowState {
    EvolveOptions options;
    double deviation = 0;
    std::vector<LFOCurve> lfoCurves; // the current curves of the window's LFO set
    ModuleStore::Slots plugins;
    // The selected render and the index of the column holding it.
    std::optional<std::pair<SoundItem, int>> selectedRender;
    bool instrumentMode = false;
    // The loaded sample with its sample settings applied, not yet pitched.
    std::optional<SoundItem> sourceSound;
    std::shared_ptr<PluginModuleInstance> instrumentSlot;
    std::shared_ptr<PluginModuleInstance> samplerPitch;
    // The window's instrument render action, with the Deviation applied.
    InstrumentInput::RenderAction renderInstrument;
    // The slots a parent's DNA is written into when the options inherit DNA.
    std::vector<std::shared_ptr<PluginModuleInstance>> dnaReceivingSlots;
};

// The request of an Evolve: from the selected render, else from the loaded
// sample (sample mode), else from the loaded instrument (instrument mode); none
// when there is nothing to evolve. Runs that start from the instrument, or from
// a render whose DNA names the instrument now loaded, render the instrument;
// the others play the sample. Main thread.
std::optional<EvolveRequest> makeEvolveRequest(const EvolveWindowState& window);
