#pragma once

#include "catalogue/PluginRecord.h"
#include "catalogue/VST3BundleFiles.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

// Discovery lists what is installed as candidate records, without loading any
// plug-in: the scan merges them into the registry by identifier and tells changed
// bundles by their stamp. Class records are made later, by the scan.

// One ok, enabled effect record per built-in module, in module order.
std::vector<PluginRecord> builtInModuleRecords();

// The candidate for one bundle location: identifier and path from the resolved
// location, name from the location as given (a link's own name), kind and vendor
// from its moduleinfo.json ("VST3" without one). Unchecked, and enabled unless its
// kind is other; a bundle without a binary for this machine is broken, switched
// off, with the reason linuxBinaryProblem gives. Any thread.
PluginRecord vst3BundleRecord(const QString& bundlePath);

// One candidate per entry of vst3BundlePaths, in its order. Reads files only; any
// thread.
std::vector<PluginRecord> vst3BundleRecords(const QStringList& folders = defaultVST3Folders());

// Every candidate, built-in modules first, then the VST3 bundles, whose folders
// are walked on a low-priority thread of their own so that the main thread stays
// free. Linux has no Audio Units, so none are listed. Main thread; resumes there.
QCoro::Task<std::vector<PluginRecord>> discoverCandidates(QStringList folders = defaultVST3Folders());
