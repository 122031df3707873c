#pragma once

#include "hosting/VST3PluginFactory.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
// Opening and releasing run the bundle's own code (its static constructors,
// ModuleEntry and GetPluginFactory the first time; the factory's release):
// any thread may do either, one open or release in the process at a time.
class VST3Module {
public:
    // The opened bundle, or none with the reason in `errorDescription`.
    static std::shared_ptr<VST3Module> open(const std::string& bundlePath, std::string& errorDescription);

    ~VST3Module();
    VST3Module(const VST3Module&) = delete;
    VST3Module& operator=(const VST3Module&) = delete;

    const std::string& bundlePath() const { return bundlePath_; }
    VST3PluginFactory& factory() { return factory_; }
    // Held while a host uses the bundle's factory to make an instance (host
    // context, class list, instantiation): some plug-in frameworks hand
    // construction parameters to the instance through globals of the bundle, and
    // a factory need not be thread-safe. One lock per bundle, shared by every
    // open of it.
    std::mutex& instantiationLock() { return *instantiationLock_; }

    // "x86_64-linux" on this machine: the bundle folder that holds its binaries.
    static std::string architectureFolder();
    // Where the binary for this machine sits in the bundle at `bundlePath`.
    static std::string binaryPath(const std::string& bundlePath);

    // The bundle's files alone, never its code; any thread.
    //
    // The machine an ELF binary is built for when it is not this one
    // ("aarch64", "i386 (32-bit)", "x86_64 (big-endian)"), from its header; none
    // when it is this
    // machine's, is no ELF file or cannot be read.
    static std::optional<std::string> foreignMachine(const std::string& binary);
    // The binaries of the bundle's name in its other architecture folders
    // (Contents/<machine>-linux), in folder order.
    static std::vector<std::string> otherArchitectureBinaries(const std::string& bundlePath);
    // Whether `path` is a symbolic link that leads back to itself.
    static bool isSymbolicLinkLoop(const std::string& path);

private:
    VST3Module(std::string bundlePath, Steinberg::IPtr<Steinberg::IPluginFactory> factory,
        std::shared_ptr<std::mutex> instantiationLock);

    std::string bundlePath_;
    VST3PluginFactory factory_;
    std::shared_ptr<std::mutex> instantiationLock_;
};
