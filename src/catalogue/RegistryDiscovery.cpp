/*
 * Builds the candidate records that a scan starts from, using only what can be read from disk.
 * discoverCandidates makes the module records directly, hands the folder walk to a pool with a
 * single thread, and appends the bundle records once that walk is done. vst3BundleRecord works out
 * one bundle by itself, so the full walk and PluginRegistry::checkBundle get the same record for
 * the same path.
 */
#include "catalogue/RegistryDiscovery.h"

#include "chain/ModuleType.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QThreadPool& discoveryPool()
{
    // Kept for the process; a folder walk must not wait behind renders.
    static QThreadPool* pool = [] {
        // Nothing deletes this pool, so no destructor has to wait at exit for a walk still under
        // way.
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("Plug-in discovery"));
        made->setMaxThreadCount(1);
        made->setThreadPriority(QThread::LowPriority);
        return made;
    }();
    return *pool;
}

} // namespace

std::vector<PluginRecord> builtInModuleRecords()
{
    std::vector<PluginRecord> records;
    for (ModuleType type : allModuleTypes()) {
        PluginRecord record;
        record.id = "mod:" + std::string(rawValue(type));
        record.name = displayName(type);
        record.vendor = "Tidewhelk";
        record.format = PluginRecord::Format::brineModule;
        record.kind = PluginRecord::Kind::effect;
        record.status = PluginRecord::Status::ok;
        record.isEnabled = true;
        records.push_back(std::move(record));
    }
    return records;
}

PluginRecord vst3BundleRecord(const QString& bundlePath)
{
    // Paths and names come through QString, whose decoding of file names replaces
    // bytes that are not UTF-8, so the record's texts can always be stored.
    const std::string path = resolvedPath(bundlePath).toStdString();
    PluginRecord record;
    // Two links to one bundle share this identifier: a link /a/X.vst3 to /opt/Y.vst3 gives
    // "vst3:/opt/Y.vst3", though its name is "X".
    record.id = "vst3:" + path;
    // Only the last suffix is cut, so "Synth 1.2.vst3" becomes "Synth 1.2".
    record.name = QFileInfo(bundlePath).completeBaseName().toStdString();
    // mergedRecord and applyBundleScan treat "VST3" as a placeholder and replace it when they
    // learn a real vendor.
    record.vendor = moduleInfoVendor(bundlePath).value_or("VST3");
    record.format = PluginRecord::Format::vst3;
    record.kind = moduleInfoKind(bundlePath);
    record.path = path;
    if (std::optional<std::string> problem = linuxBinaryProblem(bundlePath)) {
        record.status = PluginRecord::Status::broken;
        record.isEnabled = false;
        record.reason = std::move(problem);
    } else {
        record.status = PluginRecord::Status::unchecked;
        // An unknown kind stays enabled, since round 1 opens the bundle and learns the kind.
        record.isEnabled = record.kind != PluginRecord::Kind::other;
    }
    return record;
}

std::vector<PluginRecord> vst3BundleRecords(const QStringList& folders)
{
    std::vector<PluginRecord> records;
    for (const QString& bundle : vst3BundlePaths(folders))
        records.push_back(vst3BundleRecord(bundle));
    return records;
}

QCoro::Task<std::vector<PluginRecord>> discoverCandidates(QStringList folders)
{
    std::vector<PluginRecord> candidates = builtInModuleRecords();
    // A named future: g++ 12 may destroy temporaries of a co_await expression twice.
    QFuture<std::vector<PluginRecord>> listing = QtConcurrent::run(&discoveryPool(), &vst3BundleRecords, folders);
    std::vector<PluginRecord> bundles = co_await listing;
    candidates.insert(candidates.end(), std::make_move_iterator(bundles.begin()), std::make_move_iterator(bundles.end()));
    co_return candidates;
}
