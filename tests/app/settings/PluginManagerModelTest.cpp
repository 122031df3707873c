// The Plugin Manager's table over a real registry on a store of its own: sort
// orders, the switch, how registry changes reach the rows, and the texts and
// scans of the controls under the table.

#include "app/settings/PluginManagerModel.h"
#include "core/PreferenceStore.h"

#include "support/RecordingAlertPresenter.h"
#include "support/WaitForTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using Column = PluginManagerModel::Column;
using Format = PluginRecord::Format;
using Kind = PluginRecord::Kind;
using Status = PluginRecord::Status;

// The defaults describe an enabled VST3 effect that has been checked and works, so a test names
// only the fields it cares about.
PluginRecord makeRecord(const std::string& id, const std::string& name, const std::string& vendor = "Maker",
    Format format = Format::vst3, Kind kind = Kind::effect, Status status = Status::ok, bool isEnabled = true,
    std::optional<std::string> reason = std::nullopt)
{
    PluginRecord record;
    record.id = id;
    record.name = name;
    record.vendor = vendor;
    record.format = format;
    record.kind = kind;
    record.status = status;
    record.isEnabled = isEnabled;
    record.reason = std::move(reason);
    // An unchecked record keeps the default check fields; any other status carries the current
    // check version, as a record does that has been through a check.
    if (status != Status::unchecked) {
        record.checkVersion = PluginRegistry::currentCheckVersion;
        record.checkedWith = "host";
    }
    return record;
}

// Four records that order differently by every column.
std::vector<PluginRecord> fourRecords()
{
    return {
        makeRecord("a", "Zam 10", "Vendor 10", Format::vst3, Kind::effect, Status::ok, true),
        makeRecord("b", "zam 2", "vendor 2", Format::brineModule, Kind::unknown, Status::unchecked, false),
        makeRecord("c", "Delay", "Vendor 10", Format::audioUnit, Kind::instrument, Status::broken, false, "Crashes"),
        makeRecord("d", "Echo", "Vendor 10", Format::vst3, Kind::other, Status::broken, true, "Bad bus"),
    };
}

// Reads the names row by row through the model, so they come in display order, which is
// independent of the registry's order.
std::vector<std::string> shownNames(const PluginManagerModel& model)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.record(row).name);
    return names;
}

// Whole records rather than names, so that a comparison also notices a row with stale data.
std::vector<PluginRecord> shownRecords(const PluginManagerModel& model)
{
    std::vector<PluginRecord> records;
    for (int row = 0; row < model.rowCount(); ++row)
        records.push_back(model.record(row));
    return records;
}

// registry is given the address of store, so store has to be declared first and destroyed last.
struct RegistryFixture {
    PreferenceStore store;
    PluginRegistry registry { &store };
};

} // namespace

TEST(PluginManagerModel, EachColumnSortsBothWaysWithTiesInRegistryOrder)
{
    struct Case {
        Column column;
        Qt::SortOrder order;
        std::vector<std::string> names;
    };
    // Ties keep registry order in both directions, so descending is not ascending reversed. By
    // vendor, "Zam 10", "Delay" and "Echo" share "Vendor 10" and stay in that sequence either way;
    // only "zam 2" moves from the front to the end.
    const std::vector<Case> cases {
        // Numbers as numbers, case ignored.
        { Column::name, Qt::AscendingOrder, { "Delay", "Echo", "zam 2", "Zam 10" } },
        { Column::name, Qt::DescendingOrder, { "Zam 10", "zam 2", "Echo", "Delay" } },
        { Column::vendor, Qt::AscendingOrder, { "zam 2", "Zam 10", "Delay", "Echo" } },
        { Column::vendor, Qt::DescendingOrder, { "Zam 10", "Delay", "Echo", "zam 2" } },
        { Column::type, Qt::AscendingOrder, { "Delay", "zam 2", "Zam 10", "Echo" } },
        { Column::type, Qt::DescendingOrder, { "Zam 10", "Echo", "zam 2", "Delay" } },
        { Column::kind, Qt::AscendingOrder, { "zam 2", "Zam 10", "Delay", "Echo" } },
        { Column::kind, Qt::DescendingOrder, { "Echo", "Delay", "Zam 10", "zam 2" } },
        // Plain text: "Broken" < "Not scanned" < "OK".
        { Column::status, Qt::AscendingOrder, { "Delay", "Echo", "zam 2", "Zam 10" } },
        { Column::status, Qt::DescendingOrder, { "Zam 10", "zam 2", "Delay", "Echo" } },
        // No reason sorts first.
        { Column::reason, Qt::AscendingOrder, { "Zam 10", "zam 2", "Echo", "Delay" } },
        { Column::reason, Qt::DescendingOrder, { "Delay", "Echo", "Zam 10", "zam 2" } },
        // Switched on first.
        { Column::enabled, Qt::AscendingOrder, { "Zam 10", "Echo", "zam 2", "Delay" } },
        { Column::enabled, Qt::DescendingOrder, { "zam 2", "Delay", "Zam 10", "Echo" } },
    };
    RegistryFixture fixture;
    fixture.registry.setRecords(fourRecords());
    PluginManagerModel model(fixture.registry);
    EXPECT_EQ(model.sortColumn(), Column::name);
    EXPECT_EQ(shownNames(model), cases.front().names) << "by name, ascending, at first";
    for (const Case& test : cases) {
        // Qt::AscendingOrder is 0 and Qt::DescendingOrder is 1, so the order works as a condition.
        SCOPED_TRACE(PluginManagerModel::title(test.column).toStdString() + (test.order ? " descending" : " ascending"));
        // One model goes through all the cases, so ties must not fall back on the previous
        // arrangement. After reason descending, "Echo" stands above "Zam 10"; sorting by enabled
        // ascending must still put "Zam 10" first, because it comes earlier in the registry.
        model.sort(static_cast<int>(test.column), test.order);
        EXPECT_EQ(shownNames(model), test.names);
    }
}

TEST(PluginManagerModel, AHeaderClickSortsAscendingThenTurnsTheOrder)
{
    RegistryFixture fixture;
    fixture.registry.setRecords(fourRecords());
    PluginManagerModel model(fixture.registry);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The model already sorts by name ascending, so the first click on that column turns the order
    // instead of choosing it.
    model.headerClicked(Column::name);
    EXPECT_EQ(model.sortOrder(), Qt::DescendingOrder);
    model.headerClicked(Column::name);
    EXPECT_EQ(model.sortOrder(), Qt::AscendingOrder);
    // Leaves the order descending, so the next click shows that a new column starts ascending and
    // doesn't inherit the old direction.
    model.headerClicked(Column::name);
    model.headerClicked(Column::kind);
    EXPECT_EQ(model.sortColumn(), Column::kind);
    EXPECT_EQ(model.sortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(resets.count(), 0) << "a sort is a layout change";
}

TEST(PluginManagerModel, CellsShowTheRecordsTextsAndReasonsStayPlainText)
{
    RegistryFixture fixture;
    // Tags, an ampersand, quotes and a line break: each would be lost or altered if the reason
    // were taken for rich text.
    const std::string reason = "<b>Crashes</b> & <a href=\"x\">link</a>\nline two";
    fixture.registry.setRecords({ makeRecord("a", "<i>Name</i>", "Maker", Format::audioUnit, Kind::unknown,
        Status::broken, false, reason) });
    PluginManagerModel model(fixture.registry);
    const auto text = [&model](Column column, int role = Qt::DisplayRole) {
        return model.data(model.index(0, static_cast<int>(column)), role);
    };
    EXPECT_EQ(text(Column::name).toString(), "<i>Name</i>");
    EXPECT_EQ(text(Column::status).toString(), "Broken");
    EXPECT_EQ(text(Column::type).toString(), "AudioUnit");
    EXPECT_EQ(text(Column::kind).toString(), "\u2014");
    EXPECT_EQ(text(Column::reason).toString().toStdString(), reason);
    EXPECT_EQ(text(Column::enabled, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_EQ(text(Column::status, PluginManagerModel::statusRole).toInt(), static_cast<int>(Status::broken));

    // Whatever the tooltip is read as, it says the reason as it stands.
    const QString tip = text(Column::reason, Qt::ToolTipRole).toString();
    QTextDocument document;
    document.setHtml(tip);
    // simplified() folds runs of white space, line breaks included, into single spaces on both
    // sides. The comparison is then about the words and the literal tags, not about how the HTML
    // lays out its lines.
    EXPECT_EQ(document.toPlainText().simplified(), QString::fromStdString(reason).simplified());
    // An invalid QVariant tells Qt that there is no tooltip for this cell.
    EXPECT_FALSE(text(Column::name, Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.headerData(static_cast<int>(Column::enabled), Qt::Horizontal).toString(), "Enabled");
}

TEST(PluginManagerModel, AToggleWritesOneRecordAndMovesItsRowAtOnce)
{
    RegistryFixture fixture;
    fixture.registry.setRecords(fourRecords());
    // Puts the starting list in the store, so that the check after the toggle compares against a
    // list that was saved before it.
    fixture.registry.save();
    PluginManagerModel model(fixture.registry);
    // Sorting by the switch makes a toggle change the sort key, so the row has to move.
    model.sort(static_cast<int>(Column::enabled), Qt::AscendingOrder);
    ASSERT_EQ(shownNames(model), (std::vector<std::string> { "Zam 10", "Echo", "zam 2", "Delay" }));
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // Row 0 is "Zam 10", the registry's first record. Once off, it joins "zam 2" and "Delay" and
    // stands before them by registry order, which leaves "Echo" alone at the top.
    model.toggle(0);

    std::vector<PluginRecord> expected = fourRecords();
    expected[0].isEnabled = false;
    // Switching by hand leaves this flag false: the user turned the plugin off, not a failed
    // check.
    expected[0].offBecauseBroken = false;
    EXPECT_EQ(fixture.registry.records(), expected);
    EXPECT_EQ(fixture.store.value(PluginRegistry::preferenceKey), encodeRecords(expected)) << "saved at once";
    EXPECT_EQ(shownNames(model), (std::vector<std::string> { "Echo", "Zam 10", "zam 2", "Delay" }));
    // One move and one data change, with no reset, so views can keep their selection and scroll
    // position.
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // Through the check-state role too, as Qt's item views set it.
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    // After the move, row 1 is "Zam 10" again, so this switches the registry's first record back
    // on and returns its row to the front.
    EXPECT_TRUE(fixture.registry.records()[0].isEnabled);
    EXPECT_EQ(shownNames(model).front(), "Zam 10");
}

// Registry changes against a model sorted one way or another: the rows always
// match a model made afresh, and a change of a few records never resets.
TEST(PluginManagerModel, RegistryChangesReachTheRowsWithoutAReset)
{
    // Nine unchecked records, "Plug 0" to "Plug 8", with vendors alternating between "Even" and
    // "Odd" so that sorting by vendor has ties.
    std::vector<PluginRecord> base;
    for (int index = 0; index < 9; ++index)
        base.push_back(makeRecord("vst3:/p/" + std::to_string(index) + ".vst3", "Plug " + std::to_string(index),
            index % 2 ? "Odd" : "Even", Format::vst3, Kind::unknown, Status::unchecked));

    std::vector<PluginRecord> split = base;
    // Bundle 4 becomes its three classes, in its place.
    split.erase(split.begin() + 4);
    // The identifiers are new, so the bundle's row goes and three come. "Zeta" and "Alpha" sort
    // far apart by name, so the new rows needn't be neighbours.
    split.insert(split.begin() + 4,
        { makeRecord("vst3:/p/4.vst3#A", "Zeta", "Odd"), makeRecord("vst3:/p/4.vst3#B", "Alpha", "Odd", Format::vst3, Kind::instrument),
            makeRecord("vst3:/p/4.vst3#C", "Plug 4b", "Odd") });
    std::vector<PluginRecord> broken = base;
    // The identifier stays the same while the status, reason, switch and name all change. These
    // are sort keys of several columns, so the row may have to move, yet nothing may be inserted
    // or removed.
    broken[2].status = Status::broken;
    broken[2].reason = "No factory";
    broken[2].isEnabled = false;
    broken[2].name = "A renamed one";
    std::vector<PluginRecord> mixed = split;
    mixed.erase(mixed.begin()); // went
    mixed.push_back(makeRecord("vst3:/p/new.vst3", "Plug 10")); // came
    // With "Plug 0" gone, index 0 is now "Plug 1", which changes in place.
    mixed[0].status = Status::ok;

    struct Case {
        const char* what;
        std::vector<PluginRecord> after;
        int inserted;
        int removed;
    };
    // The numbers follow from the identifiers. In the last case, three classes and "Plug 10" come,
    // which makes 4, and bundle 4 and "Plug 0" go, which makes 2.
    const std::vector<Case> cases {
        { "a bundle split into three classes", split, 3, 1 },
        { "one record broken and renamed", broken, 0, 0 },
        { "a split, one gone, one new, one changed", mixed, 4, 2 },
    };
    for (const Column column : PluginManagerModel::allColumns) {
        for (const Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
            for (const Case& test : cases) {
                SCOPED_TRACE(std::string(test.what) + ", sorted by " + PluginManagerModel::title(column).toStdString()
                    + (order ? " descending" : " ascending"));
                // A new registry and model for each combination, so that every change starts from
                // the base list.
                RegistryFixture fixture;
                fixture.registry.setRecords(base);
                PluginManagerModel model(fixture.registry);
                model.sort(static_cast<int>(column), order);
                // Follows the record "Plug 7" wherever its row goes.
                int kept = 0;
                // The loop ends because "Plug 7" is in the base list; none of the three changes
                // touches that record, so it must also be there afterwards.
                while (model.record(kept).name != "Plug 7")
                    ++kept;
                // Qt updates a persistent index only from what the model announces. If a move,
                // insertion or removal went unreported or was reported wrongly, it would end up on
                // another record or become invalid.
                const QPersistentModelIndex followed = model.index(kept, 1);
                QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
                QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
                QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);

                fixture.registry.setRecords(test.after);

                // The reference: a model built after the change has no history, so the updated
                // model must show exactly the same rows.
                PluginManagerModel fresh(fixture.registry);
                fresh.sort(static_cast<int>(column), order);
                EXPECT_EQ(shownRecords(model), shownRecords(fresh));
                EXPECT_EQ(resets.count(), 0);
                // The spy counts signals, not rows, so rows are expected to be announced one at a
                // time even where they end up next to each other.
                EXPECT_EQ(inserts.count(), test.inserted);
                EXPECT_EQ(removals.count(), test.removed);
                ASSERT_TRUE(followed.isValid());
                EXPECT_EQ(model.record(followed.row()).name, "Plug 7");
            }
        }
    }
}

TEST(PluginManagerModel, AWholeNewListResets)
{
    RegistryFixture fixture;
    fixture.registry.setRecords(fourRecords());
    PluginManagerModel model(fixture.registry);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Shares no identifier with the old list, so there is no row to keep and a single reset
    // replaces them all.
    fixture.registry.setRecords({ makeRecord("x", "X"), makeRecord("y", "Y") });
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(shownNames(model), (std::vector<std::string> { "X", "Y" }));
}

// A stored list may hold an identifier twice: both rows show, and a switch
// reaches the registry's first record of that identifier.
TEST(PluginManagerModel, DuplicatedIdentifiersKeepTheirRowsAndTheRegistryPicks)
{
    RegistryFixture fixture;
    // The positions matter below: 0 is the twin that is on, 1 is "Other" and 2 is the twin that is
    // off.
    std::vector<PluginRecord> records { makeRecord("dup", "Twin"), makeRecord("other", "Other"),
        makeRecord("dup", "Twin", "Maker", Format::vst3, Kind::effect, Status::ok, false) };
    fixture.store.setValue(PluginRegistry::preferenceKey, encodeRecords(records));
    // The list goes in through the store, and this second registry, constructed afterwards, reads
    // it with both twins still there.
    PluginRegistry registry(&fixture.store);
    ASSERT_EQ(registry.records().size(), 3u);
    PluginManagerModel model(registry);
    ASSERT_EQ(model.rowCount(), 3);
    // Sorted by name, "Other" comes first and the twins follow in registry order, so rows 0, 1 and
    // 2 stand for positions 1, 0 and 2.
    EXPECT_EQ(model.registryPosition(0), 1) << "Other";
    EXPECT_EQ(model.registryPosition(1), 0);
    EXPECT_EQ(model.registryPosition(2), 2);

    // The second twin shows off; switching it on asks for "dup" on, which the
    // first twin already is.
    model.toggle(2);
    EXPECT_EQ(registry.records(), records);
    EXPECT_FALSE(model.record(2).isEnabled);

    // Row 1 is the twin at position 0, which is on, so this asks for "dup" off and changes the
    // first record. The second twin stays as it was.
    model.toggle(1);
    records[0].isEnabled = false;
    records[0].offBecauseBroken = false;
    EXPECT_EQ(registry.records(), records);
    EXPECT_FALSE(model.record(1).isEnabled);
    // Both twins are now off and look alike, yet their rows must not trade places: each still
    // leads to its own registry position.
    EXPECT_EQ(model.registryPosition(1), 0);
    EXPECT_EQ(model.registryPosition(2), 2);
}

TEST(PluginManagerModel, ControlTextsFollowTheRegistry)
{
    std::vector<PluginRecord> checked { makeRecord("mod:a", "A", "Tidewhelk", Format::brineModule),
        makeRecord("vst3:/b", "B") };
    std::vector<PluginRecord> threeLeft = checked;
    for (const char* id : { "vst3:/c", "vst3:/d", "vst3:/e" })
        threeLeft.push_back(makeRecord(id, id, "Maker", Format::vst3, Kind::unknown, Status::unchecked));
    std::vector<PluginRecord> twoBroken = checked;
    for (const char* id : { "vst3:/f", "vst3:/g" })
        twoBroken.push_back(makeRecord(id, id, "Maker", Format::vst3, Kind::effect, Status::broken, false, "Crashes"));

    struct Case {
        const char* what;
        std::vector<PluginRecord> records;
        // nullopt means that no scan runs; 0 means a scan that runs with nothing left, which still
        // has to show its own title.
        std::optional<int> scanningWithLeft;
        QString title;
        QString summary;
        bool rescanBroken;
    };
    // Only unchecked records count as left, so a list with broken ones still says "Rescan". During
    // a scan the title takes the registry's remaining number instead: 5 left, although only three
    // records are unchecked.
    const std::vector<Case> cases {
        { "empty", {}, std::nullopt, "Scan Plugins", "0 plugins", false },
        { "all checked", checked, std::nullopt, "Rescan", "2 plugins", false },
        { "one record", { checked.front() }, std::nullopt, "Rescan", "1 plugins", false },
        { "three to check", threeLeft, std::nullopt, "Scan Plugins (3 left)", "5 plugins", false },
        { "two broken", twoBroken, std::nullopt, "Rescan", "4 plugins, 2 broken", true },
        { "scanning", threeLeft, 5, "Scanning\u2026 5 left", "5 plugins", false },
        { "scanning an empty list", {}, 0, "Scanning\u2026 0 left", "0 plugins", false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        RegistryFixture fixture;
        fixture.registry.setRecords(test.records);
        // Tests whether there is a value, not what it is, so the case with 0 left is also set up
        // as a running scan.
        if (test.scanningWithLeft) {
            fixture.registry.setScanning(true);
            fixture.registry.setRemaining(*test.scanningWithLeft);
        }
        // Built after the registry has its state, so the texts have to come from what the registry
        // holds now and not only from later change signals.
        const PluginManagerModel model(fixture.registry);
        EXPECT_EQ(model.scanButtonTitle(), test.title);
        EXPECT_EQ(model.summaryText(), test.summary);
        EXPECT_EQ(model.showsRescanBroken(), test.rescanBroken);
        EXPECT_EQ(model.canScan(), !test.scanningWithLeft);
    }
}

TEST(PluginManagerModel, RescanBrokenComesAndGoesWithTheFirstAndLastBrokenRecord)
{
    RegistryFixture fixture;
    fixture.registry.setRecords({ makeRecord("a", "A"), makeRecord("b", "B") });
    PluginManagerModel model(fixture.registry);
    QSignalSpy controls(&model, &PluginManagerModel::controlsChanged);
    // A reason marks the record as broken; nullopt, further down, marks the same record as passed.
    fixture.registry.applyCheckResult("a", "Crashes");
    EXPECT_TRUE(model.showsRescanBroken());
    EXPECT_EQ(model.summaryText(), "2 plugins, 1 broken");
    // Row 0 is "A", as the model starts sorted by name.
    EXPECT_EQ(model.data(model.index(0, static_cast<int>(Column::status))).toString(), "Broken");
    fixture.registry.applyCheckResult("a", std::nullopt);
    EXPECT_FALSE(model.showsRescanBroken());
    EXPECT_EQ(model.summaryText(), "2 plugins");
    // One signal for each of the two results, since each changes the summary and the Rescan Broken
    // button.
    EXPECT_EQ(controls.count(), 2);
    fixture.registry.setScanning(true);
    EXPECT_EQ(controls.count(), 3);
    EXPECT_FALSE(model.canScan());
}

// Only a scan that added and checked nothing tells the user so.
TEST(PluginManagerModel, OnlyAScanThatFindsNothingNewSaysSo)
{
    QTemporaryDir emptyFolder;
    ScanSetup setup;
    setup.vst3Folders = { emptyFolder.path() };
    setup.runHelper = [](const std::vector<std::string>&, const HelperEnvironment&, double) { return HelperRun {}; };
    RegistryFixture fixture;
    PluginManagerModel model(fixture.registry, setup);
    RecordingAlertPresenter alerts;

    waitForTask(model.scan());
    EXPECT_TRUE(alerts.alerts.empty()) << "the first scan adds the built-in modules";
    EXPECT_FALSE(fixture.registry.records().empty());

    // The folder is still empty and the built-in modules are already in the registry, so this scan
    // has nothing to add or check.
    waitForTask(model.scan());
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts.front(), PluginManagerModel::noNewPluginsAlert());
    EXPECT_EQ(alerts.alerts.front().message, "No new plugins found");
    EXPECT_EQ(alerts.alerts.front().informativeText, "Every plugin that is installed is already in the list.");
    EXPECT_TRUE(alerts.alerts.front().buttons.isEmpty());

    waitForTask(model.rescanBroken());
    EXPECT_EQ(alerts.alerts.size(), 1u) << "Rescan Broken never tells";

    // While a scan runs the button does nothing, and says nothing.
    fixture.registry.setScanning(true);
    // The flag is set by hand and nothing clears it, so the task has to finish at once instead of
    // waiting for the scan to end.
    waitForTask(model.scan());
    EXPECT_EQ(alerts.alerts.size(), 1u);
}
