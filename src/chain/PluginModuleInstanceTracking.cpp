// PluginModuleInstance: the tracking list, the parameters the user works with.

#include "chain/PluginModuleInstance.h"

#include "chain/DefaultConfigurations.h"
#include "chain/PluginBackend.h"
#include "core/NotificationHub.h"
#include "core/SetIfChanged.h"

#include <algorithm>
#include <unordered_map>

namespace {

bool isTracked(const std::vector<TrackedParameter>& list, uint64_t parameterID)
{
    return std::any_of(
        list.begin(), list.end(), [&](const TrackedParameter& entry) { return entry.id == parameterID; });
}

} // namespace

// The edits of the list below end in this assignment. The revision goes up before the signal, so a
// listener comparing revisions already sees the new one. An equal list raises nothing, yet the
// notification is still posted.
void PluginModuleInstance::setTrackedParameters(std::vector<TrackedParameter> parameters)
{
    if (setIfChanged(trackedParameters_, std::move(parameters))) {
        ++revision_;
        emit trackedParametersChanged();
    }
    NotificationHub::shared().postLfoConnectionsMayHaveChanged();
}

void PluginModuleInstance::parameterListDidChange(bool titlesChanged)
{
    if (titlesChanged && backend_) {
        std::unordered_map<uint64_t, std::string> names;
        // If the backend lists an id twice, its first name is kept.
        for (const PluginParameterInfo& parameter : backend_->parameters())
            names.try_emplace(parameter.id, parameter.name);
        std::vector<TrackedParameter> renamed = trackedParameters_;
        for (TrackedParameter& parameter : renamed) {
            const auto found = names.find(parameter.id);
            // An entry whose parameter the backend no longer offers keeps its old name and stays
            // on the list.
            if (found != names.end())
                parameter.name = found->second;
        }
        setTrackedParameters(std::move(renamed));
    }
    // Raised even when no title changed, so that readers of the parameter values look again.
    setParameterRevision(parameterRevision_ + 1);
}

int PluginModuleInstance::untrackedParameterCount() const
{
    // Without a backend nothing is on offer, so the count is 0 even if the list has entries.
    if (!backend_)
        return 0;
    int count = 0;
    for (const PluginParameterInfo& parameter : backend_->parameters()) {
        if (!isTracked(trackedParameters_, parameter.id))
            ++count;
    }
    return count;
}

void PluginModuleInstance::trackAllParameters(bool isIncluded)
{
    if (!backend_)
        return;
    for (const PluginParameterInfo& parameter : backend_->parameters()) {
        // Checked against the current list on every pass, so an id offered twice is added once.
        // Each addition is an assignment of its own: three untracked parameters give three change
        // signals.
        if (isTracked(trackedParameters_, parameter.id))
            continue;
        std::vector<TrackedParameter> list = trackedParameters_;
        list.push_back(newTrackedParameter(parameter.id, parameter.name, isIncluded));
        setTrackedParameters(std::move(list));
    }
}

void PluginModuleInstance::untrackParameter(uint64_t parameterID)
{
    std::vector<TrackedParameter> list = trackedParameters_;
    // An id that is not tracked leaves the list equal, so no change is signalled.
    std::erase_if(list, [&](const TrackedParameter& entry) { return entry.id == parameterID; });
    setTrackedParameters(std::move(list));
}

bool PluginModuleInstance::changeTrackedParameter(uint64_t parameterID,
    const std::function<void(TrackedParameter&)>& change)
{
    // The change is made on a copy because the assignment compares old and new; editing the member
    // in place would make them equal and suppress the signal. True means the entry was found, not
    // that its values differ.
    std::vector<TrackedParameter> list = trackedParameters_;
    const auto found = std::find_if(list.begin(), list.end(),
        [&](const TrackedParameter& entry) { return entry.id == parameterID; });
    if (found == list.end())
        return false;
    change(*found);
    setTrackedParameters(std::move(list));
    return true;
}

void PluginModuleInstance::setIncluded(bool isIncluded, uint64_t parameterID)
{
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.isIncluded = isIncluded; });
}

void PluginModuleInstance::setLFOIndex(std::optional<int> lfoIndex, uint64_t parameterID)
{
    // Only connecting is refused for a parameter that cannot be modulated. Clearing the index is
    // let through, and without a backend there is no check.
    if (lfoIndex && backend_ && !backend_->isModulatable(parameterID))
        return;
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoIndex = lfoIndex; });
}

void PluginModuleInstance::setLFOAmount(double amount, uint64_t parameterID)
{
    // Amounts outside the range are pulled to its ends: 1.7 becomes 1.0 and -3 becomes -1.0.
    const double clamped = std::clamp(amount, -1.0, 1.0);
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoAmount = clamped; });
}

void PluginModuleInstance::setLFOBipolar(bool bipolar, uint64_t parameterID)
{
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoBipolar = bipolar; });
}

void PluginModuleInstance::saveDefaultConfiguration(PreferenceStore* store) const
{
    if (!descriptor_ || !backend_)
        return;
    const std::optional<std::string> key = DefaultConfigurations::key(*descriptor_, *backend_);
    if (!key)
        return;
    std::vector<DefaultConfigurations::Entry> entries;
    // Only id, name and lit state are stored; the LFO settings of an entry are not part of a
    // default configuration.
    for (const TrackedParameter& parameter : trackedParameters_)
        entries.push_back({ parameter.id, parameter.name, parameter.isIncluded });
    DefaultConfigurations(store).save(entries, *key);
}
