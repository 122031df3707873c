#pragma once

#include "catalogue/PluginRecord.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// Readers of VST3 bundles on disk, shared by the catalogue and discovery. They
// read files only and never load a plug-in's code.
//
// A Linux bundle is a folder NAME.vst3 holding its binary for this machine at
// Contents/x86_64-linux/NAME.so and, from newer SDKs, its class list at
// Contents/Resources/moduleinfo.json.

// The folders searched for bundles, in order: /usr/lib/vst3, /usr/local/lib/vst3,
// then ~/.vst3. Any thread.
QStringList defaultVST3Folders();

// Every item whose extension is "vst3" (in any case) in the folders, searched in
// order through sub-folders (hidden ones too, and folders reached through
// symbolic links, each once) but never inside a bundle, in name order within a
// folder. Each bundle is listed once by its resolved path: the first location
// found wins and is given as found (not resolved). A folder that cannot be read
// contributes nothing. Any thread.
QStringList vst3BundlePaths(const QStringList& folders = defaultVST3Folders());

// The path with every symbolic link resolved; the absolute, cleaned path when it
// cannot be resolved (a dangling link). Any thread.
QString resolvedPath(const QString& path);

// Whether the binary the host would load from the bundle (VST3Module::binaryPath,
// named after the location as given) is a 64-bit little-endian ELF file for
// x86-64, judged from its header. A missing or unreadable binary, or one too
// short for an ELF header, gives false. Any thread.
bool bundleHasLinuxBinary(const QString& bundlePath);

// Why the bundle has no binary this machine can run, for its record and the
// user: "No Linux x86-64 binary: " and the machine its binary is built for
// (read from the ELF header of the binary in this machine's folder or of one
// in another architecture's folder), that the binary is a symbolic link loop,
// or else noLinuxBinaryReason; none when bundleHasLinuxBinary. Any thread.
std::optional<std::string> linuxBinaryProblem(const QString& bundlePath);

// The kind from the bundle's moduleinfo.json: instrument when an "Audio Module
// Class" lists "Instrument" among its "Sub Categories", else effect when one lists
// "Fx", else other (also for an empty "Classes" list); unknown when the file is
// missing, is not JSON, or its "Classes" is absent or not a list of objects.
// Text that is not UTF-8 is read with its bad sequences replaced. Any thread.
PluginRecord::Kind moduleInfoKind(const QString& bundlePath);

// The "Vendor" of the moduleinfo.json's "Factory Info", cleaned for showing
// (cleanPluginText); none when it is missing or nothing is left. Any thread.
std::optional<std::string> moduleInfoVendor(const QString& bundlePath);

// Whole seconds since 1970-01-01 UTC (cut towards zero) of the later of the
// path's modification date and that of the bundle's binary, in decimal:
// a package upgrade replaces the binary and may leave the folder's date as it
// was. "0" when the path's date cannot be read. Any thread.
std::string bundleStamp(const QString& path);
