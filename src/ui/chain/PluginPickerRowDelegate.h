#pragma once

#include <QRectF>
#include <QString>
#include <QStyledItemDelegate>

// Paints one descriptor of the plug-in picker's list: its name over its maker
// at the left, its format badge (a capsule) at the right while the model gives
// one, and the highlight behind the whole row. Names and makers come from
// plug-ins and are drawn as plain text, shortened at the end when they do not
// fit. Reads PluginPickerModel's roles. Main thread only.
class PluginPickerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 16;
    static constexpr double verticalPadding = 6;
    static constexpr double lineSpacing = 1;
    static constexpr double badgeGap = 8;
    static constexpr double badgePaddingX = 6;
    static constexpr double badgePaddingY = 2;
    static constexpr double highlightOpacity = 0.25;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the parts of a row stand within `rowRect`; the badge's rectangle
    // is empty for a row without a badge.
    struct Geometry {
        QRectF nameRect;
        QRectF manufacturerRect;
        QRectF badgeRect;
    };
    static Geometry geometry(const QRectF& rowRect, const QFont& nameFont, const QString& badge);

    // Every row is as high as a name over a maker.
    static int rowHeight(const QFont& nameFont);
};
