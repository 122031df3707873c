/*
 * Checks the rows a view would read from the chain's list model: the titles and roles of each
 * slot, the marks for selection, focus and drag, and which changes are announced. The store holds
 * the slots, the list state holds the drag and its preview order, and the model turns both into
 * rows with "Add Plugin" after the last slot. A changed order or number of slots shows up as a
 * model reset, a changed mark or slot as dataChanged for its row.
 */
#include "app/chain/ModuleListModel.h"
#include "app/chain/ModuleListState.h"
#include "chain/ChainTestSupport.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "support/WaitForTask.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Four slots (Amp 1, an empty one, Amp 3, a switched-off Amp 4) in rows 30
// high, the list's rows laid out as the view lays them.
struct FourSlots {
    // The order of these members matters: the list state refers to the store, and the model to
    // both, so each is built after what it uses and destroyed before it.
    ModuleStore store;
    ModuleListState listState { store };
    ModuleListModel model { store, listState };

    FourSlots()
    {
        for (int index = 0; index < 4; ++index) {
            const auto slot = store.addSlot();
            if (index != 1)
                waitForTask(slot->load(moduleDescriptor(ModuleType::amplitude, "Amp " + std::to_string(index + 1)), false));
        }
        store.plugins()[3]->setEnabled(false);
        // Without a layout no drag can begin, so the drag test depends on this call.
        listState.setRowLayout({ 10, 200, 30 });
    }

    QVariant at(int row, int role) const { return model.data(model.index(row), role); }
    QUuid id(size_t index) const { return store.plugins()[index]->id(); }
    std::vector<QString> titles() const
    {
        std::vector<QString> shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.push_back(at(row, Qt::DisplayRole).toString());
        return shown;
    }
};

} // namespace

TEST(ModuleListModel, RowsAreTheSlotsThenAddPluginAndSayWhatEachShows)
{
    FourSlots list;
    ASSERT_EQ(list.model.rowCount(), 5);
    EXPECT_EQ(list.titles(), (std::vector<QString> { "Amp 1", "Choose Plugin…", "Amp 3", "Amp 4", "Add Plugin" }));
    struct Expected {
        bool hasPlugin;
        bool isEnabled;
    };
    // The empty slot in row 1 counts as not enabled, although nothing switched it off; row 3 has a
    // plugin and is switched off.
    const std::vector<Expected> expected { { true, true }, { false, false }, { true, true }, { true, false } };
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(list.at(row, ModuleListModel::slotIDRole).value<QUuid>(), list.id(static_cast<size_t>(row)));
        EXPECT_EQ(list.at(row, ModuleListModel::hasPluginRole).toBool(), expected[static_cast<size_t>(row)].hasPlugin);
        EXPECT_EQ(list.at(row, ModuleListModel::isEnabledRole).toBool(), expected[static_cast<size_t>(row)].isEnabled);
        EXPECT_FALSE(list.at(row, ModuleListModel::isAddPluginRole).toBool());
    }
    EXPECT_TRUE(list.at(4, ModuleListModel::isAddPluginRole).toBool());
    // Row 4 exists but stands for no slot, so it gives nothing, just as a row out of range does.
    EXPECT_FALSE(list.model.slotAt(4));
    EXPECT_FALSE(list.model.slotAt(-1));
    EXPECT_EQ(list.model.rowOf(list.id(2)), 2);
    EXPECT_FALSE(list.model.rowOf(QUuid::createUuid()));

    // A slot added or removed: the rows are made again.
    QSignalSpy resets(&list.model, &QAbstractItemModel::modelReset);
    list.store.removeSlot(*list.store.plugins()[0]);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(list.titles(), (std::vector<QString> { "Choose Plugin…", "Amp 3", "Amp 4", "Add Plugin" }));
}

TEST(ModuleListModel, MarksFollowTheSelectionTheFocusAndTheDrag)
{
    FourSlots list;
    QSignalSpy changes(&list.model, &QAbstractItemModel::dataChanged);
    const auto selectedRows = [&] {
        std::vector<int> rows;
        for (int row = 0; row < list.model.rowCount(); ++row) {
            if (list.at(row, ModuleListModel::isSelectedRole).toBool())
                rows.push_back(row);
        }
        return rows;
    };

    list.model.setMarks(list.id(2), false, false);
    EXPECT_EQ(selectedRows(), std::vector { 2 });
    EXPECT_FALSE(list.at(2, ModuleListModel::isFocusedRole).toBool());
    // Asserted, not just expected, because the next line reads the first change.
    ASSERT_EQ(changes.count(), 1) << "only the newly selected row";
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 2);

    // The second argument selects the "Add Plugin" row, so row 4 joins row 2. The slot's own mark
    // and this one are independent of each other.
    list.model.setMarks(list.id(2), true, true);
    EXPECT_EQ(selectedRows(), (std::vector { 2, 4 }));
    for (int row = 0; row < 5; ++row)
        EXPECT_TRUE(list.at(row, ModuleListModel::isFocusedRole).toBool());

    // The last flag alone selects nothing; with no slot and no "Add Plugin" mark the selection is
    // empty.
    list.model.setMarks(std::nullopt, false, true);
    EXPECT_TRUE(selectedRows().empty());

    // A drag of the first slot over the third: the preview order, the dragged mark.
    QSignalSpy resets(&list.model, &QAbstractItemModel::modelReset);
    // The rows' centres are at y = 15, 45, 75 and 105, so y = 75 puts the dragged slot at index 2.
    // The marks go by the previewed order, which is why row 2, not row 0, is then the dragged one.
    list.listState.handleDrag(list.id(0), { 100, 75 });
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(list.titles(), (std::vector<QString> { "Choose Plugin…", "Amp 3", "Amp 1", "Amp 4", "Add Plugin" }));
    EXPECT_TRUE(list.at(2, ModuleListModel::isDraggedRole).toBool());
    EXPECT_FALSE(list.at(0, ModuleListModel::isDraggedRole).toBool());
    // Back over its own row: the order returns, still dragged.
    list.listState.handleDrag(list.id(0), { 100, 15 });
    EXPECT_EQ(list.titles(), (std::vector<QString> { "Amp 1", "Choose Plugin…", "Amp 3", "Amp 4", "Add Plugin" }));
    EXPECT_TRUE(list.at(0, ModuleListModel::isDraggedRole).toBool());
    list.listState.endDrag();
    EXPECT_FALSE(list.at(0, ModuleListModel::isDraggedRole).toBool());
}

TEST(ModuleListModel, OnlyTheWatchedRowsAnnounceTheirSlotsChanges)
{
    FourSlots list;
    QSignalSpy changes(&list.model, &QAbstractItemModel::dataChanged);
    // Empties the spy after reading it, so each call reports only the changes since the one
    // before, in the order they were announced.
    const auto changedRows = [&] {
        std::vector<int> rows;
        for (const QList<QVariant>& change : changes)
            rows.push_back(change[0].toModelIndex().row());
        changes.clear();
        return rows;
    };

    list.store.plugins()[0]->setEnabled(false);
    EXPECT_TRUE(changedRows().empty()) << "nothing is watched yet";

    list.model.setWatchedRows(1, 2);
    // Rows 1 and 2 are watched, both ends included. Row 0 stays silent, and the other two report
    // in the order they are changed here, 2 before 1.
    list.store.plugins()[0]->setEnabled(true);
    list.store.plugins()[2]->setEnabled(false);
    list.store.plugins()[1]->setMissingPluginData(MissingPluginData { nullptr, "Old Reverb" });
    EXPECT_EQ(changedRows(), (std::vector { 2, 1 }));
    EXPECT_EQ(list.at(1, Qt::DisplayRole).toString(), "Missing: Old Reverb");

    // After the order changes, the same rows are watched with their new slots.
    list.store.moveSlot(list.id(3), 0);
    list.store.plugins()[3]->setEnabled(true); // was row 2, now row 3
    // Toggled instead of set to a fixed value, so that there is a change to announce whatever the
    // slot's state was.
    list.store.plugins()[2]->setEnabled(!list.store.plugins()[2]->isEnabled()); // now row 2
    EXPECT_EQ(changedRows(), std::vector { 2 });
    // The watch belongs to row numbers, not to slots, so moving a slot leaves the range as it was.
    EXPECT_EQ(list.model.watchedRows(), (std::pair { 1, 2 }));
}
