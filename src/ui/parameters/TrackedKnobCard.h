#pragma once

#include "ui/parameters/KnobCard.h"

#include <memory>

class PluginModuleInstance;
struct TrackedParameter;

// The card fields of one tracked parameter of `slot`: the knob shows the
// plug-in's normalised value (0 without a backend) and hands each turn to the
// slot's tracking (setParameterValue); the frame is the entry's lit flag;
// LFO drops are taken unless the backend says the parameter cannot be
// modulated; "Remove" is offered only while the slot is configuring. The
// closures hold the slot weakly: a card outliving its slot writes nothing.
// Main thread only.
KnobCard::Fields trackedKnobCardFields(
    const std::shared_ptr<PluginModuleInstance>& slot, const TrackedParameter& tracked, bool isHighlighted);
