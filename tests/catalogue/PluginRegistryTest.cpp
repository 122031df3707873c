/*
 * Checks the registry that holds the plug-in records and keeps them in a preference store, and the
 * host text that is noted with each check. Changes enter through setRecords, setEnabled and
 * applyCheckResult. Depending on the call they are saved at once or wait for save or saveSoon, and
 * hasUnsavedChanges tells whether any are still waiting. Signal spies count writes and
 * announcements, and a second registry on the same data shows what was really stored. The last
 * tests run the CMake stamp script on a small source tree to see which changes alter the stamp.
 */
#include "catalogue/CheckingHost.h"
#include "catalogue/PluginRegistry.h"
#include "core/PreferenceStore.h"

#include "catalogue/VST3TreeSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <regex>

namespace {

// The stamp cmake/SourceStamp.cmake gives the sources under `root`, as the build
// runs it.
std::string sourceStampOf(const QString& root)
{
    QTemporaryDir output;
    const QString header = output.filePath("SourceStamp.h");
    QProcess cmake;
    // CMake needs the definitions before -P, because a script sees only the variables that were
    // defined ahead of it on the command line.
    cmake.start(QStringLiteral(TIDEWHELK_CMAKE_COMMAND),
        { "-DSOURCE_ROOT=" + root, "-DFOLDERS=src;cmake", "-DFILES=CMakeLists.txt", "-DOUTPUT=" + header, "-P",
            QStringLiteral(TIDEWHELK_SOURCE_DIR "/cmake/SourceStamp.cmake") });
    // Reports a failure without ending the test, since gtest's fatal assertions cannot be used in
    // a function that returns a value. The caller goes on with an empty stamp.
    if (!cmake.waitForFinished(60'000) || cmake.exitCode() != 0) {
        ADD_FAILURE() << cmake.readAllStandardError().toStdString();
        return {};
    }
    QFile file(header);
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    // The stamp is the text between the first two double quotes of the header: start is the
    // position just after the first quote, and the length runs up to the next one.
    const qsizetype start = text.indexOf('"') + 1;
    return text.mid(start, text.indexOf('"', start) - start).toStdString();
}

using Kind = PluginRecord::Kind;
using Status = PluginRecord::Status;

// The id doubles as the name and as the file name in the path, so "a" gives /usr/lib/vst3/a.vst3.
// There is no check data, which means that a record with the default status ok still needs a
// check.
PluginRecord vst3Record(std::string id, Status status = Status::ok, bool isEnabled = true, Kind kind = Kind::effect)
{
    PluginRecord record;
    record.id = std::move(id);
    record.name = record.id;
    record.vendor = "Maker";
    record.kind = kind;
    record.status = status;
    record.isEnabled = isEnabled;
    record.path = "/usr/lib/vst3/" + record.id + ".vst3";
    return record;
}

// A preference store whose file can never be written: its folder is a file.
struct UnwritableStore {
    UnwritableStore() { vst3tree::writeFile(folder.filePath("blocker"), "not a folder"); }
    // Must be declared before the store, whose path is built from it. Members are destroyed in
    // reverse order, so the store is also gone before the folder is deleted.
    QTemporaryDir folder;
    PreferenceStore store { folder.filePath("blocker/Tidewhelk.json") };
};

// Nothing stored is an ordinary start, not an error: there are no records and no unsaved changes,
// and the time of the last save is invalid until a save is tried.
TEST(PluginRegistry, StartsEmptyWithoutAStoredList)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    EXPECT_TRUE(registry.records().empty());
    EXPECT_EQ(registry.needsCheckCount(), 0);
    EXPECT_EQ(registry.brokenCount(), 0);
    EXPECT_FALSE(registry.isScanning());
    EXPECT_EQ(registry.remaining(), 0);
    EXPECT_EQ(registry.total(), 0);
    EXPECT_FALSE(registry.lastSave().isValid());
    EXPECT_FALSE(registry.hasUnsavedChanges());
    EXPECT_EQ(registry.lastScanReport(), ScanReport {});
}

// Uses an order that is not alphabetical, so that sorting on the way to the file or back would
// show.
TEST(PluginRegistry, SavedRecordsLoadInOrderFromThePreferenceFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Tidewhelk.json");
    PluginRecord checked = vst3Record("b", Status::broken, false);
    checked.reason = "crashed";
    checked.checkedWith = "0.1.0(7) hardened=0";
    checked.checkVersion = 1;
    checked.offBecauseBroken = true;
    const std::vector<PluginRecord> records { vst3Record("c"), checked, vst3Record("a", Status::unchecked) };
    {
        // The block ends the first store and registry, so the records below can only come from the
        // file.
        PreferenceStore store(path);
        PluginRegistry registry(&store);
        registry.setRecords(records);
        EXPECT_TRUE(registry.save());
        EXPECT_TRUE(registry.lastSave().isValid());
        EXPECT_FALSE(registry.hasUnsavedChanges());
    }
    PreferenceStore reopened(path);
    PluginRegistry registry(&reopened);
    EXPECT_EQ(registry.records(), records);
    EXPECT_EQ(registry.record("b"), checked);
    EXPECT_EQ(registry.record("missing"), std::nullopt);
    // The records "c", which is ok but was never checked, and "a", which is unchecked, need a
    // check. The broken "b" is counted only as broken.
    EXPECT_EQ(registry.needsCheckCount(), 2);
    EXPECT_EQ(registry.brokenCount(), 1);
}

// A failed save must not lose track of the changes, or nothing would lead to another attempt.
TEST(PluginRegistry, AFailedSaveLeavesTheChangesMarkedUnsaved)
{
    UnwritableStore unwritable;
    PluginRegistry registry(&unwritable.store);
    registry.setRecords({ vst3Record("a") });
    EXPECT_FALSE(registry.save());
    EXPECT_TRUE(registry.hasUnsavedChanges());
    // The time is set by the attempt, even though it failed; only hasUnsavedChanges tells whether
    // the data got through.
    EXPECT_TRUE(registry.lastSave().isValid());

    // Once the folder can be written, the next save clears the flag.
    ASSERT_TRUE(QFile::remove(unwritable.folder.filePath("blocker")));
    EXPECT_TRUE(registry.save());
    EXPECT_FALSE(registry.hasUnsavedChanges());
    EXPECT_EQ(PluginRegistry(&unwritable.store).records().size(), 1u);
}

// An unreadable list may still hold the user's choices, such as the isEnabled false of its first
// record. The registry starts empty, but it leaves the stored value alone until a save would
// replace it, and first copies it to a file beside the preferences.
TEST(PluginRegistry, AStoredListThatDoesNotReadIsKeptAsideBeforeItIsReplaced)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Tidewhelk.json");
    // One record lacks isEnabled: the whole list is unreadable.
    const nlohmann::json unreadable = nlohmann::json::parse(
        R"([{"id": "vst3:/a.vst3", "name": "A", "vendor": "V", "format": "vst3", "kind": "effect", "status": "ok", "isEnabled": false},
            {"id": "vst3:/b.vst3", "name": "B", "vendor": "V", "format": "vst3", "kind": "effect", "status": "ok"}])");
    {
        PreferenceStore store(path);
        store.setValue(PluginRegistry::preferenceKey, unreadable);
    }
    PreferenceStore store(path);
    PluginRegistry registry(&store);
    EXPECT_TRUE(registry.records().empty());
    // Lists the folder anew on each call, so the same lambda shows the state before and after a
    // save.
    const auto backups = [&folder] { return QDir(folder.path()).entryList({ "Tidewhelk.json.pluginRegistry.bad-*" }); };
    EXPECT_TRUE(backups().isEmpty()) << "nothing is written before a save";
    EXPECT_EQ(store.value(PluginRegistry::preferenceKey), unreadable);

    registry.setRecords({ vst3Record("new") });
    ASSERT_TRUE(registry.save());
    ASSERT_EQ(backups().size(), 1);
    // The copy holds the value as it was stored, including the record that could not be read.
    EXPECT_EQ(nlohmann::json::parse(vst3tree::readFile(folder.filePath(backups().first())).toStdString()), unreadable);
    EXPECT_EQ(PluginRegistry(&store).records().size(), 1u);

    // Only the value that did not read is kept, once.
    registry.setRecords({ vst3Record("newer") });
    ASSERT_TRUE(registry.save());
    EXPECT_EQ(backups().size(), 1);
}

// If the copy cannot be written, the save is refused and the old value stays in the store. The
// changes remain in the registry, marked as unsaved.
TEST(PluginRegistry, AStoredListThatCannotBeKeptAsideIsNotReplaced)
{
    UnwritableStore unwritable;
    // The store keeps the value in memory although its file cannot be written, so the registry
    // finds an unreadable list here.
    unwritable.store.setValue(PluginRegistry::preferenceKey, "not a list");
    PluginRegistry registry(&unwritable.store);
    registry.setRecords({ vst3Record("a") });
    EXPECT_FALSE(registry.save());
    EXPECT_TRUE(registry.hasUnsavedChanges());
    EXPECT_EQ(unwritable.store.value(PluginRegistry::preferenceKey), nlohmann::json("not a list"));
}

// Identifiers are not forced to be unique. With duplicates, both the switch and a check result
// reach the first record only, and the second stays exactly as it was.
TEST(PluginRegistry, TheIndexPointsToTheFirstOfTwoRecordsWithOneIdentifier)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    registry.setRecords({ vst3Record("x", Status::ok, true), vst3Record("x", Status::ok, false) });
    registry.setEnabled(false, "x");
    registry.applyCheckResult("x", "crashed");
    EXPECT_FALSE(registry.records()[0].isEnabled);
    EXPECT_EQ(registry.records()[0].reason, "crashed");
    EXPECT_EQ(registry.records()[1], vst3Record("x", Status::ok, false));
}

TEST(PluginRegistry, TheSwitchWritesOnlyRealChangesAndMarksThemAsTheUsers)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    PluginRecord offByFailure = vst3Record("off", Status::broken, false);
    offByFailure.offBecauseBroken = true;
    registry.setRecords({ vst3Record("on"), offByFailure });
    // The spies are attached after setRecords, so that they count only what the switch causes.
    QSignalSpy writes(&store, &PreferenceStore::valueChanged);
    QSignalSpy changes(&registry, &PluginRegistry::recordsChanged);

    // Already on, so there is nothing to write or announce. The unknown identifier on the next
    // line is ignored in the same way.
    registry.setEnabled(true, "on");
    registry.setEnabled(true, "unknown id");
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(registry.lastSave().isValid());

    // Unlike applyCheckResult, the switch saves by itself: one call gives one write and one
    // announcement.
    registry.setEnabled(true, "off");
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(registry.record("off")->isEnabled);
    // The flag becomes false and is not cleared. False marks the state as the user's own choice,
    // and a later passing check then leaves the switch alone.
    EXPECT_EQ(registry.record("off")->offBecauseBroken, false);
    EXPECT_TRUE(decodeRecords(*store.value(PluginRegistry::preferenceKey))->at(1).isEnabled);
}

// A failure makes the record broken, switches it off and notes that the failure did so. A pass
// makes it ok, removes the reason and switches it back on only if the user had no part in
// switching it off.
TEST(PluginRegistry, CheckResultsMoveRecordsBetweenOkAndBroken)
{
    struct Case {
        const char* name;
        PluginRecord before;
        std::optional<std::string> reason;
        Status status;
        bool isEnabled;
        // Has three states: true when a failure switched the record off, false when that no longer
        // applies, and empty when it was not recorded.
        std::optional<bool> offBecauseBroken;
    };
    const auto record = [](Status status, bool isEnabled, std::optional<bool> offBecauseBroken,
                            Kind kind = Kind::effect) {
        PluginRecord made = vst3Record("r", status, isEnabled, kind);
        made.offBecauseBroken = offBecauseBroken;
        // A broken record starts with a reason, so the passing cases can show that it is removed.
        if (status == Status::broken)
            made.reason = "crashed";
        return made;
    };
    // An old broken record without the flag counts as switched off by the failure, so a pass
    // enables it. The kind other stays off even with the flag set to true. A record that was
    // enabled all along keeps its empty flag.
    const std::vector<Case> cases {
        { "failure switches off", record(Status::ok, true, {}), "timed out", Status::broken, false, true },
        { "pass switches back on what a failure switched off", record(Status::broken, false, true), {}, Status::ok,
            true, false },
        { "pass on an old broken record without the flag", record(Status::broken, false, {}), {}, Status::ok, true,
            false },
        { "pass keeps a user's switch", record(Status::broken, false, false), {}, Status::ok, false, false },
        { "pass keeps a kind other off", record(Status::broken, false, true, Kind::other), {}, Status::ok, false,
            false },
        { "pass on an enabled record", record(Status::unchecked, true, {}), {}, Status::ok, true, std::nullopt },
    };
    for (const Case& test : cases) {
        PreferenceStore store;
        PluginRegistry registry(&store);
        registry.setRecords({ test.before });
        registry.applyCheckResult("r", test.reason);
        const PluginRecord after = *registry.record("r");
        EXPECT_EQ(after.status, test.status) << test.name;
        EXPECT_EQ(after.isEnabled, test.isEnabled) << test.name;
        EXPECT_EQ(after.offBecauseBroken, test.offBecauseBroken) << test.name;
        EXPECT_EQ(after.reason, test.reason) << test.name;
        // The host and the check version are noted for a failure as well as for a pass, and
        // needsCheck relies on them later.
        EXPECT_EQ(after.checkedWith, checkingHost()) << test.name;
        EXPECT_EQ(after.checkVersion, PluginRegistry::currentCheckVersion) << test.name;
        // A check result changes only the records in memory, so a caller can apply several and
        // save them together.
        EXPECT_FALSE(store.contains(PluginRegistry::preferenceKey)) << test.name << ": the caller saves";
    }
}

// Outside a scan saveSoon writes at once. During a scan it writes only if at least five seconds
// have passed since the last write; otherwise it leaves the changes marked as unsaved for a later
// call.
TEST(PluginRegistry, SaveSoonWritesAtMostOnceInFiveSecondsWhileScanning)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // Replaces the clock by a variable, so the test can move time forward without waiting.
    registry.setClock([&now] { return now; });
    QSignalSpy writes(&store, &PreferenceStore::valueChanged);
    const auto change = [&registry](const char* id) {
        std::vector<PluginRecord> records = registry.records();
        records.push_back(vst3Record(id));
        registry.setRecords(std::move(records));
    };

    change("a");
    registry.saveSoon(); // no scan: at once
    EXPECT_EQ(writes.count(), 1);

    registry.setScanning(true);
    // Six seconds after the first write, which is past the limit, so this change is written
    // straight away.
    now = now.addSecs(6);
    change("b");
    registry.saveSoon();
    EXPECT_EQ(writes.count(), 2);
    EXPECT_FALSE(registry.hasUnsavedChanges());

    // Only one second after the second write, so the change is held back.
    now = now.addSecs(1);
    change("c");
    registry.saveSoon();
    EXPECT_EQ(writes.count(), 2);
    EXPECT_TRUE(registry.hasUnsavedChanges());

    // One second and four more make exactly five, which is enough: the limit itself counts as
    // passed. No new change is needed, since the one held back is still waiting.
    now = now.addMSecs(4'000);
    registry.saveSoon();
    EXPECT_EQ(writes.count(), 3);
    EXPECT_FALSE(registry.hasUnsavedChanges());
}

// Each setter compares with the current value first, so repeating a value during a scan causes no
// further signals.
TEST(PluginRegistry, ScanProgressIsAnnouncedOnlyWhenItChanges)
{
    PreferenceStore store;
    PluginRegistry registry(&store);
    QSignalSpy scanning(&registry, &PluginRegistry::isScanningChanged);
    QSignalSpy remaining(&registry, &PluginRegistry::remainingChanged);
    QSignalSpy total(&registry, &PluginRegistry::totalChanged);
    QSignalSpy records(&registry, &PluginRegistry::recordsChanged);
    registry.setScanning(true);
    registry.setScanning(true);
    registry.setTotal(17);
    registry.setTotal(17);
    registry.setRemaining(3);
    registry.setRemaining(2);
    // The list was empty already, so replacing it by another empty one is no change.
    registry.setRecords({});
    EXPECT_EQ(scanning.count(), 1);
    EXPECT_EQ(total.count(), 1);
    EXPECT_EQ(remaining.count(), 2);
    EXPECT_EQ(records.count(), 0);
    // The signal carries the new value, so a receiver need not ask the registry for it.
    EXPECT_EQ(remaining.last().first().toInt(), 2);
}

TEST(CheckingHost, NamesTheVersionAndBuildAndIsNeverHardened)
{
    const std::string& host = checkingHost();
    // The build is the sources' stamp (no packager's number is given here).
    EXPECT_TRUE(std::regex_match(host, std::regex(TIDEWHELK_TEST_VERSION R"(\([0-9a-f]{12}\) hardened=0)"))) << host;
    // The same object is returned on each call, so the text is not built again for every record
    // that is checked.
    EXPECT_EQ(&checkingHost(), &host);
}

// The build's stamp: the same for the same sources, another for any change.
TEST(CheckingHost, TheSourceStampFollowsTheSources)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    // Ends the test if the helper reports a fatal failure; otherwise the stamps below would be
    // compared for an incomplete tree.
    ASSERT_NO_FATAL_FAILURE(vst3tree::writeFile(tree.filePath("CMakeLists.txt"), "project(X)\n"));
    ASSERT_NO_FATAL_FAILURE(vst3tree::writeFile(tree.filePath("src/a/One.cpp"), "int one;\n"));
    ASSERT_NO_FATAL_FAILURE(vst3tree::writeFile(tree.filePath("src/Two.h"), "int two;\n"));
    ASSERT_NO_FATAL_FAILURE(vst3tree::writeFile(tree.filePath("notes.txt"), "not a source\n"));
    const std::string first = sourceStampOf(tree.path());
    // Also catches a failed run, whose empty stamp would otherwise equal the next empty one and
    // let the comparison pass.
    EXPECT_EQ(first.size(), 12u);
    EXPECT_EQ(sourceStampOf(tree.path()), first);

    // The notes lie outside the src and cmake folders and are not CMakeLists.txt, so changing them
    // must leave the stamp alone.
    ASSERT_NO_FATAL_FAILURE(vst3tree::writeFile(tree.filePath("notes.txt"), "still not a source\n"));
    EXPECT_EQ(sourceStampOf(tree.path()), first);
    ASSERT_NO_FATAL_FAILURE(vst3tree::writeFile(tree.filePath("src/a/One.cpp"), "int one = 1;\n"));
    const std::string edited = sourceStampOf(tree.path());
    EXPECT_NE(edited, first);
    // Compared with the stamp after the edit, not with the first one, so only the new name can
    // make the difference. The stamp therefore has to cover the file names as well as their
    // contents.
    QFile::rename(tree.filePath("src/Two.h"), tree.filePath("src/Three.h"));
    EXPECT_NE(sourceStampOf(tree.path()), edited) << "a renamed file is another source";
}

} // namespace
