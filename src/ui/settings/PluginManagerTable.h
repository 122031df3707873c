#pragma once

#include "ui/theme/SlotCheckboxStyle.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>
#include <optional>

class PluginManagerModel;
class ThemeColors;

// The Plugin Manager's table of registry records, painted by
// PluginManagerRowDelegate under a PluginManagerHeader. It takes the mouse
// itself: a left press on a row's check box released on that same box toggles
// the row's record; a click on a column title sorts by it (the model decides
// the direction); dragging a title's edge resizes its column within the
// column's range. No Qt selection, editing or focus. Only the rows in view
// are laid out and painted. Main thread only.
class PluginManagerTable : public QTableView {
    Q_OBJECT
public:
    PluginManagerTable(PluginManagerModel& model, const ThemeColors& colors, QWidget* parent = nullptr);

    // The widths a column may take; Name, Vendor and Reason have no upper bound.
    struct WidthRange {
        int minimum = 0;
        int maximum = QWIDGETSIZE_MAX;
    };
    // Widths the user gave columns by dragging their titles' edges, by column.
    using HeldWidths = std::array<std::optional<int>, 7>;

    static int rowHeight();
    static WidthRange widthRange(int column);
    // Column widths for a table `width` wide: the held ones as they are, the
    // other bounded columns at widths that fit their longest texts, the rest
    // shared by Name, Vendor and Reason (Reason never below 120). When every
    // one of those three is held, Reason takes up what is left over.
    static std::array<int, 7> columnWidths(int width, const HeldWidths& held = {});

    // A row's check box, in viewport coordinates; empty for no such row.
    QRectF checkBoxRect(int row) const;

protected:
    // Fits the columns to the viewport whenever it changes, a scroll bar coming or going too.
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<int> checkBoxAt(const QPoint& point) const;
    // A column's edge dragged to `size`: held within its range, and the
    // columns left of it held where they are, so that the edge stays under
    // the pointer while the free columns to its right make room.
    void holdUserWidth(int column, int size);
    void fitColumns();

    PluginManagerModel& model_;
    std::optional<int> pressedRow_;
    HeldWidths held_;
    bool fitting_ = false;
};

// Paints one cell: the Enabled check box centred, or the column's text on one
// line, cut at the end when it does not fit. The status is bright for "OK",
// dimmed for "Not scanned" and red for "Broken"; the reason is dimmed. Every
// text is third-party plain text. Every other row is a shade lighter.
class PluginManagerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 6;
    static constexpr double stripeOpacity = 0.035;

    PluginManagerRowDelegate(const ThemeColors& colors, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The check box inside an Enabled cell.
    static QRectF checkBoxRect(const QRectF& cell);
    static QFont cellFont();

private:
    SlotCheckboxStyle checkbox_;
};

// The column titles in the dimmed medium face, the sort column's with an
// arrow (up: ascending), over a line.
class PluginManagerHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit PluginManagerHeader(PluginManagerModel& model, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Whether the mouse holds the header down: section resizes then are the user's.
    bool isPressed() const { return pressed_; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PluginManagerModel& model_;
    bool pressed_ = false;
};
