#pragma once

#include "catalogue/PluginRegistry.h"
#include "core/AlertPresenter.h"

#include <QCoro/QCoroTask>

#include <optional>

class PreferenceStore;

// The window that shows a running scan's progress; the interface's
// ScanProgressWindowController. Main thread only.
class ScanProgressPresenter {
public:
    virtual ~ScanProgressPresenter() = default;
    // Shows the window; nothing when it is up already.
    virtual void show() = 0;
    // Closes the window; nothing when there is none.
    virtual void close() = 0;
};

// What the first-run offer scans, and where it shows the progress. Both must
// outlive the scan.
struct FirstPluginScan {
    PluginRegistry& registry;
    ScanProgressPresenter& progress;
    ScanSetup setup = {};
};

// Set once the offer has been made, whatever the answer; only the Boolean true
// counts. Nothing sets it back.
inline constexpr const char* pluginScanOfferedKey = "pluginScanOffered";

// The main window's first-scan hook. Under the test harness (the update
// checks' switch) it does nothing at all. Otherwise, unless `store` holds
// true under pluginScanOfferedKey, it sets that first, so that the offer is
// made once even when the application ends while it is up, then asks. On
// "Scan Plugins" it shows the progress window and starts firstScanTask,
// returning it without waiting; any other answer (Skip, Escape, closing)
// starts nothing. Main thread.
std::optional<QCoro::Task<>> offerFirstPluginScan(PreferenceStore& store, FirstPluginScan scan);

// Scans, ignoring the result, then closes the progress window.
QCoro::Task<> firstScanTask(PluginRegistry* registry, ScanSetup setup, ScanProgressPresenter* progress);

// The question: "Scan Plugins" (0, the default) or "Skip" (1, also Escape).
Alert firstScanOfferAlert();
