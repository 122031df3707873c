#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

class ThemeColors;

// Paints one render of a column: the title, shortened in the middle when it
// does not fit, in the chosen colour for a chosen render; the "Exported" check
// mark right after it; the selection tint behind the whole row, blue while the
// renders have the keyboard focus, grey otherwise. Reads SoundColumnModel's
// rows and the preference "chosenRenderColor" at every paint. Main thread only.
class SoundRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 10;
    static constexpr double verticalPadding = 6;
    static constexpr double markSpacing = 6;
    static constexpr double markSide = 12;

    explicit SoundRowDelegate(const ThemeColors& colors, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The tooltip "Exported" over the check mark only.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where the title and the check mark of the row stand within `rowRect`;
    // the mark's rectangle is empty for a render not exported.
    struct Geometry {
        QString shownTitle;
        QRectF titleRect;
        QRectF markRect;
    };
    static Geometry geometry(const QRectF& rowRect, const QString& title, bool isExported);

    // The height of every row.
    static int rowHeight();

private:
    const ThemeColors& colors_;
};
