#pragma once

#include "ui/parameters/KnobCard.h"

#include <memory>

class PluginModuleInstance;
struct TrackedParameter;

// The card fields of one tracked parameter of `slot`: the knob turns the
// plug-in's normalised value (0 and nowhere without a backend) and raises the
// slot's parameterRevision on every write; the frame is the entry's lit flag;
// LFO drops are taken unless the backend says the parameter cannot be
// modulated; "Remove" is offered only while the slot is configuring. The
// closures hold the slot weakly: a card outliving its slot writes nothing.
// Main thread only.
KnobCard::Fields trackedKnobCardFields(
    const std::shared_ptr<PluginModuleInstance>& slot, const TrackedParameter& tracked, bool isHighlighted);
