#pragma once

#include <optional>
#include <string>
#include <vector>

class VST3Module;

// Describes the classes of a VST3 bundle without making a host: names, class
// identifiers, vendors, and whether each is an instrument, an effect or
// something else. Opening a bundle runs the bundle's own code, which may crash or
// hang, so the application only probes inside helper processes.
//
// Every path operation opens the bundle anew and closes it before it returns.
// The last open error and the probe's host application are process-wide and not
// meant for concurrent probes: the calling process's main thread only.
class VST3Probe {
public:
    VST3Probe() = delete;

    // A compact UTF-8 JSON array with one object per audio class ("Audio Module
    // Class"), in the factory's order, each with exactly the keys "name", "cid"
    // (32 upper-case hexadecimal digits), "kind" ("instrument", "effect" or
    // "other") and "vendor" (the class's own, else the factory's); "[]" for a
    // bundle without audio classes. None when the bundle cannot be opened.
    static std::optional<std::string> audioClassesJSONInBundleAtPath(const std::string& bundlePath);
    // Why the last open by any probe operation failed; empty when it succeeded.
    static std::string lastOpenError();
    // A readable description of the factory and every class, of any category.
    static std::string describeBundleAtPath(const std::string& bundlePath);
    // The bundle's kind ("instrument", "effect" or "other"); none when it cannot be opened.
    static std::optional<std::string> classifyBundleAtPath(const std::string& bundlePath);
    // "instrument" as soon as one audio class is an instrument, else "effect" when
    // one is an effect, else "other".
    static std::string kindOfModule(VST3Module& module);
    // "<kind>|<factory vendor>", every "|" in the vendor replaced by "/"; none when
    // the bundle cannot be opened.
    static std::optional<std::string> inspectBundleAtPath(const std::string& bundlePath);
    // The VST3 bundles in the standard Linux VST3 folders (~/.vst3, /usr/lib/vst3,
    // /usr/local/lib/vst3), searched through their subfolders, sorted per folder.
    static std::vector<std::string> installedModulePaths();
};
