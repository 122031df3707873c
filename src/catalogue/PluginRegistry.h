#pragma once

#include "catalogue/PluginProbe.h"
#include "catalogue/PluginRecord.h"
#include "catalogue/ScanReport.h"
#include "catalogue/VST3BundleFiles.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class PreferenceStore;

// What a scan returns: the records its merge added, and the helper runs it
// started (round 1 and round 2).
struct ScanCounts {
    int added = 0;
    int checked = 0;

    bool operator==(const ScanCounts&) const = default;
};

// Where a scan looks for plug-ins and how it checks them; tests and the
// benchmark give their own.
struct ScanSetup {
    QStringList vst3Folders = defaultVST3Folders();
    PluginProbe::HelperRunner runHelper = runHelperProcess;
    // Seconds a helper of round 1 (one bundle) and of round 2 (one class) may take.
    double bundleTimeout = 120;
    double classTimeout = 90;
};

// The application's memory of every plug-in it found and checked, kept in the
// preference "pluginRegistry" as the JSON array of encodeRecords. The catalogue
// offers only what it vouches for; the scan fills it; the Plugin Manager shows it
// and switches records on and off.
//
// Main thread only: every read, write and save happens there, so nothing locks.
class PluginRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr const char* preferenceKey = "pluginRegistry";
    // The check procedure's version that applyCheckResult writes. Version 2
    // checks every class of a bundle on its own and fails a sound that is not a
    // number, so what version 1 passed is checked again.
    static constexpr int64_t currentCheckVersion = 2;
    // While a scan runs, saveSoon writes at most once in this many seconds.
    static constexpr double scanSaveIntervalSeconds = 5.0;

    // Loads the records stored in `store` (PreferenceStore::shared() when none is
    // given). A stored value that does not read leaves the registry empty; its
    // text is kept in a file beside the preference file before the first save
    // replaces it (see save).
    explicit PluginRegistry(PreferenceStore* store = nullptr, QObject* parent = nullptr);

    // The application's registry, on the shared preference store, made on first
    // use and kept for the rest of the process.
    static PluginRegistry& shared();

    const std::vector<PluginRecord>& records() const { return records_; }
    // Replaces the whole list (the scan's merge and recheck) and rebuilds the index.
    void setRecords(std::vector<PluginRecord> records);

    // The scan's progress: whether it runs, helper runs still to finish and in all.
    bool isScanning() const { return isScanning_; }
    void setScanning(bool scanning);
    int remaining() const { return remaining_; }
    void setRemaining(int remaining);
    int total() const { return total_; }
    void setTotal(int total);

    const ScanReport& lastScanReport() const { return lastScanReport_; }
    void setLastScanReport(ScanReport report) { lastScanReport_ = std::move(report); }

    // When the last save was tried; invalid before the first.
    QDateTime lastSave() const { return lastSave_; }
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }

    // A copy of the first record with this identifier.
    std::optional<PluginRecord> record(std::string_view id) const;

    // Writes every record to the store. True when written; otherwise (the store
    // could not save its file, or the unreadable stored value could not be kept
    // first) the unsaved flag stays set, so that a later save tries again.
    bool save();

    // The save for updates that arrive one by one: at once when no scan runs;
    // during a scan it marks the change unsaved and writes only when the last
    // write is at least scanSaveIntervalSeconds old (the scan saves at its end).
    void saveSoon();

    // The Plugin Manager's switch: sets isEnabled of the first record with this
    // identifier, marks it as set by the user (offBecauseBroken false) and saves
    // at once. Nothing happens when the value is already set or the id unknown.
    void setEnabled(bool value, const std::string& id);

    int needsCheckCount() const;
    int brokenCount() const;

    // Writes one check's outcome into the first record with this identifier: a
    // reason marks it broken and switches it off; none marks it ok and switches
    // back on a record that a failure (not the user) switched off, unless its
    // kind is other. Does not save: the caller calls saveSoon.
    void applyCheckResult(const std::string& id, const std::optional<std::string>& reason);

    // The scan (RegistryScan.cpp) brings the records up to date with what is
    // installed and checks, in helper processes, every record that needs it: round
    // 1 opens each unchecked VST3 bundle (splits a bundle of several classes into
    // class records) and checks each of its classes, round 2 checks each class or
    // Audio Unit that still needs it on its own. At most helperRunsAtOnce helpers
    // run at a time, off the main thread; each result is recorded here as its
    // helper ends, so records and progress move while the scan runs. A scan while
    // one runs returns {0, 0} at once. Main thread; the task resumes there.
    static constexpr int helperRunsAtOnce = 4;
    QCoro::Task<ScanCounts> scan(ScanSetup setup = {});
    // Resets every broken record (but those without a binary for this machine) so
    // that the scan checks it again, saves, and scans: a bundle record goes back
    // to round 1, a class record (keeping its bundle's stamp) to round 2.
    QCoro::Task<ScanCounts> recheckBroken(ScanSetup setup = {});
    // The scan's own check for one VST3 bundle, as the plug-ins of a document need
    // it before they load: merges what the bundle is now into the records (a
    // changed bundle is opened again, a record broken by another build is reset)
    // and runs round 1 and round 2 on that bundle's records that need them. Waits
    // for a running scan to end first; shows its progress like a scan.
    QCoro::Task<> checkBundle(QString bundlePath, ScanSetup setup = {});

    // The steps of the scan, each on the main thread.
    // Merges discovered candidates into the records: a bundle whose class records
    // carry its current stamp keeps them; a known record takes the candidate's name
    // (and vendor, when it had none), and is reset when it was broken by another
    // build; stored records no candidate names go. Saves; returns the number added.
    int mergeDiscovered(std::vector<PluginRecord> candidates);
    // The same for the one candidate of one bundle; the other records stay. Saves.
    void mergeBundle(PluginRecord candidate);
    // Records round 1 for one bundle record: broken with the reason; or, for one
    // class, ok with its kind; or replaced by one ok record per class.
    void applyBundleScan(const std::string& id, const PluginProbe::BundleScan& scan);
    // Records the class checks of round 1, each on its own class. A class the
    // helper never reached (it died first) keeps no verdict, so round 2 checks it.
    void applyBundleChecks(const std::string& id, const std::map<std::string, PluginCheckOutcome>& checks);
    // Records one class check on `id` alone, and saves soon.
    void applyClassCheck(const PluginCheckOutcome& outcome, const std::string& id);

    // Where "now" comes from (tests).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

signals:
    void recordsChanged();
    void isScanningChanged(bool scanning);
    void remainingChanged(int remaining);
    void totalChanged(int total);

private:
    QCoro::Task<> runRoundOne(std::vector<std::string> ids, ScanSetup setup);
    QCoro::Task<> runRoundTwo(std::vector<std::string> ids, ScanSetup setup);
    // The records round 2 checks, in registry order; with `path`, only that bundle's.
    std::vector<std::string> selectRoundTwo(const std::optional<std::string>& path = std::nullopt) const;
    // The records a discovered candidate becomes: its bundle's class records when
    // their stamp is the bundle's (else the candidate, to be split again), the
    // stored record merged with it, or the candidate itself (`added` set).
    std::vector<PluginRecord> mergedCandidate(
        PluginRecord candidate, const std::vector<const PluginRecord*>& classRecords, bool& added) const;
    void saveTimed();

    void rebuildIndex();
    PluginRecord* firstRecord(std::string_view id);
    bool keepUnreadableStoredValue();

    PreferenceStore& store_;
    std::vector<PluginRecord> records_;
    bool isScanning_ = false;
    int remaining_ = 0;
    int total_ = 0;
    std::unordered_map<std::string, size_t> recordIndex_;
    ScanReport lastScanReport_;
    QDateTime lastSave_;
    bool hasUnsavedChanges_ = false;
    // The stored value that did not read, until it is kept aside.
    std::optional<nlohmann::json> unreadableStoredValue_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTimeUtc(); };
};
