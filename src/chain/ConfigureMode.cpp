/*
 * Passes the parameters a user touches in a plug-in's window to the slot's tracking list by two
 * routes. One is the edit handler that begin gives the backend. The other compares values around a
 * click: a press takes a snapshot, the release starts a timer, and its timeout compares the values
 * with that snapshot. Both callbacks go through a QPointer, so a late call does nothing once its
 * target is gone.
 */
#include "chain/ConfigureMode.h"

#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/SetIfChanged.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

ConfigureMode::ConfigureMode(PluginModuleInstance& slot)
    : slot_(slot)
{
}

ConfigureMode::~ConfigureMode() = default;

void ConfigureMode::setActive(bool active)
{
    if (setIfChanged(isActive_, active))
        emit activeChanged();
}

void ConfigureMode::begin()
{
    if (!slot_.backend())
        return;
    const bool reportsEdits = slot_.backend()->setParameterEditHandler(
        [slot = QPointer<PluginModuleInstance>(&slot_)](uint64_t parameterID, const std::string& name) {
            if (slot)
                slot->tracking().addTouchedParameter(parameterID, name);
        });
    setActive(reportsEdits);
    if (reportsEdits && !slot_.editor().isOpen())
        slot_.editor().open();
    // Drops the watch and pending comparison of an earlier begin, so the new snapshot is not
    // compared on an old timer.
    stopClickMonitor();
    if (!slot_.backend())
        return;
    snapshot_.values = currentNormalizedValues();
    if (EditorWindowPresenter* presenter = EditorWindowPresenter::installed())
        clickMonitor_ = presenter->monitorClicks([mode = QPointer<ConfigureMode>(this)](bool pressed) {
            if (mode)
                mode->handleClick(pressed);
        });
}

void ConfigureMode::stopClickMonitor()
{
    clickMonitor_.reset();
    compare_.reset();
}

std::map<uint64_t, double> ConfigureMode::currentNormalizedValues() const
{
    std::map<uint64_t, double> values;
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    if (!backend)
        return values;
    for (const PluginParameterInfo& parameter : backend->parameters())
        if (const std::optional<double> value = backend->normalizedValue(parameter.id))
            values[parameter.id] = *value;
    return values;
}

void ConfigureMode::handleClick(bool pressed)
{
    // Either half of a new click cancels a waiting comparison: a second press within 300 ms
    // discards the first click's and takes a fresh snapshot.
    compare_.reset();
    if (pressed) {
        snapshot_.values = currentNormalizedValues();
        return;
    }
    compare_ = std::make_unique<QTimer>();
    compare_->setSingleShot(true);
    compare_->setInterval(compareDelay);
    QObject::connect(compare_.get(), &QTimer::timeout, this, [this] {
        // The timer is still emitting timeout here, so it must not be destroyed at once. Releasing
        // it first also makes isComparePending false before the comparison runs.
        compare_.release()->deleteLater();
        compareAfterClick();
    });
    compare_->start();
}

void ConfigureMode::compareAfterClick()
{
    const std::shared_ptr<PluginBackend>& backend = slot_.backend();
    if (!isActive_ || !backend)
        return;
    std::map<uint64_t, double> current = currentNormalizedValues();
    std::vector<uint64_t> changed;
    for (const auto& [parameterID, value] : current)
        if (snapshot_.differs(parameterID, value))
            changed.push_back(parameterID);
    snapshot_.values = std::move(current);
    // One parameter going from 0.25 to 0.30 is added; a click that moves twelve at once, or none,
    // adds nothing.
    if (changed.size() != 1)
        return;
    const std::vector<PluginParameterInfo> parameters = backend->parameters();
    const auto found = std::find_if(parameters.begin(), parameters.end(),
        [&changed](const PluginParameterInfo& parameter) { return parameter.id == changed.front(); });
    if (found != parameters.end())
        slot_.tracking().addTouchedParameter(found->id, found->name);
}
