/*
 * Keeps a slot's list of tracked parameters, with their LFO assignments, and announces edits to it
 * and to parameter values. List edits copy the list, change the copy and pass it to
 * setTrackedParameters, the one place that stores it, marks the slot revised and signals. Value
 * changes go to the slot's backend and raise a revision counter instead, since the values are not
 * stored here. modulationSetup turns the list into what a render needs. A slot may have no
 * backend, and the methods allow for that.
 */
#include "chain/ParameterTracking.h"

#include "chain/DefaultConfigurations.h"
#include "chain/ParameterDefinition.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/NotificationHub.h"
#include "core/SetIfChanged.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

bool isTracked(const std::vector<TrackedParameter>& list, uint64_t parameterID)
{
    return std::any_of(
        list.begin(), list.end(), [&](const TrackedParameter& entry) { return entry.id == parameterID; });
}

} // namespace

ParameterTracking::ParameterTracking(PluginModuleInstance& slot)
    : slot_(slot)
{
}

// The slot is marked and the signal sent only when the list differs, but the LFO notification goes
// out on every call, even for an equal list.
void ParameterTracking::setTrackedParameters(std::vector<TrackedParameter> parameters)
{
    if (setIfChanged(trackedParameters_, std::move(parameters))) {
        slot_.markRevised();
        emit trackedParametersChanged();
    }
    NotificationHub::shared().postLfoConnectionsMayHaveChanged();
}

// The counter rises before the signal, so a listener that reads it sees the new number.
void ParameterTracking::raiseParameterRevision()
{
    ++parameterRevision_;
    slot_.markRevised();
    emit parameterRevisionChanged();
}

void ParameterTracking::setParameterValue(uint64_t parameterID, double normalizedValue)
{
    if (const std::shared_ptr<PluginBackend>& backend = slot_.backend())
        backend->setNormalizedValue(parameterID, normalizedValue);
    // Raised on every write, even one the backend ignored or rounded: the
    // views and the dirty check read the value again.
    raiseParameterRevision();
}

// Tracked entries carry their own copy of the name, so changed titles must be copied in from the
// backend. Entries the backend no longer lists keep their old name and stay tracked. The revision
// rises in either case.
void ParameterTracking::parameterListDidChange(bool titlesChanged)
{
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    if (titlesChanged && backend) {
        std::unordered_map<uint64_t, std::string> names;
        // When identifiers repeat, try_emplace keeps the first name.
        for (const PluginParameterInfo& parameter : backend->parameters())
            names.try_emplace(parameter.id, parameter.name);
        std::vector<TrackedParameter> renamed = trackedParameters_;
        for (TrackedParameter& parameter : renamed) {
            const auto found = names.find(parameter.id);
            if (found != names.end())
                parameter.name = found->second;
        }
        setTrackedParameters(std::move(renamed));
    }
    raiseParameterRevision();
}

// Counts backend parameters, not list entries, so tracked entries unknown to the backend do not
// affect the result. Without a backend it is 0.
int ParameterTracking::untrackedParameterCount() const
{
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    if (!backend)
        return 0;
    int count = 0;
    for (const PluginParameterInfo& parameter : backend->parameters()) {
        if (!isTracked(trackedParameters_, parameter.id))
            ++count;
    }
    return count;
}

void ParameterTracking::trackAllParameters(bool isIncluded)
{
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    if (!backend)
        return;
    // Each missing parameter is stored by its own call, so five new ones send five rounds of
    // signals. Testing the current list each time also keeps a repeated identifier from being
    // added twice.
    for (const PluginParameterInfo& parameter : backend->parameters()) {
        if (isTracked(trackedParameters_, parameter.id))
            continue;
        std::vector<TrackedParameter> list = trackedParameters_;
        list.push_back(newTrackedParameter(parameter.id, parameter.name, isIncluded));
        setTrackedParameters(std::move(list));
    }
}

// An unknown identifier leaves the list equal, so nothing is marked revised, though the LFO
// notification is still posted.
void ParameterTracking::untrackParameter(uint64_t parameterID)
{
    std::vector<TrackedParameter> list = trackedParameters_;
    std::erase_if(list, [&](const TrackedParameter& entry) { return entry.id == parameterID; });
    setTrackedParameters(std::move(list));
}

// Applies a change to the first entry with the identifier, and returns false without notifying
// when there is none. The change works on a copy, because editing the stored list in place would
// leave setTrackedParameters nothing to compare with.
bool ParameterTracking::changeTrackedParameter(uint64_t parameterID,
    const std::function<void(TrackedParameter&)>& change)
{
    std::vector<TrackedParameter> list = trackedParameters_;
    const auto found = std::find_if(list.begin(), list.end(),
        [&](const TrackedParameter& entry) { return entry.id == parameterID; });
    if (found == list.end())
        return false;
    change(*found);
    setTrackedParameters(std::move(list));
    return true;
}

void ParameterTracking::setIncluded(bool isIncluded, uint64_t parameterID)
{
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.isIncluded = isIncluded; });
}

void ParameterTracking::setLFOIndex(std::optional<int> lfoIndex, uint64_t parameterID)
{
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    // Only assigning an LFO is refused for a parameter that cannot be modulated; clearing one
    // always passes. Without a backend the assignment is accepted, and modulationSetup checks
    // again later.
    if (lfoIndex && backend && !backend->isModulatable(parameterID))
        return;
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoIndex = lfoIndex; });
}

void ParameterTracking::setLFOAmount(double amount, uint64_t parameterID)
{
    // The sign gives the direction, so -1.5 is stored as -1.
    const double clamped = std::clamp(amount, -1.0, 1.0);
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoAmount = clamped; });
}

void ParameterTracking::setLFOBipolar(bool bipolar, uint64_t parameterID)
{
    changeTrackedParameter(parameterID, [&](TrackedParameter& entry) { entry.lfoBipolar = bipolar; });
}

// Saves identifiers, names and inclusion, but no LFO settings or values. Nothing is saved without
// a descriptor, a backend and a key for the pair.
void ParameterTracking::saveDefaultConfiguration(PreferenceStore* store) const
{
    const std::optional<PluginDescriptor>& descriptor = slot_.descriptor();
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    if (!descriptor || !backend)
        return;
    const std::optional<std::string> key = DefaultConfigurations::key(*descriptor, *backend);
    if (!key)
        return;
    std::vector<DefaultConfigurations::Entry> entries;
    for (const TrackedParameter& parameter : trackedParameters_)
        entries.push_back({ parameter.id, parameter.name, parameter.isIncluded });
    DefaultConfigurations(store).save(entries, *key);
}

// A parameter that is already tracked keeps its inclusion and LFO settings; a new one starts out
// included.
void ParameterTracking::addTouchedParameter(uint64_t parameterID, const std::string& name)
{
    if (isTracked(trackedParameters_, parameterID))
        return;
    std::vector<TrackedParameter> parameters = trackedParameters_;
    parameters.push_back(newTrackedParameter(parameterID, name, true));
    setTrackedParameters(std::move(parameters));
}

// Collects the entries that would really modulate something, in list order, and pairs each with
// its curve.
ModulationSetup ParameterTracking::modulationSetup(const std::vector<LFOCurve>& curves,
    double quarterNoteSeconds) const
{
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    ModulationSetup setup;
    setup.quarterNoteSeconds = quarterNoteSeconds;
    for (const TrackedParameter& parameter : trackedParameters_) {
        // The stored index may not fit the curves passed in: with two curves, 0 and 1 are valid
        // and an entry with 2 is skipped. The sign is tested first because a negative index would
        // turn into a huge size_t.
        if (!parameter.lfoIndex || *parameter.lfoIndex < 0 || static_cast<size_t>(*parameter.lfoIndex) >= curves.size())
            continue;
        if (parameter.lfoAmount == 0)
            continue;
        // Repeats the check of setLFOIndex, since an index can be assigned while no backend is
        // there or arrive through setTrackedParameters.
        if (backend && !backend->isModulatable(parameter.id))
            continue;
        setup.items.push_back({ parameter.id, curves[static_cast<size_t>(*parameter.lfoIndex)], parameter.lfoAmount,
            parameter.lfoBipolar });
    }
    return setup;
}

// Prefers the backend's own text and falls back to a whole percentage when that is absent or
// empty: 0.256 becomes "26%".
std::string ParameterTracking::displayValue(uint64_t parameterID) const
{
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    if (backend) {
        if (std::optional<std::string> text = backend->displayString(parameterID); text && !text->empty())
            return *text;
    }
    double value = backend ? backend->normalizedValue(parameterID).value_or(0) : 0;
    // Converting NaN or infinity to an integer is undefined, so such a value is shown as 0%.
    if (!std::isfinite(value))
        value = 0;
    return std::to_string(static_cast<long long>(roundHalfAwayFromZero(value * 100))) + "%";
}
