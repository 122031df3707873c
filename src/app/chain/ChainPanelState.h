#pragma once

#include "app/services/Guarded.h"
#include "chain/PluginDescriptor.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FailureNotices;
class LFOState;
class ModuleStore;
class PluginModuleInstance;

// The effect chain panel's window state: which slot is selected (a chain slot
// or the instrument slot), the chain slot whose plug-in picker is open, the
// "Add Plugin" row as the keyboard selection and the chain's lock; the plug-in
// picker sheet's list and choices; and the LFO connections of every slot's
// tracked parameters.
//
// Main thread only. Each published value has a change signal, emitted only
// when the value really changes.
class ChainPanelState : public QObject {
    Q_OBJECT
public:
    // Where the slots are filled from; each may be empty.
    struct Catalogue {
        // The effect descriptors; the catalogue's built-in modules and VST3
        // effects when none.
        std::function<std::vector<PluginDescriptor>()> effectDescriptors;
        // The instrument descriptors; the catalogue's VST3 instruments when none.
        std::function<std::vector<PluginDescriptor>()> instrumentDescriptors;
        // What the plug-in picker offers for a kind of slot; the catalogue's
        // available descriptors (registry filter on) when none.
        std::function<std::vector<PluginDescriptor>(PluginDescriptor::Kind)> pickerDescriptors;
    };

    // The two slots outside the chain: the instrument slot, which the panel
    // may select, and the sampler's pitch slot; the LFO connections cover both.
    struct SourceSlots {
        std::shared_ptr<PluginModuleInstance> instrument;
        std::shared_ptr<PluginModuleInstance> samplerPitch;
    };

    // The store, the LFO state and the notices must outlive this object; the
    // failure of a picked plug-in's load is shown in `failureNotices`.
    ChainPanelState(ModuleStore& moduleStore, LFOState& lfoState, Catalogue catalogue, SourceSlots sourceSlots,
        FailureNotices& failureNotices, QObject* parent = nullptr);

    // See guardedBy.
    template <typename Action>
    auto guarded(Action action)
    {
        return guardedBy(*this, std::move(action));
    }

    // The chain's slots.
    ModuleStore& moduleStore() const { return moduleStore_; }
    const SourceSlots& sourceSlots() const { return sourceSlots_; }

    // A chain slot or the instrument slot.
    const std::optional<QUuid>& selectedModuleID() const { return selectedModuleID_; }
    void setSelectedModuleID(std::optional<QUuid> id);
    // The chain slot whose plug-in picker the chain list shows; none when none.
    const std::shared_ptr<PluginModuleInstance>& pluginPickerTarget() const { return pluginPickerTarget_; }
    void setPluginPickerTarget(std::shared_ptr<PluginModuleInstance> slot);
    // The chain list's "Add Plugin" row is the keyboard selection.
    bool isAddPluginSelected() const { return isAddPluginSelected_; }
    void setAddPluginSelected(bool selected);
    bool isEffectChainLocked() const { return isEffectChainLocked_; }
    void setEffectChainLocked(bool locked);

    // The chain slot, else the instrument slot, that selectedModuleID names;
    // never the sampler's pitch slot.
    std::shared_ptr<PluginModuleInstance> selectedSlot() const;

    // ---- The plug-in picker sheets

    // What a picker of that kind lists, sorted by name; asked once each time
    // a sheet is shown.
    std::vector<PluginDescriptor> pluginPickerDescriptors(PluginDescriptor::Kind kind) const;
    // The effect picker's choice: starts loading the descriptor into the target
    // slot (its editor window opening after a successful load), selects the
    // slot and clears the target, which closes the sheet. Nothing without a target.
    void pickPlugin(PluginDescriptor descriptor);
    // The effect picker was dismissed: the target is cleared and the slot
    // keeps what it had.
    void cancelPluginPicker();
    // The catalogue a slot of that kind is filled from, sorted by name.
    std::vector<PluginDescriptor> sortedDescriptors(PluginDescriptor::Kind kind) const;

    // ---- LFO connections

    // Hands the LFO state the connections of every slot's tracked parameters.
    void rebuildLFOConnections();

signals:
    void selectedModuleIDChanged();
    void pluginPickerTargetChanged();
    void isAddPluginSelectedChanged();
    void isEffectChainLockedChanged();

private:
    void pluginPickerTargetDidChange();
    // The load outlives the sheet and may outlive the slot's place in the
    // chain, so it holds the slot itself.
    static QCoro::Task<> loadPickedPlugin(std::shared_ptr<PluginModuleInstance> slot, PluginDescriptor descriptor);

    ModuleStore& moduleStore_;
    LFOState& lfoState_;
    Catalogue catalogue_;
    SourceSlots sourceSlots_;
    FailureNotices& failureNotices_;

    std::optional<QUuid> selectedModuleID_;
    std::shared_ptr<PluginModuleInstance> pluginPickerTarget_;
    bool isAddPluginSelected_ = false;
    bool isEffectChainLocked_ = false;
    std::optional<QUuid> lastPluginPickerTargetID_;
};
