#pragma once

#include "app/source/FileBrowserModel.h"
#include "ui/theme/RowPress.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPoint>
#include <QStyledItemDelegate>

#include <optional>

// The item models, delegates and list widget behind the file browser's two
// lists: the folder tabs and the listing of the shown folder. Only the rows in
// view are painted; nothing is made per row. Main thread only; the browser
// model must outlive them.

// The listing of FileBrowserModel as a list model, with the selection and
// whether the browser has the keyboard focus. A new listing resets the list;
// a new selection or focus repaints the rows it touches only.
class FileBrowserEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileBrowserEntryModel(FileBrowserModel& browser, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the file name.
    QVariant data(const QModelIndex& index, int role) const override;

    const FileBrowserModel::Entry& entry(int row) const;
    bool isSelected(int row) const;
    // The row of that path, or -1.
    int rowOf(const QString& url) const;

    bool isFocused() const { return isFocused_; }
    void setFocused(bool focused);

private:
    void reset();
    void selectionChanged();
    void announce(const std::optional<QString>& url);

    FileBrowserModel& browser_;
    QHash<QString, int> rows_;
    std::optional<QString> shownSelection_;
    bool isFocused_ = false;
};

// The folder tabs as a list model. Display: the tab's name; tool tip: its path.
class FileBrowserTabModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileBrowserTabModel(FileBrowserModel& browser, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const FileBrowserModel::Tab& tab(int row) const;
    bool isSelected(int row) const;

private:
    FileBrowserModel& browser_;
};

// One row of the listing: the kind's symbol in an 18-point box, then the file
// name, cut in the middle when it does not fit; the selection tint behind the
// whole row, blue while the browser has the focus, grey otherwise.
class FileBrowserEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double horizontalMargin = 8;
    static constexpr double verticalMargin = 4;
    static constexpr double symbolBoxWidth = 18;
    static constexpr double symbolSpacing = 8;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The name as the row of that width shows it.
    static QString shownName(const QString& name, double rowWidth);
    static QString symbolName(FileBrowserModel::Kind kind);
    static QColor symbolColor(FileBrowserModel::Kind kind);
    static int rowHeight();
};

// One folder tab: its name on one line, cut in the middle, primary text for
// the selected tab and secondary for the others.
class FileBrowserTabDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Between two tabs.
    static constexpr double spacing = 3;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QString shownName(const QString& name, double width);
    static int rowHeight();
};

// A list that takes the mouse itself, so the browser's rules hold rather than
// the list's own: a left press released on the same row without moving
// further than 4 points is a click; a press that moves further begins a drag
// and is no click; Qt's double click counts as a plain press (the browser
// times double taps itself); a right press reports its row first. It has no
// Qt selection, no editing and no keyboard focus.
class FileBrowserList : public QListView {
    Q_OBJECT
public:
    explicit FileBrowserList(QWidget* parent = nullptr);

    // The row at `point` (viewport coordinates), or -1.
    int rowAt(const QPoint& point) const;
    // Room above the first row and below the last.
    void setVerticalMargin(int margin);

signals:
    void rowClicked(int row);
    void rowRightPressed(int row);
    // The handler may run a nested event loop (a drag).
    void dragBegan(int row, const QPoint& pressPoint);
    void menuRequested(int row, const QPoint& globalPoint);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    RowPress<int> press_;
};
