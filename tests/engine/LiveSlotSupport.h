#pragma once

// Live slots for the tests that write stored values back: built-in modules
// loaded for real, and a hosted plug-in whose parameter identifiers a test
// chooses (above 2^53 where exactness matters).

#include "chain/ChainTestSupport.h"
#include "chain/PluginModuleInstance.h"
#include "support/WaitForTask.h"

#include <memory>

namespace LiveSlot {

inline std::shared_ptr<PluginModuleInstance> module(ModuleType type, const std::string& name)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(moduleDescriptor(type, name), false));
    return slot;
}

// A slot holding "vst3:<name>" with the scripted backend; the backend stays
// reachable through the returned pointer.
inline std::shared_ptr<PluginModuleInstance> hosted(const std::string& name, std::vector<PluginParameterInfo> offered,
    std::shared_ptr<ScriptedBackend>* backendOut, PluginDescriptor::Kind kind = PluginDescriptor::Kind::effect)
{
    auto backend = std::make_shared<ScriptedBackend>(std::move(offered));
    ScopedHostedMaker maker(PluginDescriptor::Format::vst3, makerGiving([backend](const PluginDescriptor&) { return backend; }));
    auto slot = std::make_shared<PluginModuleInstance>();
    waitForTask(slot->load(vst3Descriptor(name, "ABC", kind), false));
    if (backendOut)
        *backendOut = backend;
    return slot;
}

inline double value(const PluginModuleInstance& slot, uint64_t parameterID)
{
    return slot.backend()->normalizedValue(parameterID).value_or(-1);
}

} // namespace LiveSlot
