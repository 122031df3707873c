/*
 * Holds what the effect chain panel shows and turns its choices into work on the slots. Each
 * setter stores through setIfChanged and emits only on a difference; the constructor connects two
 * of these signals back to this object, so that selecting a slot or changing the picker's target
 * also updates the "Add Plugin" mark. A picked plug-in loads in a detached task while the picker
 * closes. The LFO connections are not kept here but collected from the slots and handed to
 * LFOState on request.
 */
#include "app/chain/ChainPanelState.h"

#include "app/services/FailureNotices.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/LFOState.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "core/SetIfChanged.h"

#include <iterator>
#include <string>

namespace {

// Built-in modules come before the VST3 effects here; sortedDescriptors then orders the joined
// list by name.
std::vector<PluginDescriptor> catalogueEffectDescriptors()
{
    std::vector<PluginDescriptor> descriptors = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
    std::vector<PluginDescriptor> bundles = vst3Descriptors(PluginDescriptor::Kind::effect);
    descriptors.insert(descriptors.end(), std::make_move_iterator(bundles.begin()), std::make_move_iterator(bundles.end()));
    return descriptors;
}

// Adds one entry for each tracked parameter that has an LFO. Each entry carries its own cut
// action, so the receiver can remove the connection without knowing the slot.
void appendConnections(
    std::vector<LFOConnection>& connections, const std::shared_ptr<PluginModuleInstance>& slot, const std::string& slotText)
{
    const std::string pluginName = slot->displayName();
    for (const TrackedParameter& parameter : slot->trackedParameters()) {
        if (!parameter.lfoIndex)
            continue;
        // Weak, so that the LFO panel keeps no removed slot alive; cutting the
        // connection of a slot that is gone does nothing.
        const std::weak_ptr<PluginModuleInstance> weakSlot = slot;
        // Copied out because the action runs long after the loop's reference to the parameter has
        // ended.
        const uint64_t parameterID = parameter.id;
        connections.push_back({ *parameter.lfoIndex, slotText, pluginName, parameter.name, parameterID,
            [weakSlot, parameterID] {
                if (const std::shared_ptr<PluginModuleInstance> live = weakSlot.lock())
                    live->tracking().setLFOIndex(std::nullopt, parameterID);
            } });
    }
}

} // namespace

ChainPanelState::ChainPanelState(ModuleStore& moduleStore, LFOState& lfoState, Catalogue catalogue,
    SourceSlots sourceSlots, FailureNotices& failureNotices, QObject* parent)
    : QObject(parent)
    , moduleStore_(moduleStore)
    , lfoState_(lfoState)
    , catalogue_(std::move(catalogue))
    , sourceSlots_(std::move(sourceSlots))
    , failureNotices_(failureNotices)
{
    // Works one way: selecting a slot takes the mark off the "Add Plugin" row, but clearing the
    // selection leaves that row as it is, and marking the row does not clear the selected slot.
    connect(this, &ChainPanelState::selectedModuleIDChanged, this, [this] {
        if (selectedModuleID_)
            setAddPluginSelected(false);
    });
    connect(this, &ChainPanelState::pluginPickerTargetChanged, this, &ChainPanelState::pluginPickerTargetDidChange);
}

void ChainPanelState::setSelectedModuleID(std::optional<QUuid> id)
{
    if (setIfChanged(selectedModuleID_, id))
        emit selectedModuleIDChanged();
}

void ChainPanelState::setPluginPickerTarget(std::shared_ptr<PluginModuleInstance> slot)
{
    if (setIfChanged(pluginPickerTarget_, std::move(slot)))
        emit pluginPickerTargetChanged();
}

void ChainPanelState::setAddPluginSelected(bool selected)
{
    if (setIfChanged(isAddPluginSelected_, selected))
        emit isAddPluginSelectedChanged();
}

void ChainPanelState::setEffectChainLocked(bool locked)
{
    if (setIfChanged(isEffectChainLocked_, locked))
        emit isEffectChainLockedChanged();
}

void ChainPanelState::pluginPickerTargetDidChange()
{
    const std::optional<QUuid> targetID
        = pluginPickerTarget_ ? std::optional<QUuid>(pluginPickerTarget_->id()) : std::nullopt;
    // Compares ids where the setter compared pointers, so the mark is dropped only when the
    // target's identity changes. Opening the picker for a slot and closing it again both count,
    // since none differs from an id.
    if (setIfChanged(lastPluginPickerTargetID_, targetID))
        setAddPluginSelected(false);
}

// Looks the id up anew on each call, so a selected slot that has left the chain gives null rather
// than a stale object. The instrument slot has to be present once the chain has no match.
std::shared_ptr<PluginModuleInstance> ChainPanelState::selectedSlot() const
{
    if (!selectedModuleID_)
        return nullptr;
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_.plugins()) {
        if (slot->id() == *selectedModuleID_)
            return slot;
    }
    const std::shared_ptr<PluginModuleInstance>& instrument = sourceSlots_.instrument;
    return instrument->id() == *selectedModuleID_ ? instrument : nullptr;
}

// ---- The plug-in picker sheets

std::vector<PluginDescriptor> ChainPanelState::pluginPickerDescriptors(PluginDescriptor::Kind kind) const
{
    // Only the installed function's list is sorted here; the catalogue's own is returned as it
    // comes.
    if (!catalogue_.pickerDescriptors)
        return availablePluginDescriptors(kind);
    std::vector<PluginDescriptor> descriptors = catalogue_.pickerDescriptors(kind);
    sortPluginDescriptorsByName(descriptors);
    return descriptors;
}

void ChainPanelState::pickPlugin(PluginDescriptor descriptor)
{
    // A copy of the pointer, because clearing the target below would otherwise drop the slot while
    // it is still needed.
    const std::shared_ptr<PluginModuleInstance> slot = pluginPickerTarget_;
    if (!slot)
        return;
    // The sheet closes at once; the row shows the load until it ends.
    startDetached(loadPickedPlugin(slot, std::move(descriptor)), QStringLiteral("loading the plugin"), &failureNotices_);
    setSelectedModuleID(slot->id());
    setPluginPickerTarget(nullptr);
}

void ChainPanelState::cancelPluginPicker()
{
    setPluginPickerTarget(nullptr);
}

// Both parameters are taken by value so that they live in the coroutine's frame; references would
// dangle once pickPlugin returned, with the load still running.
QCoro::Task<> ChainPanelState::loadPickedPlugin(std::shared_ptr<PluginModuleInstance> slot, PluginDescriptor descriptor)
{
    co_await slot->load(std::move(descriptor), true);
}

// An installed function replaces the catalogue entirely: if it returns an empty list, the result
// is empty too.
std::vector<PluginDescriptor> ChainPanelState::sortedDescriptors(PluginDescriptor::Kind kind) const
{
    std::vector<PluginDescriptor> descriptors;
    if (kind == PluginDescriptor::Kind::instrument)
        descriptors = catalogue_.instrumentDescriptors ? catalogue_.instrumentDescriptors() : vst3Descriptors(kind);
    else
        descriptors = catalogue_.effectDescriptors ? catalogue_.effectDescriptors() : catalogueEffectDescriptors();
    sortPluginDescriptorsByName(descriptors);
    return descriptors;
}

// ---- LFO connections

void ChainPanelState::rebuildLFOConnections()
{
    // The list is built from scratch. With two chain slots the texts are "1", "2", "Instrument"
    // and "Sampler"; they are fixed at this moment, so after a reorder the list has to be rebuilt
    // to show the new positions.
    std::vector<LFOConnection> connections;
    int position = 1;
    for (const std::shared_ptr<PluginModuleInstance>& slot : moduleStore_.plugins())
        appendConnections(connections, slot, std::to_string(position++));
    appendConnections(connections, sourceSlots_.instrument, "Instrument");
    appendConnections(connections, sourceSlots_.samplerPitch, "Sampler");
    lfoState_.setConnections(std::move(connections));
}
