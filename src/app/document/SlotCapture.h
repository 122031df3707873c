#pragma once

#include "app/document/PluginSlotData.h"
#include "chain/PluginDescriptor.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PluginModuleInstance;

// Turning a live slot into its document record and back. Main thread only.

// "au", "vst3" or "mod": the format as a document names it.
std::string_view identityFormat(PluginDescriptor::Format format);

// The document's name for a descriptor. A VST3 descriptor without a class
// identifier takes `fallbackClassID` (the loaded backend's). Audio Unit codes
// come from the catalogue's identifier "au:<type>:<subtype>:<manufacturer>".
PluginIdentity makePluginIdentity(const PluginDescriptor& descriptor,
    const std::optional<std::string>& fallbackClassID = std::nullopt);

// The descriptor among `descriptors` that the identity names: within its
// format, the first exact match (Audio Unit codes, VST3 bundle path and class
// identifier ignoring case, module type), else the first of the same name
// ignoring case. Only descriptors handed in are ever returned, so a document's
// bundle path is compared, never loaded.
std::optional<PluginDescriptor> findPluginDescriptor(const PluginIdentity& identity,
    const std::vector<PluginDescriptor>& descriptors);

// The slot's record. A slot that holds the kept record of a plug-in that could
// not be restored gives that record unchanged, state included; otherwise the
// backend's state is included only when `includeState` is set.
PluginSlotData makeSlotData(const PluginModuleInstance& slot, bool includeState);

// The record a slot keeps for a plug-in that could not be restored, which
// makeSlotData gives unchanged; none when the slot keeps none.
std::shared_ptr<const PluginSlotData> keptRecord(const PluginModuleInstance& slot);

// The record of a slot that keeps none, without its saved state and MIDI
// sequence: what makeSlotData would copy but for those.
PluginSlotData makeSlotSettings(const PluginModuleInstance& slot);

// A slot's record for a file, taken in two steps so that the main thread copies
// nothing large: take() asks the backend for its state and shares those bytes,
// or shares the kept record; record() makes the record of makeSlotData (state
// included) from them on any thread.
class SlotSnapshot {
public:
    // Main thread.
    static SlotSnapshot take(const PluginModuleInstance& slot);
    // Any thread.
    PluginSlotData record() &&;

private:
    PluginSlotData withoutState_;
    std::optional<QByteArray> state_;
    std::shared_ptr<const PluginSlotData> kept_;
};

// The step before a document's plug-in loads: none when it may load now (after a
// check, when it needed one), else the reason it may not. Main thread.
using PluginLoadCheck = std::function<QCoro::Task<std::optional<std::string>>(PluginDescriptor descriptor)>;

// Empties the slot and restores the record into it, loading the plug-in it
// names from `descriptors` (those that may fill this slot now) once `check`, when
// given, lets it; a VST3 descriptor that names no class is given the record's.
// Values enter the slot clamped to what it takes; the record itself is kept
// unchanged while the plug-in loads and when it cannot be found, is refused or
// cannot be loaded, so that a save writes it back. Gives the remarks for the
// user, at most one. The two steps of startSlotRestore and finishSlotRestore.
QCoro::Task<std::vector<std::string>> restoreSlotData(PluginModuleInstance& slot, PluginSlotData record,
    std::vector<PluginDescriptor> descriptors, PluginLoadCheck check = {});

// A slot restored but for its plug-in, which is still to load. The slot keeps
// the record meanwhile.
struct PendingPluginLoad {
    PluginDescriptor descriptor;
    std::shared_ptr<const PluginSlotData> record;
};

// restoreSlotData's first step, which never waits for a plug-in: empties the
// slot, restores its settings (a long MIDI sequence is sorted on a render
// thread) and finds its plug-in. Answers the load still to do, or the remark
// when the plug-in is not found; nothing once the slot is gone.
struct SlotRestoreStart {
    std::optional<PendingPluginLoad> load;
    std::vector<std::string> remarks;
};
QCoro::Task<SlotRestoreStart> startSlotRestore(PluginModuleInstance& slot, PluginSlotData record,
    std::vector<PluginDescriptor> descriptors);
// The second step: loads the plug-in once `check`, when given, lets it (the
// slot shows the load throughout), then restores what the record holds of it:
// the tracked parameters, their values and the switch. Gives the remarks, at
// most one; none after a load overtaken by another load or an unload of the
// slot, which then changes nothing.
QCoro::Task<std::optional<std::vector<std::string>>> finishSlotRestore(PluginModuleInstance& slot,
    PendingPluginLoad load, PluginLoadCheck check = {});
