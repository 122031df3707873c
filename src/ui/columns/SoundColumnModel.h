#pragma once

#include "engine/SoundItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QUuid>

#include <set>
#include <vector>

// The renders of one column as a list model, with the window's selection and
// focus. Every change is announced for the rows it touches only: a new
// selection or an exported mark never resets the list. Main thread only.
class SoundColumnModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { isSelectedRole = Qt::UserRole + 1 };

    explicit SoundColumnModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the title; isSelectedRole: the render is in the selection set.
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<SoundItem>& renders() const { return renders_; }
    const SoundItem& render(int row) const { return renders_[static_cast<std::size_t>(row)]; }
    bool isSelected(int row) const { return selected_.contains(render(row).id); }
    bool isFocused() const { return isFocused_; }
    // The row of the render, or -1.
    int rowOf(const QUuid& id) const;

    // Rows changed in place are announced one by one; added rows at the end
    // are inserted; any other change of the order resets the list.
    void setRenders(std::vector<SoundItem> renders);
    void setSelectedIDs(const std::set<QUuid>& ids);
    void setFocused(bool focused);
    // Every row is drawn again (a preference or a theme colour changed).
    void announceAllRows();

private:
    void announceRow(int row);

    std::vector<SoundItem> renders_;
    QHash<QUuid, int> rows_;
    std::set<QUuid> selected_;
    bool isFocused_ = false;
};
