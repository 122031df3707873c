#pragma once

#include "chain/LFOCurve.h"
#include "chain/ModulationSetup.h"
#include "chain/TrackedParameter.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PluginModuleInstance;
class PreferenceStore;

// A slot's tracking list, the parameters the user works with, and the count that
// tells views the plug-in's parameter values or names changed. Owned by its
// slot, whose backend it reads; every change of the list or the count raises the
// slot's revision before the change signal goes out.
//
// Main thread only. Each setter emits its signal only on a real change; storing
// the list also posts "lfoConnectionsMayHaveChanged" on every call.
class ParameterTracking : public QObject {
    Q_OBJECT
public:
    explicit ParameterTracking(PluginModuleInstance& slot);

    // In display order; also the order of the lit identifiers and the modulations.
    const std::vector<TrackedParameter>& trackedParameters() const { return trackedParameters_; }
    void setTrackedParameters(std::vector<TrackedParameter> parameters);

    // Raised whenever the plug-in reports changed parameter values or names, and by
    // every value written through setParameterValue; views redraw on it.
    int parameterRevision() const { return parameterRevision_; }

    // The one way a parameter's value is written from outside the plug-in (a
    // knob, a panel, a stored render, a document): stores the normalised value
    // in the backend, when there is one, and raises parameterRevision.
    void setParameterValue(uint64_t parameterID, double normalizedValue);

    // The handler installed on the backend: renames tracked parameters when the
    // titles changed, and always raises parameterRevision.
    void parameterListDidChange(bool titlesChanged);

    // Offered parameters not on the list; 0 without a backend.
    int untrackedParameterCount() const;
    // Appends every offered parameter not on the list yet, lit as asked.
    void trackAllParameters(bool isIncluded);
    // Appends the parameter lit unless it is on the list already.
    void addTouchedParameter(uint64_t parameterID, const std::string& name);
    // Removes every entry with the identifier; stores (and announces) the list
    // even when there was none.
    void untrackParameter(uint64_t parameterID);
    // These change the first entry with the identifier, and nothing (announcing
    // nothing) when there is none.
    void setIncluded(bool isIncluded, uint64_t parameterID);
    // Connecting is refused when the backend says the parameter cannot be
    // modulated; disconnecting (none) always works. The index is not checked
    // against the number of curves.
    void setLFOIndex(std::optional<int> lfoIndex, uint64_t parameterID);
    // Clamped into −1…1.
    void setLFOAmount(double amount, uint64_t parameterID);
    void setLFOBipolar(bool bipolar, uint64_t parameterID);

    // Stores the list as the plug-in's default list in `store` (the shared one when
    // none); nothing for an empty slot or a built-in module.
    void saveDefaultConfiguration(PreferenceStore* store = nullptr) const;

    // One modulation per tracked parameter connected to one of the curves with a
    // non-zero amount that the backend lets be modulated, lit or not.
    ModulationSetup modulationSetup(const std::vector<LFOCurve>& curves, double quarterNoteSeconds) const;

    // The backend's text for the value, else the value as a whole percentage.
    std::string displayValue(uint64_t parameterID) const;

signals:
    void trackedParametersChanged();
    void parameterRevisionChanged();

private:
    void raiseParameterRevision();
    // Stores a changed copy of the first entry with the identifier; false when none.
    bool changeTrackedParameter(uint64_t parameterID, const std::function<void(TrackedParameter&)>& change);

    PluginModuleInstance& slot_;
    std::vector<TrackedParameter> trackedParameters_;
    int parameterRevision_ = 0;
};
