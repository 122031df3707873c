/*
 * Keeps the list of plug-in records in memory, looks records up by identifier and writes the list
 * back to the preference store. The vector holds the data and an index maps each identifier to a
 * position in it, so a change of order or number must go through setRecords, which rebuilds the
 * index; edits in place keep it valid as long as the identifier stays. Saving first sets aside a
 * stored value that could not be read. A check result changes only memory and the signal, so its
 * caller still has to save.
 */
#include "catalogue/PluginRegistry.h"

#include "catalogue/CheckingHost.h"
#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace {

// The stored text kept as "<preference file>.pluginRegistry.bad-<UTC time>"; a
// free name is found so that an earlier copy is never replaced. Empty when it
// could not be written.
QString writeBackup(const QString& preferenceFile, const nlohmann::json& value, const QDateTime& now)
{
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = preferenceFile + QStringLiteral(".pluginRegistry.bad-") + stamp;
    QString path = base;
    // The time has whole seconds, so two copies can want one name: the first has no number, the
    // next ends in -2, then -3.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QLatin1Char('-') + QString::number(n);
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw and
    // lose the copy.
    const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // QSaveFile puts the file under its final name only in commit, so a failed write leaves no
    // partial copy there.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())
        && file.commit())
        return path;
    return {};
}

} // namespace

PluginRegistry::PluginRegistry(PreferenceStore* store, QObject* parent)
    : QObject(parent)
    , store_(store ? *store : PreferenceStore::shared())
{
    // An absent value just means an empty list; only one that is present but fails to decode is
    // held back for keepUnreadableStoredValue.
    if (std::optional<nlohmann::json> stored = store_.value(preferenceKey)) {
        if (std::optional<std::vector<PluginRecord>> decoded = decodeRecords(*stored))
            records_ = std::move(*decoded);
        else
            unreadableStoredValue_ = std::move(*stored);
    }
    rebuildIndex();
}

PluginRegistry& PluginRegistry::shared()
{
    static PluginRegistry* registry = new PluginRegistry(&PreferenceStore::shared());
    return *registry;
}

void PluginRegistry::setRecords(std::vector<PluginRecord> records)
{
    if (!setIfChanged(records_, std::move(records)))
        return;
    // Rebuilt before the signal, because a slot may look records up at once.
    rebuildIndex();
    emit recordsChanged();
}

void PluginRegistry::setScanning(bool scanning)
{
    if (setIfChanged(isScanning_, scanning))
        emit isScanningChanged(isScanning_);
}

void PluginRegistry::setRemaining(int remaining)
{
    if (setIfChanged(remaining_, remaining))
        emit remainingChanged(remaining_);
}

void PluginRegistry::setTotal(int total)
{
    if (setIfChanged(total_, total))
        emit totalChanged(total_);
}

void PluginRegistry::rebuildIndex()
{
    recordIndex_.clear();
    recordIndex_.reserve(records_.size());
    // try_emplace keeps the first position of a repeated identifier: a, b, a gives a at 0 and b at
    // 1.
    for (size_t position = 0; position < records_.size(); ++position)
        recordIndex_.try_emplace(records_[position].id, position);
}

// The pointer leads into the vector, so it must not be used after setRecords has replaced the
// list.
PluginRecord* PluginRegistry::firstRecord(std::string_view id)
{
    const auto found = recordIndex_.find(std::string(id));
    return found == recordIndex_.end() ? nullptr : &records_[found->second];
}

std::optional<PluginRecord> PluginRegistry::record(std::string_view id) const
{
    const auto found = recordIndex_.find(std::string(id));
    if (found == recordIndex_.end())
        return std::nullopt;
    return records_[found->second];
}

// True means that the stored value may now be replaced. On false the unreadable value stays held,
// so the next save tries to keep it again.
bool PluginRegistry::keepUnreadableStoredValue()
{
    if (!unreadableStoredValue_)
        return true;
    // An in-memory store has nothing that outlives the process.
    if (!store_.filePath().isEmpty()) {
        const QString backup = writeBackup(store_.filePath(), *unreadableStoredValue_, clock_());
        if (backup.isEmpty()) {
            std::fprintf(stderr, "Tidewhelk: the stored plug-in list could not be read nor kept aside; it is left as it is\n");
            return false;
        }
        std::fprintf(stderr, "Tidewhelk: the stored plug-in list could not be read; kept it as %s\n",
            backup.toLocal8Bit().constData());
    }
    unreadableStoredValue_.reset();
    return true;
}

// The steps joined by && stop at the first failure, so the store's value is not replaced until the
// unreadable one has been dealt with.
bool PluginRegistry::save()
{
    // Set before the attempt, so a failed save also starts the interval that saveSoon waits out.
    lastSave_ = clock_();
    nlohmann::json stored = encodeRecords(records_);
    bool written = false;
    try {
        // The preference file is written as UTF-8: a text that is not would fail
        // there, after the store had taken the value.
        (void)stored.dump();
        // Waited for: what stays unsaved (and is saved again at quit) depends
        // on whether the file took it.
        written = keepUnreadableStoredValue() && store_.setValue(preferenceKey, std::move(stored)) && store_.flush();
    } catch (const nlohmann::json::exception&) {
        written = false;
    }
    hasUnsavedChanges_ = !written;
    return written;
}

void PluginRegistry::saveSoon()
{
    if (!isScanning_) {
        save();
        return;
    }
    // Set before the interval test, so that a change whose write is put off is still known to be
    // unsaved.
    hasUnsavedChanges_ = true;
    const QDateTime now = clock_();
    // With a last save at 10:00:00, a result at 10:00:03 is 3000 ms later, under 5000, and waits;
    // one at 10:00:05 is written.
    if (lastSave_.isValid() && lastSave_.msecsTo(now) < static_cast<qint64>(scanSaveIntervalSeconds * 1000))
        return;
    save();
}

void PluginRegistry::setEnabled(bool value, const std::string& id)
{
    PluginRecord* record = firstRecord(id);
    if (!record || record->isEnabled == value)
        return;
    record->isEnabled = value;
    record->offBecauseBroken = false;
    emit recordsChanged();
    save();
}

int PluginRegistry::needsCheckCount() const
{
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [](const PluginRecord& record) {
        return record.needsCheck();
    }));
}

int PluginRegistry::brokenCount() const
{
    return static_cast<int>(std::count_if(records_.begin(), records_.end(), [](const PluginRecord& record) {
        return record.status == PluginRecord::Status::broken;
    }));
}

void PluginRegistry::applyCheckResult(const std::string& id, const std::optional<std::string>& reason)
{
    PluginRecord* record = firstRecord(id);
    if (!record)
        return;
    // The copy lets a repeated check with the same outcome, host and version pass without a
    // signal.
    const PluginRecord before = *record;
    record->checkedWith = checkingHost();
    record->checkVersion = currentCheckVersion;
    if (reason) {
        record->status = PluginRecord::Status::broken;
        record->reason = validUTF8(*reason);
        record->isEnabled = false;
        record->offBecauseBroken = true;
    } else {
        // Read before the status is overwritten below. Without a stored flag, a broken status
        // counts as switched off by failure; a stored false, the user's choice, keeps the record
        // off.
        const bool offByFailure = record->offBecauseBroken.value_or(record->status == PluginRecord::Status::broken);
        if (!record->isEnabled && offByFailure) {
            record->isEnabled = record->kind != PluginRecord::Kind::other;
            record->offBecauseBroken = false;
        }
        record->status = PluginRecord::Status::ok;
        record->reason.reset();
    }
    if (*record != before)
        emit recordsChanged();
}
