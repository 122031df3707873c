#pragma once

#include <cstdint>
#include <string>

// One parameter a backend offers, in the backend's order.
struct PluginParameterInfo {
    // A built-in module's row position, or the plug-in's own parameter number.
    uint64_t id = 0;
    std::string name;
    // Whether the parameter starts lit when it is put on a slot's tracking list.
    bool isIncluded = false;

    bool operator==(const PluginParameterInfo&) const = default;
};
