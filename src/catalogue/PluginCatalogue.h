#pragma once

#include "catalogue/PluginRecord.h"
#include "catalogue/PluginRegistry.h"
#include "catalogue/VST3BundleFiles.h"
#include "chain/PluginDescriptor.h"

#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

// Which plug-ins and built-in modules can fill a slot of a kind. Free functions
// without state of their own: every call reads the disk and the registry afresh.
// Main thread (they read the registry).
//
// Descriptor identifiers: "mod:<raw module name>"; "vst3:<kind>:<resolved bundle
// path>#<class identifier>" for a class the registry knows, "vst3:<kind>:<resolved
// bundle path>" for a bundle without class records. Linux has no Audio Units, so
// none are listed; a stored "au" record is kept as it is.

// The plug-in picker's list: built-in modules (unless switched off in the
// registry) and the VST3 plug-ins whose registry record is enabled, checked ok and
// of a fitting kind (an instrument record for instruments, an effect or other
// record for effects), sorted by name.
std::vector<PluginDescriptor> availablePluginDescriptors(PluginDescriptor::Kind kind,
    const PluginRegistry& registry = PluginRegistry::shared(), const QStringList& folders = defaultVST3Folders());

// The twelve module descriptors, in module order, for effects; none for instruments.
std::vector<PluginDescriptor> builtInModuleDescriptors(PluginDescriptor::Kind kind);

// The VST3 classes and bundles of a kind, unfiltered by status or switch, in bundle
// order; bundles without a binary for this machine are never listed. A bundle with
// class records gives one descriptor per class of a fitting or unknown kind; one
// without gives itself, when its bundle record (else its moduleinfo.json) gives a
// fitting or unknown kind.
std::vector<PluginDescriptor> vst3Descriptors(PluginDescriptor::Kind kind,
    const PluginRegistry& registry = PluginRegistry::shared(), const QStringList& folders = defaultVST3Folders());

// The identifier of the registry record that describes the descriptor's plug-in:
// the descriptor's own for a module or an Audio Unit, "vst3:<resolved bundle
// path>" and "#<class identifier>" when there is one for VST3.
std::string registryID(const PluginDescriptor& descriptor);

// Records with a path, grouped by it, each group in list order.
std::unordered_map<std::string, std::vector<PluginRecord>> recordsByPath(const std::vector<PluginRecord>& records);

// What the registry says about loading a descriptor's plug-in now. The switch
// plays no part: it only hides a plug-in from the picker.
struct LoadVerdict {
    enum class Readiness {
        // A built-in module; or a plug-in whose record passed its check, of the
        // descriptor's kind, whose bundle (for VST3) has not changed since.
        ready,
        // A VST3 plug-in never checked, or whose bundle changed since its check:
        // the check of its bundle settles it.
        needsCheck,
        // Broken (`reason` is its record's), of the other kind, or an Audio Unit
        // the registry does not vouch for.
        refused,
    };
    Readiness readiness = Readiness::refused;
    std::string reason;

    bool operator==(const LoadVerdict&) const = default;
};
// A VST3 descriptor naming a class is judged by that class's record, or by its
// bundle's record when the bundle holds this one class only.
LoadVerdict loadVerdict(const PluginDescriptor& descriptor, const PluginRegistry& registry);

// Whether the registry vouches for loading this descriptor now: its verdict is
// ready and (for VST3) its bundle has a binary for this machine.
bool isVouchedFor(const PluginDescriptor& descriptor, const PluginRegistry& registry);

// Makes makePluginBackend load only what the registry vouches for, and marks
// a plug-in whose load was given up broken in the registry with the reason, as
// a failed check marks it (and saves soon), so that it is refused at once from
// then on and Rescan Broken checks it again. Without a registry the shared one
// is used, reached at the first check. Main thread.
void installHostedPluginCheck(PluginRegistry* registry = nullptr);
