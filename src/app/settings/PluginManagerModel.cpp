/*
 * Presents the registry's records as a sorted table and follows later changes with the smallest
 * row updates it can. records_ and keys_ run in parallel in registry order, while order_ maps each
 * row to a position in both. A switch goes to the registry alone; its recordsChanged signal brings
 * the result back through followRegistry, which removes, renumbers, updates and then inserts rows.
 * lessThan reads keys_, so the keys must fit the sort column and the records before any sorting or
 * searching.
 */
#include "app/settings/PluginManagerModel.h"

#include "core/SortLocale.h"

#include <QLocale>
#include <QTextDocument>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

using Column = PluginManagerModel::Column;

// Table column numbers are cast straight to Column, which works because the enumerators run from 0
// without gaps.
constexpr int columnTotal = static_cast<int>(PluginManagerModel::allColumns.size());

// compareRecords dereferences a sort key for each column it has no case for, so those columns must
// be the ones named here.
bool isCollated(Column column)
{
    return column == Column::name || column == Column::vendor || column == Column::type || column == Column::kind;
}

QString collatedText(const PluginRecord& record, Column column)
{
    switch (column) {
    case Column::name: return QString::fromStdString(record.name);
    case Column::vendor: return QString::fromStdString(record.vendor);
    case Column::type: return record.formatLabel();
    case Column::kind: return record.kindLabel();
    default: return {};
    }
}

// State by value: the task may outlive the model that started it.
QCoro::Task<> scanAndReport(PluginRegistry* registry, ScanSetup setup)
{
    if (registry->isScanning())
        co_return;
    const ScanCounts counts = co_await registry->scan(std::move(setup));
    if (counts == ScanCounts {})
        presentAlert(PluginManagerModel::noNewPluginsAlert());
}

QCoro::Task<> recheckSilently(PluginRegistry* registry, ScanSetup setup)
{
    if (registry->isScanning())
        co_return;
    co_await registry->recheckBroken(std::move(setup));
}

} // namespace

QString PluginManagerModel::title(Column column)
{
    switch (column) {
    case Column::enabled: return QStringLiteral("Enabled");
    case Column::name: return QStringLiteral("Name");
    case Column::status: return QStringLiteral("Status");
    case Column::vendor: return QStringLiteral("Vendor");
    case Column::type: return QStringLiteral("Type");
    case Column::kind: return QStringLiteral("Kind");
    case Column::reason: return QStringLiteral("Reason");
    }
    // Reached only with a value outside the enumeration; headerData checks the range before it
    // casts.
    return {};
}

PluginManagerModel::PluginManagerModel(PluginRegistry& registry, ScanSetup scanSetup, QObject* parent)
    : QAbstractTableModel(parent)
    , registry_(registry)
    , scanSetup_(std::move(scanSetup))
    , collator_(sortLocale())
{
    // These options must be set before the first reset, which builds the sort keys with them.
    // Numeric mode puts "Synth 2" before "Synth 10".
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    reset(registry_.records());
    // The rows are brought up to date before controlsChanged goes out, so a listener that looks at
    // both finds them in agreement.
    connect(&registry_, &PluginRegistry::recordsChanged, this, [this] {
        followRegistry();
        emit controlsChanged();
    });
    connect(&registry_, &PluginRegistry::isScanningChanged, this, &PluginManagerModel::controlsChanged);
    connect(&registry_, &PluginRegistry::remainingChanged, this, &PluginManagerModel::controlsChanged);
}

int PluginManagerModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int PluginManagerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnTotal;
}

const PluginRecord& PluginManagerModel::record(int row) const
{
    return records_[static_cast<size_t>(order_[static_cast<size_t>(row)])];
}

QVariant PluginManagerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnTotal)
        return {};
    const PluginRecord& shown = record(index.row());
    const auto column = static_cast<Column>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case Column::enabled: return {};
        case Column::status: return shown.statusLabel();
        case Column::reason: return shown.reasonText();
        default: return collatedText(shown, column);
        }
    case Qt::CheckStateRole:
        if (column == Column::enabled)
            return shown.isEnabled ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        if (column == Column::reason && shown.reason && !shown.reason->empty())
            return plainToolTip(shown.reasonText());
        return {};
    case statusRole:
        return static_cast<int>(shown.status);
    default:
        return {};
    }
}

QVariant PluginManagerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnTotal)
        return {};
    return title(static_cast<Column>(section));
}

Qt::ItemFlags PluginManagerModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No column carries the selectable flag, so cells can be used but not selected.
    if (static_cast<Column>(index.column()) == Column::enabled)
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled;
}

bool PluginManagerModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || static_cast<Column>(index.column()) != Column::enabled)
        return false;
    // Anything but Checked, a partial check included, counts as off.
    const bool on = value.value<Qt::CheckState>() == Qt::Checked;
    const PluginRecord& shown = record(index.row());
    if (shown.isEnabled != on)
        registry_.setEnabled(on, shown.id);
    return true;
}

void PluginManagerModel::toggle(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const PluginRecord& shown = record(row);
    // A copy: the registry's change reaches this model before setEnabled returns.
    const std::string id = shown.id;
    registry_.setEnabled(!shown.isEnabled, id);
}

void PluginManagerModel::headerClicked(Column column)
{
    // Repeated clicks on one header alternate: ascending, descending, ascending again.
    const bool flips = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder;
    sort(static_cast<int>(column), flips ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void PluginManagerModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnTotal)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are remembered by registry position, because sorting renumbers the rows
    // but leaves positions alone. rowOf finds each one's new row afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> positions;
    positions.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        positions.push_back(registryPosition(index.row()));

    const bool columnChanged = static_cast<Column>(column) != sortColumn_;
    sortColumn_ = static_cast<Column>(column);
    sortOrder_ = order;
    // Keys do not depend on the direction, so only a new column needs new ones. They must be ready
    // before std::sort, which reads them through lessThan.
    if (columnChanged)
        makeSortKeys();
    std::sort(order_.begin(), order_.end(), [this](int a, int b) { return lessThan(a, b); });

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(rowOf(positions[static_cast<size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::optional<QCollatorSortKey> PluginManagerModel::sortKey(const PluginRecord& record) const
{
    if (!isCollated(sortColumn_))
        return std::nullopt;
    return collator_.sortKey(collatedText(record, sortColumn_));
}

void PluginManagerModel::makeSortKeys()
{
    keys_.clear();
    keys_.reserve(records_.size());
    for (const PluginRecord& each : records_)
        keys_.push_back(sortKey(each));
}

// Takes registry positions, not rows. The result is negative, zero or positive for ascending
// order; direction and ties are left to lessThan.
int PluginManagerModel::compareRecords(int a, int b) const
{
    const PluginRecord& first = records_[static_cast<size_t>(a)];
    const PluginRecord& second = records_[static_cast<size_t>(b)];
    switch (sortColumn_) {
    case Column::enabled:
        return first.enabledSortKey() - second.enabledSortKey();
    case Column::status:
        return QString::compare(first.statusLabel(), second.statusLabel(), Qt::CaseSensitive);
    case Column::reason: {
        // Plain text; a record without a reason compares as the empty text.
        const std::string_view one = first.reason ? std::string_view(*first.reason) : std::string_view();
        const std::string_view two = second.reason ? std::string_view(*second.reason) : std::string_view();
        return one.compare(two);
    }
    default:
        return keys_[static_cast<size_t>(a)]->compare(*keys_[static_cast<size_t>(b)]);
    }
}

bool PluginManagerModel::lessThan(int a, int b) const
{
    const int order = compareRecords(a, b);
    if (order != 0)
        return sortOrder_ == Qt::AscendingOrder ? order < 0 : order > 0;
    // The smaller position wins a tie in both directions. This leaves no two records equal, so
    // std::sort, which is not stable by itself, and the binary searches have only one possible
    // outcome.
    return a < b;
}

// A linear search. A position that has no row gives order_.size(), which sortedRow relies on.
int PluginManagerModel::rowOf(int position) const
{
    return static_cast<int>(std::find(order_.begin(), order_.end(), position) - order_.begin());
}

int PluginManagerModel::sortedRow(int position) const
{
    // A binary search over the rows as they would be without the record's own.
    const int own = rowOf(position);
    // For a record without a row, `own` equals the size, so nothing is subtracted and no row is
    // skipped below.
    const int count = static_cast<int>(order_.size()) - (own < static_cast<int>(order_.size()) ? 1 : 0);
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        // Steps over the record's own row: with own = 2 among five rows, middle runs from 0 to 3
        // and stands for rows 0, 1, 3 and 4. Comparing the record with itself would stop the
        // search from going further down, even when it belongs there.
        const int row = middle < own ? middle : middle + 1;
        if (lessThan(order_[static_cast<size_t>(row)], position))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void PluginManagerModel::reset(std::vector<PluginRecord> records)
{
    beginResetModel();
    records_ = std::move(records);
    // The keys come before the sort, since lessThan looks them up by position. order_ then starts
    // as the plain registry order.
    makeSortKeys();
    order_.resize(records_.size());
    for (size_t position = 0; position < order_.size(); ++position)
        order_[position] = static_cast<int>(position);
    std::sort(order_.begin(), order_.end(), [this](int a, int b) { return lessThan(a, b); });
    endResetModel();
}

void PluginManagerModel::followRegistry()
{
    const std::vector<PluginRecord>& incoming = registry_.records();
    if (incoming == records_)
        return;

    // Pair old records with new ones in order, by identifier: each old record
    // takes the first unpaired new record with its identifier after the last
    // pair. Duplicated identifiers pair up in turn. What stays unpaired went
    // (old) or came (new).
    std::unordered_map<std::string_view, std::vector<int>> positionsOfID;
    // Positions are added in ascending order, as the lower_bound below needs. The map's views
    // point into `incoming`, so that list must stay untouched while the pairing runs.
    for (size_t j = 0; j < incoming.size(); ++j)
        positionsOfID[incoming[j].id].push_back(static_cast<int>(j));
    std::vector<int> newPosition(records_.size(), -1);
    std::vector<bool> paired(incoming.size(), false);
    int next = 0;
    int kept = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
        const auto found = positionsOfID.find(records_[i].id);
        if (found == positionsOfID.end())
            continue;
        // Only positions from `next` on qualify, which keeps pairs from crossing. With old A, B, C
        // and new B, A, C, A takes 1, B finds only 0 and stays unpaired, and C takes 2. B's row is
        // then removed and inserted again.
        const auto candidate = std::lower_bound(found->second.begin(), found->second.end(), next);
        if (candidate == found->second.end())
            continue;
        newPosition[i] = *candidate;
        paired[static_cast<size_t>(*candidate)] = true;
        next = *candidate + 1;
        ++kept;
    }
    const auto oldCount = static_cast<int>(records_.size());
    const auto newCount = static_cast<int>(incoming.size());
    // In the example above one record went and one came, so 2 changes stand against 2 kept. That
    // is not more, and the rows are updated singly.
    const int changedCount = (oldCount - kept) + (newCount - kept);
    // Row by row costs more than it saves when most of the list changes, and
    // an empty table has no scroll position to keep.
    if (oldCount == 0 || changedCount > kept) {
        reset(incoming);
        return;
    }

    // Rows whose record went, from the bottom up, in runs.
    std::vector<int> goneRows;
    for (int row = 0; row < rowCount(); ++row) {
        if (newPosition[static_cast<size_t>(order_[static_cast<size_t>(row)])] < 0)
            goneRows.push_back(row);
    }
    // Working upwards keeps the noted numbers of the remaining rows valid. Gone rows 1, 2 and 5
    // leave as 5 to 5, then 1 to 2.
    while (!goneRows.empty()) {
        const int last = goneRows.back();
        int first = last;
        goneRows.pop_back();
        while (!goneRows.empty() && goneRows.back() == first - 1) {
            first = goneRows.back();
            goneRows.pop_back();
        }
        beginRemoveRows({}, first, last);
        // Only order_ shrinks here. records_ keeps its old positions until all runs are out, so a
        // view that reads during these signals still gets the right record.
        order_.erase(order_.begin() + first, order_.begin() + last + 1);
        endRemoveRows();
    }

    // The kept records at their new positions, still as they were; newcomers
    // wait in their places until their rows are inserted. The pairing keeps the
    // order of kept records, so the rows stay sorted.
    std::vector<PluginRecord> moved(incoming.size());
    std::vector<std::optional<QCollatorSortKey>> movedKeys(incoming.size());
    for (size_t i = 0; i < records_.size(); ++i) {
        if (const int j = newPosition[i]; j >= 0) {
            moved[static_cast<size_t>(j)] = std::move(records_[i]);
            movedKeys[static_cast<size_t>(j)] = std::move(keys_[i]);
        }
    }
    for (size_t j = 0; j < incoming.size(); ++j) {
        if (!paired[j]) {
            moved[j] = incoming[j];
            movedKeys[j] = sortKey(incoming[j]);
        }
    }
    // order_ switches to the new positions together with records_ and keys_, with no signal in
    // between, because a reader would otherwise see mismatched rows. Rows with a new position of
    // −1 have been removed by now.
    for (int& position : order_)
        position = newPosition[static_cast<size_t>(position)];
    records_ = std::move(moved);
    keys_ = std::move(movedKeys);

    // Kept records that changed: new values, and a move when their place in
    // the sort changed with them.
    for (size_t j = 0; j < incoming.size(); ++j) {
        if (!paired[j] || records_[j] == incoming[j])
            continue;
        // Record and key change together, one record at a time. Changed records further on still
        // hold their old values, so all rows but this one are in order, as sortedRow's search
        // requires.
        records_[j] = incoming[j];
        keys_[j] = sortKey(incoming[j]);
        const int position = static_cast<int>(j);
        const int row = rowOf(position);
        const int target = sortedRow(position);
        if (target != row) {
            // Qt wants the row to insert before, counted while the moved row is still in place:
            // moving row 1 to 3 passes 4, moving row 3 to 1 passes 1. The erase and insert below
            // use the final row instead.
            beginMoveRows({}, row, row, {}, target > row ? target + 1 : target);
            order_.erase(order_.begin() + row);
            order_.insert(order_.begin() + target, position);
            endMoveRows();
        }
        // Sent after the move, so that the indexes name the row where the record now stands.
        emit dataChanged(index(target, 0), index(target, columnTotal - 1));
    }

    // Newcomers, each at its sorted row.
    for (size_t j = 0; j < incoming.size(); ++j) {
        if (paired[j])
            continue;
        const int position = static_cast<int>(j);
        // The newcomer's record and key are already in place, so it can be compared before it has
        // a row. Each insertion leaves order_ sorted for the next search.
        const int row = static_cast<int>(
            std::lower_bound(order_.begin(), order_.end(), position, [this](int a, int b) { return lessThan(a, b); })
            - order_.begin());
        beginInsertRows({}, row, row);
        order_.insert(order_.begin() + row, position);
        endInsertRows();
    }
}

// The order of the tests matters: a running scan overrides everything, and an empty list asks for
// a first scan before unchecked records are counted. With 12 unchecked the title is "Scan Plugins
// (12 left)", with none "Rescan".
QString PluginManagerModel::scanButtonTitle() const
{
    if (registry_.isScanning())
        return QStringLiteral("Scanning\u2026 %1 left").arg(registry_.remaining());
    if (registry_.records().empty())
        return QStringLiteral("Scan Plugins");
    const int unchecked = registry_.needsCheckCount();
    if (unchecked < 1)
        return QStringLiteral("Rescan");
    return QStringLiteral("Scan Plugins (%1 left)").arg(unchecked);
}

QString PluginManagerModel::summaryText() const
{
    QString text = QStringLiteral("%1 plugins").arg(registry_.records().size());
    // The second part appears only from one broken record on: "40 plugins", but "40 plugins, 2
    // broken".
    if (const int broken = registry_.brokenCount(); broken >= 1)
        text += QStringLiteral(", %1 broken").arg(broken);
    return text;
}

QCoro::Task<> PluginManagerModel::scan()
{
    // The task gets a copy of the setup, so the model keeps its own for the next scan.
    return scanAndReport(&registry_, scanSetup_);
}

QCoro::Task<> PluginManagerModel::rescanBroken()
{
    return recheckSilently(&registry_, scanSetup_);
}

Alert PluginManagerModel::noNewPluginsAlert()
{
    return Alert(Alert::Style::informational, QStringLiteral("No new plugins found"),
        QStringLiteral("Every plugin that is installed is already in the list."));
}

QString PluginManagerModel::plainToolTip(const QString& text)
{
    // Converting empty text would still produce paragraph markup, which is not an empty tooltip.
    if (text.isEmpty())
        return {};
    // The conversion escapes markup characters, so "<b>" appears as typed, and the normal
    // white-space mode lets long lines wrap.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
