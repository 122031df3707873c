/*
 * Holds one column's renders for its list, with a hash from id to row that spares a search.
 * setRenders compares new data with the held renders by id and picks the narrowest announcement
 * that fits: single rows, an insertion at the end, or a reset. Selection and focus arrive
 * separately and announce only the rows they affect.
 */
#include "ui/columns/SoundColumnModel.h"

#include <algorithm>
#include <iterator>

SoundColumnModel::SoundColumnModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int SoundColumnModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(renders_.size());
}

QVariant SoundColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return render(index.row()).title();
    if (role == isSelectedRole)
        return isSelected(index.row());
    return {};
}

int SoundColumnModel::rowOf(const QUuid& id) const
{
    return rows_.value(id, -1);
}

void SoundColumnModel::setRenders(std::vector<SoundItem> renders)
{
    const auto sameID = [](const SoundItem& a, const SoundItem& b) { return a.id == b.id; };
    const std::size_t kept = std::min(renders.size(), renders_.size());
    // Only the common length is compared: [a, b] to [a, b, c] keeps its prefix and inserts row 2,
    // while [a, b] to [b, a] or to [a] resets.
    const bool samePrefix = std::equal(renders.begin(), renders.begin() + static_cast<std::ptrdiff_t>(kept),
        renders_.begin(), sameID);
    if (!samePrefix || renders.size() < renders_.size()) {
        beginResetModel();
        renders_ = std::move(renders);
        rows_.clear();
        for (std::size_t row = 0; row < renders_.size(); ++row)
            rows_.insert(renders_[row].id, static_cast<int>(row));
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < kept; ++row) {
        // The two extra tests announce a row whose exported file or buffer alone has changed,
        // whatever the item's own equality covers.
        if (!(renders_[row] == renders[row]) || renders_[row].exportedURL != renders[row].exportedURL
            || renders_[row].buffer != renders[row].buffer) {
            // The id is the same as before, so rows_ stays right without an update.
            renders_[row] = renders[row];
            announceRow(static_cast<int>(row));
        }
    }
    if (renders.size() > kept) {
        // The last row is inclusive: growing from 2 to 5 renders announces rows 2 to 4.
        beginInsertRows({}, static_cast<int>(kept), static_cast<int>(renders.size()) - 1);
        for (std::size_t row = kept; row < renders.size(); ++row) {
            rows_.insert(renders[row].id, static_cast<int>(row));
            renders_.push_back(std::move(renders[row]));
        }
        endInsertRows();
    }
}

void SoundColumnModel::setSelectedIDs(const std::set<QUuid>& ids)
{
    std::vector<QUuid> changed;
    // Finds the ids that are in exactly one of the sets: from {a, b} to {b, c} these are a and c.
    // Both inputs must be sorted alike, which std::set provides.
    std::set_symmetric_difference(
        selected_.begin(), selected_.end(), ids.begin(), ids.end(), std::back_inserter(changed));
    if (changed.empty())
        return;
    // Replaced before the rows are announced, so that a view reading back during dataChanged finds
    // the new selection.
    selected_ = ids;
    // Top to bottom, whatever order the identifiers sort in.
    std::vector<int> rows;
    for (const QUuid& id : changed) {
        // The set covers the whole window, so an id may belong to another column and have no row
        // here.
        if (const int row = rowOf(id); row >= 0)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        announceRow(row);
}

void SoundColumnModel::setFocused(bool focused)
{
    if (isFocused_ == focused)
        return;
    isFocused_ = focused;
    for (const QUuid& id : selected_) {
        if (const int row = rowOf(id); row >= 0)
            announceRow(row);
    }
}

void SoundColumnModel::announceAllRows()
{
    if (!renders_.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

void SoundColumnModel::announceRow(int row)
{
    emit dataChanged(index(row), index(row));
}
