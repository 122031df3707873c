#pragma once

#include "chain/ConfigureSnapshot.h"
#include "chain/EditorWindowPresenter.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

class PluginModuleInstance;
class QTimer;

// Configure mode of a slot: while it is on, every parameter the plug-in reports
// as edited in its window is added lit to the slot's tracking list, and the
// application's clicks are watched too: when one click changed exactly one
// parameter, that one is added. Owned by its slot.
//
// Main thread only. activeChanged is emitted only on a real change.
class ConfigureMode : public QObject {
    Q_OBJECT
public:
    // How long after a click the values are compared.
    static constexpr std::chrono::milliseconds compareDelay { 300 };

    explicit ConfigureMode(PluginModuleInstance& slot);
    ~ConfigureMode() override;

    bool isActive() const { return isActive_; }
    void setActive(bool active);

    // Starts configure mode and opens the editor window. A backend that cannot
    // report edits leaves isActive false. Configure mode is ended by its callers:
    // setActive(false), stopClickMonitor and the backend's
    // removeParameterEditHandler.
    void begin();
    // Stops watching clicks and drops a pending comparison.
    void stopClickMonitor();
    // A click's comparison is waiting for compareDelay to pass.
    bool isComparePending() const { return compare_ != nullptr; }

signals:
    void activeChanged();

private:
    std::map<uint64_t, double> currentNormalizedValues() const;
    void handleClick(bool pressed);
    void compareAfterClick();

    PluginModuleInstance& slot_;
    bool isActive_ = false;
    // The click watch, the values before the last click and the pending
    // comparison after it.
    std::unique_ptr<ClickMonitor> clickMonitor_;
    ConfigureSnapshot snapshot_;
    std::unique_ptr<QTimer> compare_;
};
