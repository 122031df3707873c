#pragma once

#include <string>

// Which build of the application made a plug-in check: "<version>(<build>)
// hardened=<0 or 1>", for example "0.1.0(3f09c2d17a4e) hardened=0". Stored with
// every check's outcome, so that a later build can tell the checks it did not
// make. The build is the packager's build number when the build system was given
// one, else the stamp of the sources (cmake/SourceStamp.cmake): every change to
// the sources makes another. Linux has no hardened runtime, so the flag is always
// 0. Computed once; any thread.
const std::string& checkingHost();
