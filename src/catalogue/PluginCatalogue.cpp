/*
 * Builds the list of plug-ins offered for a slot and decides whether a given one may be loaded,
 * both from the registry's records. For the list, built-in modules and the VST3 bundles found in
 * the folders become descriptors, which are filtered by record and sorted by name. For a load, the
 * verdict weighs the binary, the record and the bundle's stamp, and reaches the hosting layer
 * through two installed hooks. Both sides meet in the registry identifier, which for a VST3
 * plug-in leaves out the kind that the descriptor's own identifier carries.
 */
#include "catalogue/PluginCatalogue.h"

#include "chain/ModuleType.h"
#include "chain/PluginBackendFactory.h"

#include <QFileInfo>
#include <QPointer>

#include <variant>

namespace {

using Kind = PluginDescriptor::Kind;

// Whether a record of this kind may fill a slot of the asked kind; a record whose
// kind is not known yet fits only where `unknownFits`.
bool kindFits(PluginRecord::Kind recordKind, Kind asked, bool unknownFits)
{
    switch (recordKind) {
    case PluginRecord::Kind::instrument:
        return asked == Kind::instrument;
    // Whatever was found to be neither instrument nor effect is still usable in an effect slot.
    case PluginRecord::Kind::effect:
    case PluginRecord::Kind::other:
        return asked == Kind::effect;
    case PluginRecord::Kind::unknown:
        return unknownFits;
    }
    return false;
}

// Stricter than kindFits for a bundle without a record: a module info kind of other fits neither
// slot, while an unknown one fits both, since nothing rules the bundle out yet.
bool moduleInfoKindFits(PluginRecord::Kind infoKind, Kind asked)
{
    if (infoKind == PluginRecord::Kind::unknown)
        return true;
    return (infoKind == PluginRecord::Kind::effect && asked == Kind::effect)
        || (infoKind == PluginRecord::Kind::instrument && asked == Kind::instrument);
}

// The kind stands between prefix and path, so one bundle listed for both slots gets two
// identifiers. Callers append "#" and the class identifier for a single class.
std::string vst3DescriptorID(Kind kind, const std::string& path)
{
    return "vst3:" + std::string(kindName(kind)) + ":" + path;
}

// A hosted plug-in's record lets it be offered and loaded.
bool recordVouches(const std::optional<PluginRecord>& record, Kind kind)
{
    // The last argument is false because a record of unknown kind must not vouch for either slot.
    return record && record->isEnabled && record->status == PluginRecord::Status::ok
        && kindFits(record->kind, kind, false);
}

bool isOffered(const PluginDescriptor& descriptor, const PluginRegistry& registry)
{
    const std::optional<PluginRecord> record = registry.record(registryID(descriptor));
    // A built-in module needs no record and disappears only when one disables it; a hosted plug-in
    // without a record is not offered.
    if (std::holds_alternative<ModuleType>(descriptor.source))
        return !record || record->isEnabled;
    return recordVouches(record, descriptor.kind);
}

// The record a VST3 descriptor is judged by: its class's, or its bundle's when
// the bundle holds this one class only (and keeps one record for it).
std::optional<PluginRecord> judgingRecord(const PluginDescriptor& descriptor, const PluginRegistry& registry)
{
    std::optional<PluginRecord> record = registry.record(registryID(descriptor));
    const auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&descriptor.source);
    // For class X of /a/B.vst3 the first lookup is "vst3:/a/B.vst3#X"; only when that finds
    // nothing is "vst3:/a/B.vst3" tried.
    if (!record && vst3 && vst3->classID) {
        std::optional<PluginRecord> bundle
            = registry.record("vst3:" + resolvedPath(vst3->bundleURL.toLocalFile()).toStdString());
        // A bundle record that names a class speaks for that class alone, and an unchecked one has
        // no result to lend, so neither is used.
        if (bundle && !bundle->classID && bundle->status != PluginRecord::Status::unchecked)
            record = std::move(bundle);
    }
    return record;
}

// A load given up marks the plug-in's record as a failed check marks it.
void rememberLoadGivenUp(PluginRegistry& registry, const PluginDescriptor& descriptor, const std::string& reason)
{
    // The record marked may be the bundle's, hence its own id and not the descriptor's. Without a
    // record nothing is remembered.
    if (const std::optional<PluginRecord> record = judgingRecord(descriptor, registry)) {
        registry.applyCheckResult(record->id, reason);
        registry.saveSoon();
    }
}

} // namespace

std::vector<PluginDescriptor> builtInModuleDescriptors(Kind kind)
{
    std::vector<PluginDescriptor> descriptors;
    // All built-in modules are effects, so an instrument slot gets an empty list.
    if (kind != Kind::effect)
        return descriptors;
    for (ModuleType type : allModuleTypes())
        descriptors.push_back({ "mod:" + std::string(rawValue(type)), displayName(type), "Tidewhelk",
            PluginDescriptor::Format::module, type, Kind::effect });
    return descriptors;
}

std::vector<PluginDescriptor> vst3Descriptors(Kind kind, const PluginRegistry& registry, const QStringList& folders)
{
    std::vector<PluginRecord> classRecords;
    for (const PluginRecord& record : registry.records()) {
        // Bundle-level records stay out, so a path found in the grouped map means that the bundle
        // is known class by class.
        if (record.path && record.classID)
            classRecords.push_back(record);
    }
    const auto classesByPath = recordsByPath(classRecords);

    std::vector<PluginDescriptor> descriptors;
    for (const QString& bundle : vst3BundlePaths(folders)) {
        if (!bundleHasLinuxBinary(bundle))
            continue;
        // Records are matched by the resolved path, while the descriptor's URL keeps the path as
        // the folder search gave it.
        const std::string path = resolvedPath(bundle).toStdString();
        const QUrl bundleURL = QUrl::fromLocalFile(bundle);
        if (const auto classes = classesByPath.find(path); classes != classesByPath.end()) {
            for (const PluginRecord& record : classes->second) {
                // Unknown kinds are let through here and in the bundle case below;
                // availablePluginDescriptors drops them later, because isOffered demands a known
                // kind.
                if (!kindFits(record.kind, kind, true))
                    continue;
                descriptors.push_back({ vst3DescriptorID(kind, path) + "#" + *record.classID, record.name,
                    record.vendor, PluginDescriptor::Format::vst3,
                    PluginDescriptor::VST3Source { bundleURL, record.classID }, kind });
            }
            // Class records replace the bundle's single entry, even when none of the classes fits
            // the asked kind.
            continue;
        }
        std::string manufacturer;
        // A record outranks the bundle's module info, which is consulted only while the registry
        // has no entry for the path.
        if (const std::optional<PluginRecord> bundleRecord = registry.record("vst3:" + path)) {
            if (!kindFits(bundleRecord->kind, kind, true))
                continue;
            manufacturer = bundleRecord->vendor;
        } else {
            if (!moduleInfoKindFits(moduleInfoKind(bundle), kind))
                continue;
            manufacturer = moduleInfoVendor(bundle).value_or("VST3");
        }
        descriptors.push_back({ vst3DescriptorID(kind, path), QFileInfo(bundle).completeBaseName().toStdString(),
            std::move(manufacturer), PluginDescriptor::Format::vst3,
            PluginDescriptor::VST3Source { bundleURL, std::nullopt }, kind });
    }
    return descriptors;
}

std::vector<PluginDescriptor> availablePluginDescriptors(Kind kind, const PluginRegistry& registry,
    const QStringList& folders)
{
    std::vector<PluginDescriptor> all = builtInModuleDescriptors(kind);
    std::vector<PluginDescriptor> bundles = vst3Descriptors(kind, registry, folders);
    all.insert(all.end(), std::make_move_iterator(bundles.begin()), std::make_move_iterator(bundles.end()));
    std::vector<PluginDescriptor> available;
    // Descriptors are moved out one by one, so `all` must not be read after this loop.
    for (PluginDescriptor& descriptor : all) {
        if (isOffered(descriptor, registry))
            available.push_back(std::move(descriptor));
    }
    sortPluginDescriptorsByName(available);
    return available;
}

std::string registryID(const PluginDescriptor& descriptor)
{
    if (const auto* type = std::get_if<ModuleType>(&descriptor.source))
        return "mod:" + std::string(rawValue(*type));
    if (const auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&descriptor.source)) {
        // The path goes through resolvedPath just as in vst3Descriptors; otherwise the lookup
        // could miss a record stored under the other spelling.
        std::string id = "vst3:" + resolvedPath(vst3->bundleURL.toLocalFile()).toStdString();
        if (vst3->classID)
            id += "#" + *vst3->classID;
        return id;
    }
    return descriptor.id;
}

std::unordered_map<std::string, std::vector<PluginRecord>> recordsByPath(const std::vector<PluginRecord>& records)
{
    std::unordered_map<std::string, std::vector<PluginRecord>> grouped;
    for (const PluginRecord& record : records) {
        // Records without a path are left out; within a group the input order is kept.
        if (record.path)
            grouped[*record.path].push_back(record);
    }
    return grouped;
}

// The checks run from the cheapest certainty to the finest: module, format, binary, record, stamp,
// kind. The first that settles the matter returns. Whether a VST3 record is enabled is not asked
// here, only when plug-ins are offered.
LoadVerdict loadVerdict(const PluginDescriptor& descriptor, const PluginRegistry& registry)
{
    using Readiness = LoadVerdict::Readiness;
    if (std::holds_alternative<ModuleType>(descriptor.source))
        return { Readiness::ready, {} };
    const auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&descriptor.source);
    if (!vst3) {
        if (recordVouches(registry.record(registryID(descriptor)), descriptor.kind))
            return { Readiness::ready, {} };
        return { Readiness::refused, "it is not a plugin from the checked plugin list" };
    }
    if (std::optional<std::string> problem = linuxBinaryProblem(vst3->bundleURL.toLocalFile()))
        return { Readiness::refused, std::move(*problem) };
    const std::optional<PluginRecord> record = judgingRecord(descriptor, registry);
    if (!record || record->status == PluginRecord::Status::unchecked)
        return { Readiness::needsCheck, {} };
    // Asked before the stamp, so a plug-in recorded as broken is refused even if its bundle has
    // changed since.
    if (record->status == PluginRecord::Status::broken)
        return { Readiness::refused, record->reason.value_or("Could not be loaded") };
    // A stamp that differs means the bundle is no longer the one that was checked, so the old
    // result does not count. A record lacking path or stamp skips this comparison.
    if (record->path && record->stamp && bundleStamp(QString::fromStdString(*record->path)) != *record->stamp)
        return { Readiness::needsCheck, {} };
    // Reached only with a current result, so an unknown kind is now refused as well.
    if (!kindFits(record->kind, descriptor.kind, false)) {
        return { Readiness::refused,
            descriptor.kind == Kind::instrument ? "it is not an instrument" : "it is not an effect" };
    }
    return { Readiness::ready, {} };
}

bool isVouchedFor(const PluginDescriptor& descriptor, const PluginRegistry& registry)
{
    // needsCheck counts as no: a plug-in must have been checked before this answers true.
    return loadVerdict(descriptor, registry).readiness == LoadVerdict::Readiness::ready;
}

void installHostedPluginCheck(PluginRegistry* registry)
{
    // With null, the hooks ask for the shared registry at each call instead of holding a pointer
    // to one.
    if (!registry) {
        setHostedPluginCheck(
            [](const PluginDescriptor& descriptor) { return isVouchedFor(descriptor, PluginRegistry::shared()); });
        setHostedLoadGivenUpHandler([](const PluginDescriptor& descriptor, const std::string& reason) {
            rememberLoadGivenUp(PluginRegistry::shared(), descriptor, reason);
        });
        return;
    }
    // The hooks can outlive the registry. QPointer turns null when it is destroyed; from then on
    // the check answers false and the handler does nothing.
    const QPointer<PluginRegistry> guarded(registry);
    setHostedPluginCheck([guarded](const PluginDescriptor& descriptor) {
        return guarded && isVouchedFor(descriptor, *guarded);
    });
    setHostedLoadGivenUpHandler([guarded](const PluginDescriptor& descriptor, const std::string& reason) {
        if (guarded)
            rememberLoadGivenUp(*guarded, descriptor, reason);
    });
}
