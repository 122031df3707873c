#pragma once

#include "catalogue/PluginRegistry.h"
#include "core/AlertPresenter.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QCollatorSortKey>

#include <array>
#include <optional>
#include <vector>

// The Plugin Manager's rules, without its widgets: a table of every registry
// record, sorted by one column, with a switch per row; the scan button's title,
// the record count and whether "Rescan Broken" is offered; the two scans.
//
// Rows are records by position (a stored registry may hold an identifier
// twice, and both rows show). The registry publishes its whole list at every
// change; the model compares it with its own copy and announces only what
// changed: dataChanged for a record that changed in place (with a row move when
// its sort position changed), inserted and removed rows where records come and
// go (a bundle becoming its classes). Only when most of the list changed at
// once does it reset. Sorting is stable: ties keep the registry's order, in
// both directions. Main thread only; the registry must outlive the model.
class PluginManagerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { enabled, name, status, vendor, type, kind, reason };
    static constexpr std::array allColumns { Column::enabled, Column::name, Column::status, Column::vendor,
        Column::type, Column::kind, Column::reason };
    static QString title(Column column);

    enum Role {
        // The record's PluginRecord::Status, as an int.
        statusRole = Qt::UserRole + 1,
    };

    explicit PluginManagerModel(PluginRegistry& registry, ScanSetup scanSetup = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Display text per column (none for Enabled), CheckStateRole for Enabled,
    // the reason as a plain-text tooltip, statusRole.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // CheckStateRole on Enabled: the switch of that row's record.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const PluginRecord& record(int row) const;
    // The record's position in the registry's list.
    int registryPosition(int row) const { return order_[static_cast<size_t>(row)]; }

    Column sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // A click on a column's header: its column ascending, or the other way
    // round when it is already the sort column.
    void headerClicked(Column column);

    // The row's check box: asks the registry to switch the record's identifier
    // to the opposite of what the row shows. The registry picks the first
    // record with that identifier.
    void toggle(int row);

    // The controls under the table, worked out afresh from the registry.
    QString scanButtonTitle() const;
    QString summaryText() const;
    bool showsRescanBroken() const { return registry_.brokenCount() >= 1; }
    bool canScan() const { return !registry_.isScanning(); }

    // The scan button: scans, then tells the user when the scan added and
    // checked nothing. The Rescan Broken button: checks the broken records
    // again, silently. Neither starts while a scan runs. The tasks refer to
    // the registry only, so they may outlive the model.
    QCoro::Task<> scan();
    QCoro::Task<> rescanBroken();

    static Alert noNewPluginsAlert();

    // Plain text as a tooltip: Qt reads a tooltip that looks like markup as
    // markup, and plug-in texts are third-party.
    static QString plainToolTip(const QString& text);

signals:
    // The scan button's title, its enabled state, the summary or the presence
    // of Rescan Broken may have changed.
    void controlsChanged();

private:
    // Brings the rows up to the registry's records.
    void followRegistry();
    void reset(std::vector<PluginRecord> records);
    void makeSortKeys();
    std::optional<QCollatorSortKey> sortKey(const PluginRecord& record) const;
    bool lessThan(int a, int b) const;
    int compareRecords(int a, int b) const;
    // The row at which the record at `position` belongs among the rows, itself left out.
    int sortedRow(int position) const;
    int rowOf(int position) const;

    PluginRegistry& registry_;
    ScanSetup scanSetup_;
    QCollator collator_;
    // The rows' records in registry order, with their keys for the sort column
    // (collated columns only), and the registry positions in row order.
    std::vector<PluginRecord> records_;
    std::vector<std::optional<QCollatorSortKey>> keys_;
    std::vector<int> order_;
    Column sortColumn_ = Column::name;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
