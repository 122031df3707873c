#pragma once

#include "hosting/VST3PluginFactory.h"

#include <memory>
#include <optional>
#include <string>

// One opened VST3 bundle: its shared object loaded with dlopen, ModuleEntry
// called, and its plug-in factory taken. Releasing the module lets go of the
// factory only. A plug-in's code stays mapped until the process ends: its
// library is loaded and entered once per process and is never closed, and
// ModuleExit is never called, because a plug-in may leave threads running its
// code after every object of it was released, and unloading would crash them.
// Whoever keeps plug-in objects still keeps the module, for the factory.
//
// Linux bundles keep their binary in NAME.vst3/Contents/<architecture>-linux/NAME.so.
//
// Opening runs the bundle's own code (its static constructors, ModuleEntry and
// GetPluginFactory the first time); the main thread (or a helper process)
// opens. Opening is serialised, so a render thread may open too.
class VST3Module {
public:
    // The opened bundle, or none with the reason in `errorDescription`.
    static std::shared_ptr<VST3Module> open(const std::string& bundlePath, std::string& errorDescription);

    ~VST3Module();
    VST3Module(const VST3Module&) = delete;
    VST3Module& operator=(const VST3Module&) = delete;

    const std::string& bundlePath() const { return bundlePath_; }
    VST3PluginFactory& factory() { return factory_; }

    // "x86_64-linux" on this machine: the bundle folder that holds its binaries.
    static std::string architectureFolder();
    // Where the binary for this machine sits in the bundle at `bundlePath`.
    static std::string binaryPath(const std::string& bundlePath);

private:
    VST3Module(std::string bundlePath, Steinberg::IPtr<Steinberg::IPluginFactory> factory);

    std::string bundlePath_;
    VST3PluginFactory factory_;
};
