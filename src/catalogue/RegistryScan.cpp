// The registry's scan: discovery, merge, and the two rounds of helper runs.

#include "catalogue/CheckingHost.h"
#include "catalogue/PluginRegistry.h"
#include "catalogue/RegistryDiscovery.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The threads that wait for helpers; one per helper that may run at once.
QThreadPool& helperWaitPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("Plug-in checks"));
        // The same limit as in runBounded, so a child that is started there finds a free thread
        // and does not queue behind another one.
        made->setMaxThreadCount(PluginRegistry::helperRunsAtOnce);
        // A thread that waits for a helper for up to two minutes must not expire meanwhile.
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

// A record that round 2 checks: one the check procedure has not vouched for that
// is no unchecked VST3 record (round 1 opens those).
bool isRoundTwoCandidate(const PluginRecord& record)
{
    return record.needsCheck()
        && !(record.format == PluginRecord::Format::vst3 && record.status == PluginRecord::Status::unchecked);
}

// Clears a broken record's verdict so that the next scan checks it again. A
// bundle record goes back to round 1 with `bundleStatus`; class records and
// modules to round 2 as ok; an Audio Unit as unchecked.
void resetBrokenRecord(PluginRecord& record, PluginRecord::Status bundleStatus)
{
    if (!record.offBecauseBroken && !record.isEnabled)
        record.offBecauseBroken = true; // so that a later pass switches it back on
    if (record.format == PluginRecord::Format::vst3 && !record.classID)
        record.status = bundleStatus;
    else
        record.status
            = record.format == PluginRecord::Format::audioUnit ? PluginRecord::Status::unchecked : PluginRecord::Status::ok;
    record.reason.reset();
    record.checkedWith.reset();
    record.checkVersion.reset();
}

// The stamp is a text of whole seconds, or "0" when the path has no modification time. Stamps are
// only compared for equality, so an older file put back also counts as a change.
std::string stampOf(const std::string& path)
{
    return bundleStamp(QString::fromStdString(path));
}

// A stored record `stored` brought together with its discovered candidate.
PluginRecord mergedRecord(PluginRecord stored, const PluginRecord& discovered)
{
    stored.name = discovered.name;
    // A vendor learned earlier, for instance from the bundle's own class, is kept; only an empty
    // one or the placeholder gives way to what discovery found.
    if (stored.vendor.empty() || stored.vendor == "VST3")
        stored.vendor = discovered.vendor;
    // The files have changed since the stored verdict, so discovery's status replaces it; when
    // that is unchecked, round 1 opens the bundle again. An unchecked record needs no comparison
    // because round 1 takes it anyway. The switch in isEnabled is not touched here.
    if (stored.format == PluginRecord::Format::vst3 && stored.path && stored.status != PluginRecord::Status::unchecked
        && stored.stamp && stampOf(*stored.path) != *stored.stamp) {
        stored.status = discovered.status;
        stored.reason = discovered.reason;
        stored.checkedWith.reset();
        stored.checkVersion.reset();
    }
    const bool noBinaryNow = isNoLinuxBinaryReason(discovered.reason);
    if (stored.status == PluginRecord::Status::broken) {
        if (isNoLinuxBinaryReason(stored.reason)) {
            // Told again as discovery tells it now.
            if (noBinaryNow)
                stored.reason = discovered.reason;
            return stored;
        }
        // A broken verdict stands as long as the host that gave it is the current one. Under
        // another checking host the record is reset below and gets a new check.
        if (stored.checkedWith == checkingHost())
            return stored;
        resetBrokenRecord(stored, discovered.status);
        // The reset has just cleared the verdict, but without a usable binary there is nothing for
        // a helper to open, so the record goes back to broken with discovery's reason.
        if (noBinaryNow) {
            stored.status = PluginRecord::Status::broken;
            stored.reason = discovered.reason;
        }
    }
    // Reached when the stored record was not broken but discovery now finds no binary for this
    // machine. The flag marks the switch as turned off by the breakage, which resetBrokenRecord
    // and later passes rely on.
    if (stored.status != PluginRecord::Status::broken && noBinaryNow) {
        stored.status = PluginRecord::Status::broken;
        stored.reason = discovered.reason;
        stored.isEnabled = false;
        stored.offBecauseBroken = true;
    }
    return stored;
}

// What a child hands to the main thread. The identifier travels with the result because children
// finish in any order, and the seconds cover the helper run alone, not the wait for the main
// thread to take the result.
template <typename Result>
struct ChildResult {
    std::string id;
    Result result;
    double seconds = 0;
};

// One child of a round: the record's identifier and the blocking helper run.
template <typename Result>
using Child = std::pair<std::string, std::function<Result()>>;

// Finished children waiting for the main thread, and the promise it waits on
// when there are none. Shared with the children, which may still be leaving the
// lock when the round ends.
template <typename Result>
struct Arrivals {
    // Guards both members below. Children and the main thread touch them only while holding it.
    std::mutex mutex;
    std::deque<ChildResult<Result>> finished;
    // Set only while the main thread has found `finished` empty and is about to wait. The first
    // child to arrive finishes and clears it; children after that just queue their results.
    std::optional<QPromise<void>> wake;
};

// Keeps at most helperRunsAtOnce children in flight: starts the first ones, and
// one more each time `record` has taken a finished child's result on the main
// thread, in the order the children finish. `start(index)` gives the child of
// the list's entry, or none when that entry is passed over. Each child runs and
// is timed on a helper-wait thread.
template <typename Result, typename Start, typename Record>
QCoro::Task<> runBounded(size_t count, Start start, Record record)
{
    const auto arrivals = std::make_shared<Arrivals<Result>>();
    // Both counters are used on the main thread only, so they need no lock.
    size_t inFlight = 0;
    size_t next = 0;
    // Starts one child at most. Entries for which `start` gives none are used up on the way, and
    // once the list is exhausted the call does nothing, which lets inFlight fall to zero and ends
    // the round.
    const auto startNext = [&] {
        while (next < count) {
            std::optional<Child<Result>> child = start(next++);
            if (!child)
                continue;
            ++inFlight;
            helperWaitPool().start([arrivals, id = std::move(child->first), work = std::move(child->second)] {
                const Clock::time_point began = Clock::now();
                Result result = work();
                const double seconds = secondsSince(began);
                // The helper has already run, so the lock is held only for the hand-over. Queueing
                // the result and finishing the promise under one lock means no wake-up is lost:
                // the main thread either sees the result or has already set the promise.
                const std::lock_guard lock(arrivals->mutex);
                arrivals->finished.push_back({ id, std::move(result), seconds });
                if (arrivals->wake) {
                    arrivals->wake->finish();
                    arrivals->wake.reset();
                }
            });
            return;
        }
    };
    // With a limit of 2 and five entries, 0 and 1 start here; if 1 finishes first, 2 starts while
    // 0 is still running. The test of `next` ends the loop when the remaining entries are all
    // passed over.
    while (next < count && inFlight < static_cast<size_t>(PluginRegistry::helperRunsAtOnce))
        startNext();
    while (inFlight > 0) {
        std::optional<ChildResult<Result>> finished;
        QFuture<void> woken;
        {
            const std::lock_guard lock(arrivals->mutex);
            if (arrivals->finished.empty()) {
                // The future has to be taken before the lock is released, because a child may
                // finish and destroy the promise right afterwards.
                arrivals->wake.emplace();
                arrivals->wake->start();
                woken = arrivals->wake->future();
            } else {
                finished = std::move(arrivals->finished.front());
                arrivals->finished.pop_front();
            }
        }
        if (!finished) {
            // Awaited outside the lock, since children need the lock to deliver. The wake-up
            // carries no result, so the loop goes round again and takes one from the queue.
            co_await woken;
            continue;
        }
        --inFlight;
        // Runs before the next child is chosen, so `start` sees the records as this result has
        // left them.
        record(std::move(*finished));
        startNext();
    }
}

} // namespace

// Returns zero counts at once when a scan is already running, where checkBundle waits for its
// turn. Each phase builds on the one before: the merge settles which bundles are unchecked, round
// 1 opens those, and only then can round 2 be chosen.
QCoro::Task<ScanCounts> PluginRegistry::scan(ScanSetup setup)
{
    if (isScanning_)
        co_return ScanCounts {};
    // Set before the first co_await, so that a call arriving while this one is suspended sees the
    // scan as running.
    setScanning(true);
    lastScanReport_ = {};
    const Clock::time_point start = Clock::now();

    // Every task below is named before it is awaited: g++ 12 destroys the
    // temporaries of a co_await expression (here the copied arguments) twice.
    QCoro::Task<std::vector<PluginRecord>> discovery = discoverCandidates(setup.vst3Folders);
    std::vector<PluginRecord> candidates = co_await std::move(discovery);
    const int added = mergeDiscovered(std::move(candidates));
    lastScanReport_.discoverSeconds = secondsSince(start);

    // Identifiers are kept rather than positions or pointers, because splitting a bundle in round
    // 1 replaces the whole of records_.
    std::vector<std::string> roundOne;
    for (const PluginRecord& record : records_) {
        if (record.format == PluginRecord::Format::vst3 && record.status == PluginRecord::Status::unchecked)
            roundOne.push_back(record.id);
    }
    const int roundOneCount = static_cast<int>(roundOne.size());
    // A first estimate for the progress display, as round 1 may add candidates. With 3 unchecked
    // bundles and 2 candidates the total starts at 5; if 4 candidates are there after round 1, it
    // becomes 7 with 4 remaining.
    const int roundTwoCandidates
        = static_cast<int>(std::count_if(records_.begin(), records_.end(), &isRoundTwoCandidate));
    setRemaining(roundOneCount + roundTwoCandidates);
    setTotal(roundOneCount + roundTwoCandidates);

    if (!roundOne.empty()) {
        const Clock::time_point roundStart = Clock::now();
        QCoro::Task<> round = runRoundOne(std::move(roundOne), setup);
        co_await std::move(round);
        saveTimed();
        lastScanReport_.round1Seconds = secondsSince(roundStart);
    }

    // Chosen only now, because round 1 changes statuses and replaces split bundles by their
    // classes. A bundle that was unchecked at the first count was left out of it and may qualify
    // here.
    std::vector<std::string> roundTwo = selectRoundTwo();
    const int roundTwoCount = static_cast<int>(roundTwo.size());
    setTotal(roundOneCount + roundTwoCount);
    setRemaining(roundTwoCount);
    if (!roundTwo.empty()) {
        const Clock::time_point roundStart = Clock::now();
        QCoro::Task<> round = runRoundTwo(std::move(roundTwo), setup);
        co_await std::move(round);
        saveTimed();
        lastScanReport_.round2Seconds = secondsSince(roundStart);
    }

    setScanning(false);
    // Entries that a round passed over were never counted down, so the display is brought to zero
    // explicitly.
    setRemaining(0);
    setTotal(0);
    if (hasUnsavedChanges_)
        save();
    // The second number counts checks, not plug-ins: a bundle opened in round 1 and checked again
    // in round 2 counts twice.
    co_return ScanCounts { added, roundOneCount + roundTwoCount };
}

// Runs the same two rounds as scan, limited to records with this bundle's path. The parameters are
// taken by value because the coroutine may be suspended long after the caller's own objects are
// gone.
QCoro::Task<> PluginRegistry::checkBundle(QString bundlePath, ScanSetup setup)
{
    // One scan at a time; a scan that was running has checked this bundle too,
    // and this one then finds nothing left to do.
    while (isScanning_)
        co_await qCoro(this, &PluginRegistry::isScanningChanged);
    // Several calls may be woken by the end of one scan, so the loop above tests the flag again
    // after each wake-up. There is no suspension between that test and this line, so a single call
    // gets through.
    setScanning(true);
    lastScanReport_ = {};

    PluginRecord candidate = vst3BundleRecord(bundlePath);
    // Copied before the candidate is moved into the merge, as both rounds still select by it.
    const std::optional<std::string> path = candidate.path;
    mergeBundle(std::move(candidate));
    std::vector<std::string> roundOne;
    for (const PluginRecord& record : records_) {
        if (record.path == path && record.format == PluginRecord::Format::vst3
            && record.status == PluginRecord::Status::unchecked)
            roundOne.push_back(record.id);
    }
    const int roundOneCount = static_cast<int>(roundOne.size());
    const int roundTwoCandidates = static_cast<int>(std::count_if(records_.begin(), records_.end(),
        [&path](const PluginRecord& record) { return record.path == path && isRoundTwoCandidate(record); }));
    setRemaining(roundOneCount + roundTwoCandidates);
    setTotal(roundOneCount + roundTwoCandidates);
    if (!roundOne.empty()) {
        QCoro::Task<> round = runRoundOne(std::move(roundOne), setup);
        co_await std::move(round);
    }
    std::vector<std::string> roundTwo = selectRoundTwo(path);
    setTotal(roundOneCount + static_cast<int>(roundTwo.size()));
    setRemaining(static_cast<int>(roundTwo.size()));
    if (!roundTwo.empty()) {
        QCoro::Task<> round = runRoundTwo(std::move(roundTwo), setup);
        co_await std::move(round);
    }
    setScanning(false);
    setRemaining(0);
    setTotal(0);
    save();
}

// Clearing the verdicts first is what makes the scan look again: mergedRecord returns a broken
// record as it is while checkedWith names the current host and the stamp is unchanged. Bundles
// then go through round 1, class records and modules through round 2.
QCoro::Task<ScanCounts> PluginRegistry::recheckBroken(ScanSetup setup)
{
    bool changed = false;
    for (PluginRecord& record : records_) {
        if (record.status != PluginRecord::Status::broken || isNoLinuxBinaryReason(record.reason))
            continue;
        resetBrokenRecord(record, PluginRecord::Status::unchecked);
        // A class record keeps its bundle's stamp: without it the merge would take
        // the bundle for changed and split it anew in round 1, losing the switches
        // of its other classes; round 2 checks the class instead.
        if (!record.classID)
            record.stamp.reset();
        changed = true;
    }
    if (changed)
        emit recordsChanged();
    save();
    QCoro::Task<ScanCounts> scanning = scan(std::move(setup)); // named, as in scan
    co_return co_await std::move(scanning);
}

// Saving holds up the main thread, so its time goes into the same sum as the time spent applying
// results.
void PluginRegistry::saveTimed()
{
    const Clock::time_point start = Clock::now();
    save();
    lastScanReport_.mainThreadSeconds += secondsSince(start);
}

// Decides what stands for one candidate after a merge. A split bundle gives copies of its class
// records if its files are unchanged, or the bare candidate if they changed. An unsplit one gives
// its stored record merged with the candidate, or the candidate itself when nothing is stored.
// `added` is only ever set to true, so the caller must pass it in as false.
std::vector<PluginRecord> PluginRegistry::mergedCandidate(
    PluginRecord candidate, const std::vector<const PluginRecord*>& classRecords, bool& added) const
{
    if (!classRecords.empty()) {
        // Class records are grouped by path, so a candidate that has some also has a path.
        const std::string stamp = stampOf(*candidate.path);
        // One differing class is enough to open the whole bundle again. A class record without a
        // stamp counts as changed, because bundleStamp never gives an empty text.
        const bool changed = std::any_of(classRecords.begin(), classRecords.end(),
            [&stamp](const PluginRecord* record) { return record->stamp.value_or("") != stamp; });
        if (changed)
            return { std::move(candidate) }; // opened again in round 1
        std::vector<PluginRecord> kept;
        for (const PluginRecord* record : classRecords)
            kept.push_back(*record);
        return kept;
    }
    if (const std::optional<PluginRecord> stored = record(candidate.id))
        return { mergedRecord(*stored, candidate) };
    added = true;
    return { std::move(candidate) };
}

// The new list follows the order of the candidates and holds nothing else, so a stored record
// whose bundle was not discovered drops out. Returns how many candidates had no stored record; a
// split bundle that has changed is not among them.
int PluginRegistry::mergeDiscovered(std::vector<PluginRecord> candidates)
{
    // The class records of each bundle already split, by bundle path.
    std::map<std::string, std::vector<const PluginRecord*>> classRecords;
    // The pointers lead into records_ and stay valid because nothing alters it before setRecords;
    // mergedCandidate copies what it keeps.
    for (const PluginRecord& record : records_) {
        if (record.path && record.classID)
            classRecords[*record.path].push_back(&record);
    }
    std::vector<PluginRecord> merged;
    std::unordered_set<std::string> seen;
    int added = 0;
    for (PluginRecord& candidate : candidates) {
        // The first candidate with an identifier wins, so no identifier can appear twice through
        // repeated candidates.
        if (!seen.insert(candidate.id).second)
            continue;
        const auto group = candidate.path ? classRecords.find(*candidate.path) : classRecords.end();
        const std::vector<const PluginRecord*> split
            = group == classRecords.end() ? std::vector<const PluginRecord*> {} : group->second;
        bool isNew = false;
        std::vector<PluginRecord> records = mergedCandidate(std::move(candidate), split, isNew);
        merged.insert(merged.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
        added += isNew ? 1 : 0;
    }
    setRecords(std::move(merged));
    save();
    return added;
}

// Unlike mergeDiscovered, which drops what has no candidate, this carries the records of other
// bundles over unchanged and in their order.
void PluginRegistry::mergeBundle(PluginRecord candidate)
{
    const auto ofBundle = [&candidate](const PluginRecord& record) {
        return record.id == candidate.id || (record.path && record.path == candidate.path);
    };
    std::vector<const PluginRecord*> classRecords;
    for (const PluginRecord& record : records_) {
        if (ofBundle(record) && record.classID)
            classRecords.push_back(&record);
    }
    bool added = false;
    std::vector<PluginRecord> bundle = mergedCandidate(std::move(candidate), classRecords, added);
    // In the place of the bundle's first record, or last for a new bundle.
    std::vector<PluginRecord> merged;
    bool placed = false;
    for (const PluginRecord& record : records_) {
        if (!ofBundle(record)) {
            merged.push_back(record);
        } else if (!placed) {
            merged.insert(merged.end(), bundle.begin(), bundle.end());
            placed = true;
        }
    }
    if (!placed)
        merged.insert(merged.end(), bundle.begin(), bundle.end());
    setRecords(std::move(merged));
    save();
}

// Brings round 1's answer into the records in one of three ways: no class list marks the bundle
// broken, one class updates the bundle's record in place, and any other number replaces it by
// class records. An identifier that has left the list meanwhile is ignored.
void PluginRegistry::applyBundleScan(const std::string& id, const PluginProbe::BundleScan& scan)
{
    const auto found = recordIndex_.find(id);
    if (found == recordIndex_.end())
        return;
    const size_t position = found->second;
    // A reference into records_, valid until setRecords at the end replaces the list. Changes in
    // place keep identifier and position, so the index stays right.
    PluginRecord& bundle = records_[position];
    // Each class of a split bundle gets this same stamp, which mergedCandidate later compares with
    // the files.
    const std::optional<std::string> stamp = bundle.path ? std::optional(stampOf(*bundle.path)) : std::nullopt;

    if (!scan.classes) {
        bundle.stamp = stamp;
        bundle.status = PluginRecord::Status::broken;
        bundle.reason = validUTF8(scan.reason.value_or("Could not be loaded"));
        // Together with the stamp this lets later scans keep the verdict, until the files or the
        // checking host change.
        bundle.checkedWith = checkingHost();
        bundle.isEnabled = false;
        bundle.offBecauseBroken = true;
        emit recordsChanged();
        saveSoon();
        return;
    }
    const std::vector<PluginProbe::ProbedClass>& classes = *scan.classes;
    // A single class keeps the bundle's identifier and gets no classID, so later merges treat it
    // as an unsplit bundle and its check arrives under the key "-".
    if (classes.size() == 1) {
        const PluginProbe::ProbedClass& only = classes.front();
        bundle.stamp = stamp;
        bundle.status = PluginRecord::Status::ok;
        bundle.reason.reset();
        bundle.kind = only.kind;
        // A vendor from moduleinfo.json or an earlier scan takes precedence over the class's own.
        if (!only.vendor.empty() && bundle.vendor == "VST3")
            bundle.vendor = validUTF8(only.vendor);
        // This only switches off; with another kind the switch stays as it was.
        if (only.kind == PluginRecord::Kind::other)
            bundle.isEnabled = false;
        emit recordsChanged();
        saveSoon();
        return;
    }
    // A bundle "vst3:/a/B.vst3" with classes X and Y becomes "vst3:/a/B.vst3#X" and
    // "vst3:/a/B.vst3#Y". An empty class list leaves no record in its place.
    std::vector<PluginRecord> split;
    for (const PluginProbe::ProbedClass& probed : classes) {
        PluginRecord record;
        record.id = bundle.id + "#" + probed.classID;
        // A class whose name cannot be read goes by its bundle's.
        record.name = probed.name.empty() ? bundle.name : validUTF8(probed.name);
        record.vendor = probed.vendor.empty() ? bundle.vendor : validUTF8(probed.vendor);
        record.format = PluginRecord::Format::vst3;
        record.kind = probed.kind;
        record.status = PluginRecord::Status::ok;
        // Set from the kind alone, so switches of earlier class records are not carried over when
        // a bundle is split again.
        record.isEnabled = probed.kind != PluginRecord::Kind::other;
        record.path = bundle.path;
        record.classID = probed.classID;
        record.stamp = stamp;
        split.push_back(std::move(record));
    }
    // Built as a copy because `bundle` still refers into records_. Erasing and inserting at one
    // position keeps the classes where the bundle stood.
    std::vector<PluginRecord> records = records_;
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(position));
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(position), split.begin(), split.end());
    setRecords(std::move(records));
    saveSoon();
}

// Has to follow applyBundleScan, since the class records it looks for exist only after the split.
// For bundle "vst3:/a/B.vst3" the key "-" means that record itself and the key X means
// "vst3:/a/B.vst3#X". A key without a record is passed over.
void PluginRegistry::applyBundleChecks(const std::string& id, const std::map<std::string, PluginCheckOutcome>& checks)
{
    for (const auto& [key, outcome] : checks) {
        const std::string checked = key == "-" ? id : id + "#" + key;
        if (record(checked))
            applyClassCheck(outcome, checked);
    }
}

// Check results of both rounds come through here, so they are applied and saved in the same way.
void PluginRegistry::applyClassCheck(const PluginCheckOutcome& outcome, const std::string& id)
{
    applyCheckResult(id, outcome.reason);
    saveSoon();
}

// Without a path the whole registry is searched. The identifiers keep the order of records_, which
// is also the order in which the checks start.
std::vector<std::string> PluginRegistry::selectRoundTwo(const std::optional<std::string>& path) const
{
    std::vector<std::string> ids;
    for (const PluginRecord& record : records_) {
        if (isRoundTwoCandidate(record) && (!path || record.path == path))
            ids.push_back(record.id);
    }
    return ids;
}

// The lambdas refer to `ids` and `setup`, which live in this coroutine's frame; awaiting the
// children here keeps both alive until the last result is recorded.
QCoro::Task<> PluginRegistry::runRoundOne(std::vector<std::string> ids, ScanSetup setup)
{
    using Scan = PluginProbe::BundleScan;
    QCoro::Task<> children = runBounded<Scan>(
        ids.size(),
        [&](size_t index) -> std::optional<Child<Scan>> {
            // Looked up when the child starts, not when the round was planned, because results
            // recorded in between may have replaced the records.
            const std::optional<PluginRecord> bundle = record(ids[index]);
            if (!bundle || !bundle->path)
                return std::nullopt;
            // The work runs on a helper-wait thread while the main thread may change the records,
            // so it takes copies of all it needs.
            return Child<Scan> { ids[index], [path = *bundle->path, timeout = setup.bundleTimeout, run = setup.runHelper] {
                return PluginProbe::scanBundle(path, timeout, run);
            } };
        },
        [&](ChildResult<Scan> child) {
            const Clock::time_point start = Clock::now();
            // The name has to be read before the result is applied: a split removes the record
            // with this identifier.
            const std::optional<PluginRecord> bundle = record(child.id);
            const std::string name = bundle ? bundle->name : child.id;
            applyBundleScan(child.id, child.result);
            applyBundleChecks(child.id, child.result.checks);
            lastScanReport_.mainThreadSeconds += secondsSince(start);

            // The report holds one outcome per helper. It starts as the bundle's own failure or
            // "ok", and the last failed check in key order overrides it: failures under A and B
            // leave B's reason.
            std::string outcome = child.result.reason.value_or("ok");
            for (const auto& [key, check] : child.result.checks) {
                if (check.reason)
                    outcome = *check.reason;
            }
            lastScanReport_.helpers.push_back({ name, 1, child.seconds, outcome });
            setRemaining(std::max(remaining_ - 1, 0));
        });
    co_await std::move(children);
}

// Works like round 1, but each child checks one record and a result never splits anything, so
// records keep their identifiers throughout the round.
QCoro::Task<> PluginRegistry::runRoundTwo(std::vector<std::string> ids, ScanSetup setup)
{
    QCoro::Task<> children = runBounded<PluginCheckOutcome>(
        ids.size(),
        [&](size_t index) -> std::optional<Child<PluginCheckOutcome>> {
            // The child gets its own copy of the record as it stands at its start, so later
            // changes on the main thread do not reach it.
            std::optional<PluginRecord> checked = record(ids[index]);
            if (!checked)
                return std::nullopt;
            return Child<PluginCheckOutcome> { ids[index],
                [checked = std::move(*checked), timeout = setup.classTimeout, run = setup.runHelper] {
                    return PluginProbe::checkClass(checked, timeout, run);
                } };
        },
        [&](ChildResult<PluginCheckOutcome> child) {
            const std::optional<PluginRecord> checked = record(child.id);
            const std::string name = checked ? checked->name + " (" + checked->formatLabel().toStdString() + ")"
                                             : child.id + " ()";
            const Clock::time_point start = Clock::now();
            applyClassCheck(child.result, child.id);
            lastScanReport_.mainThreadSeconds += secondsSince(start);
            lastScanReport_.helpers.push_back({ name, 2, child.seconds, child.result.reason.value_or("ok") });
            setRemaining(std::max(remaining_ - 1, 0));
        });
    co_await std::move(children);
}
