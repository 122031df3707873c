#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>
#include <string>

class PluginModuleInstance;

// The loaded plug-in's state as a preset file. A view of its slot, holding
// nothing of its own.
//
// Main thread only.
class PluginPresets {
public:
    explicit PluginPresets(const PluginModuleInstance& slot)
        : slot_(slot)
    {
    }

    // "vstpreset" or "aupreset"; none for a built-in module or an empty slot.
    std::optional<std::string> fileExtension() const;
    // The plug-in's state as a preset file, or none.
    QCoro::Task<std::optional<QByteArray>> data() const;

private:
    const PluginModuleInstance& slot_;
};
