#pragma once

#include "app/document/SlotCapture.h"
#include "app/settings/FirstPluginScanOffer.h"
#include "catalogue/PluginRegistry.h"

// The check a document's plug-in passes before it loads, so that a document
// keeps its plug-ins without loading any that was never checked: a plug-in
// whose check passed loads at once (switched off or not); one never checked, or
// whose bundle changed since, has its bundle checked in helper processes (the
// scan's own check, behind the scan progress window) and loads when it passes;
// a broken one is refused with its reason, and so is one that was at work when
// the application last crashed, at the first document open after. Main thread.
//
// `registry` and `progress` must outlive every check made by the result.
PluginLoadCheck makePluginLoadCheck(PluginRegistry& registry, ScanProgressPresenter& progress, ScanSetup setup = {});
