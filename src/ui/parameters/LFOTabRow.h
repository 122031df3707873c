#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class LFOPanelRules;
class QMenu;
class QMimeData;
class ThemeColors;

// The LFO panel's row of tabs, one per visible LFO: "LFO1" … when the full
// row fits, the bare numbers when it does not. A tab with connections carries
// a badge with their count over its top-left corner. A click (a release on
// the pressed tab, without a drag) selects the tab; dragging it offers the
// plain text "lfo:i" that the knob cards take; its context menu lists the
// parameters the LFO drives, each choice disconnecting one. Reads the rules
// at every paint; call refresh() when the LFO state changed. Main thread only.
class LFOTabRow : public QWidget {
    Q_OBJECT
public:
    // Room left and above the tabs for the badges that stick out of them.
    static constexpr int badgeOverhang = 5;

    LFOTabRow(LFOPanelRules& rules, const ThemeColors& colors, QWidget* parent = nullptr);

    void refresh();
    // Whether the row shows number-only labels at its present width.
    bool isCompact() const;
    QString label(int index) const;
    // Tab `index`'s rectangle in the row; empty for a tab not shown.
    QRect tabRect(int index) const;
    std::optional<int> tabAt(QPoint point) const;

    // What dragging tab `index` offers; the caller owns it.
    QMimeData* makeConnectionItem(int index) const;
    // The tab's context menu: one item per connection, or a disabled "No connections".
    std::unique_ptr<QMenu> makeConnectionMenu(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The row's width with full or compact labels.
    int rowWidth(bool compact) const;
    QSize tabSize(const QString& label) const;
    QPixmap dragPreview(int index) const;

    LFOPanelRules& rules_;
    const ThemeColors& colors_;
    struct Press {
        int tab = 0;
        QPointF at;
    };
    std::optional<Press> press_;
};
