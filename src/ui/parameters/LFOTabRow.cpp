/*
 * Paints the LFO tabs as plain rectangles in one widget and works out by itself which tab the
 * mouse means. Painting, hit testing and the size hints share the same measurements, tabSize() and
 * isCompact(), so what is seen and what is clicked agree. A left press is only remembered in
 * `press_`; it then becomes either a drag, once the mouse has moved far enough, or a selection on
 * release. The tabs, labels and menu entries come from `rules_`, which must outlive the row.
 */
#include "ui/parameters/LFOTabRow.h"

#include "app/parameters/LFOPanelRules.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/SymbolIcon.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int tabSpacing = 4;
constexpr double tabHorizontalPadding = 10;
constexpr double tabVerticalPadding = 5;
constexpr double tabCornerRadius = 4;
constexpr double badgeSide = 14;

// Used for measuring as well as painting; a different font in one place would make labels overflow
// their tabs.
QFont labelFont() { return themeFont(ThemeFontWeight::medium, 12); }

QFont badgeFont()
{
    QFont font = themeFont(ThemeFontWeight::everyday, 9);
    font.setBold(true);
    return font;
}

} // namespace

LFOTabRow::LFOTabRow(LFOPanelRules& rules, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , rules_(rules)
    , colors_(colors)
{
    // The width may shrink to minimumSizeHint(), which is what brings on the compact labels; the
    // height is fixed.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(LFOPanelRules::tabHelp());
    connect(&colors, &ThemeColors::modulationChanged, this, [this] { update(); });
}

// The number of tabs may have changed and with it the size hints, so the layout must ask again
// before the repaint is enough.
void LFOTabRow::refresh()
{
    updateGeometry();
    update();
}

// Rounded up so that the label keeps its full padding: a text 30.4 wide gives 30.4 + 20 = 50.4, so
// 51.
QSize LFOTabRow::tabSize(const QString& label) const
{
    const QFontMetricsF metrics(labelFont());
    return { static_cast<int>(std::ceil(metrics.horizontalAdvance(label) + 2 * tabHorizontalPadding)),
        static_cast<int>(std::ceil(metrics.height() + 2 * tabVerticalPadding)) };
}

// Room for the first badge, the tabs and the gaps between them: three tabs of 51 give 5 + 2 × 4 +
// 153 = 166.
int LFOTabRow::rowWidth(bool compact) const
{
    const int count = rules_.visibleCount();
    int width = badgeOverhang + tabSpacing * (count - 1);
    for (int index = 0; index < count; ++index)
        width += tabSize(LFOPanelRules::tabLabel(index, compact)).width();
    return width;
}

// Compares with the full labels' width whatever is shown now, so the answer can't flip back and
// forth. At exactly that width, the size hint's, the labels stay full.
bool LFOTabRow::isCompact() const
{
    return width() < rowWidth(false);
}

QString LFOTabRow::label(int index) const
{
    return LFOPanelRules::tabLabel(index, isCompact());
}

// Adds up the tabs before it, so tabs may differ in width: with tabs of 51, tab 2 starts at 5 + 2
// × (51 + 4) = 115 and ends at 166, the row's full width.
QRect LFOTabRow::tabRect(int index) const
{
    if (index < 0 || index >= rules_.visibleCount())
        return {};
    const bool compact = isCompact();
    int x = badgeOverhang;
    for (int before = 0; before < index; ++before)
        x += tabSize(LFOPanelRules::tabLabel(before, compact)).width() + tabSpacing;
    return { QPoint(x, badgeOverhang), tabSize(LFOPanelRules::tabLabel(index, compact)) };
}

// The gaps between tabs belong to none, nor does the part of a badge that sticks out.
std::optional<int> LFOTabRow::tabAt(QPoint point) const
{
    for (int index = 0; index < rules_.visibleCount(); ++index) {
        if (tabRect(index).contains(point))
            return index;
    }
    return std::nullopt;
}

// The overhang is counted below the tabs too, though badges need it only above, so the tabs stay
// centred in the row.
QSize LFOTabRow::sizeHint() const
{
    return { rowWidth(false), tabSize(QStringLiteral("LFO1")).height() + 2 * badgeOverhang };
}

QSize LFOTabRow::minimumSizeHint() const
{
    return { rowWidth(true), sizeHint().height() };
}

void LFOTabRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont());
    const bool compact = isCompact();
    for (const LFOPanelRules::Tab& tab : rules_.tabs()) {
        const QRectF frame = tabRect(tab.index);
        QPainterPath background;
        background.addRoundedRect(frame, tabCornerRadius, tabCornerRadius);
        painter.fillPath(background, tab.isSelected ? ThemePalette::controlRaised : ThemePalette::control);
        painter.setPen(tab.isSelected ? ThemePalette::text : ThemePalette::secondaryText);
        painter.drawText(frame, Qt::AlignCenter, LFOPanelRules::tabLabel(tab.index, compact));
    }
    // A second pass, after all tabs: a badge reaches 5 to the left but the gap is only 4, so it
    // covers the edge of the tab before it.
    painter.setFont(badgeFont());
    for (const LFOPanelRules::Tab& tab : rules_.tabs()) {
        if (!tab.badge)
            continue;
        const QPointF corner = tabRect(tab.index).topLeft();
        // The first tab's corner is at (5, 5), so its badge fills (0, 0) to (14, 14) and covers 9
        // × 9 of the tab.
        const QRectF badge(corner - QPointF(badgeOverhang, badgeOverhang), QSizeF(badgeSide, badgeSide));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors_.modulation());
        painter.drawEllipse(badge);
        painter.setPen(Qt::black);
        painter.drawText(badge, Qt::AlignCenter, QString::number(*tab.badge));
    }
}

QMimeData* LFOTabRow::makeConnectionItem(int index) const
{
    auto* item = new QMimeData;
    item->setText(LFOPanelRules::dragPayload(index));
    return item;
}

std::unique_ptr<QMenu> LFOTabRow::makeConnectionMenu(int index) const
{
    auto menu = std::make_unique<QMenu>();
    const std::vector<LFOPanelRules::MenuEntry> entries = rules_.connectionMenu(index);
    if (entries.empty()) {
        menu->addAction(LFOPanelRules::emptyMenuTitle())->setEnabled(false);
        return menu;
    }
    const QIcon trash = symbolIcon(QStringLiteral("trash"), 14, ThemePalette::text);
    // Each action gets its own copy of `disconnect`, because `entries` is gone once the menu is
    // returned.
    for (const LFOPanelRules::MenuEntry& entry : entries)
        menu->addAction(trash, entry.title, menu.get(), [disconnect = entry.disconnect] {
            if (disconnect)
                disconnect();
        });
    return menu;
}

// Shows the full label even when the row is compact. The pixmap is sized in device pixels and
// painted in logical ones: at a ratio of 2, a 51 × 25 tab takes 102 × 50. The ratio must be set
// before the painter starts.
QPixmap LFOTabRow::dragPreview(int index) const
{
    const QString text = LFOPanelRules::tabLabel(index, false);
    const QSize size = tabSize(text);
    const qreal ratio = devicePixelRatioF();
    QPixmap preview(size * ratio);
    preview.setDevicePixelRatio(ratio);
    preview.fill(Qt::transparent);
    QPainter painter(&preview);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), tabCornerRadius, tabCornerRadius);
    painter.fillPath(background, ThemePalette::controlRaised);
    painter.setFont(labelFont());
    painter.setPen(ThemePalette::text);
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignCenter, text);
    return preview;
}

// Selects nothing yet, since the press may turn into a drag. Other buttons and presses beside the
// tabs are passed on to the parent.
void LFOTabRow::mousePressEvent(QMouseEvent* event)
{
    const std::optional<int> tab = tabAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !tab) {
        event->ignore();
        return;
    }
    press_ = Press { *tab, event->position() };
}

// A quick second press is another press; tabs know no double click.
void LFOTabRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void LFOTabRow::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both directions: with a start distance of 10, a move of 6 across
    // and 4 down starts the drag.
    if (!press_ || (event->position() - press_->at).manhattanLength() < QApplication::startDragDistance())
        return;
    // Take the index before the reset, and reset before exec(), which blocks until the drop: a
    // later release then finds no press and selects nothing.
    const int index = press_->tab;
    press_.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(makeConnectionItem(index));
    const QPixmap preview = dragPreview(index);
    drag->setPixmap(preview);
    // The pixmap's size is in device pixels but the hot spot is logical, so the ratio is divided
    // out: 102 / (2 × 2) is about the middle of a tab 51 wide.
    drag->setHotSpot(QPoint(preview.width(), preview.height()) / (2 * preview.devicePixelRatio()));
    drag->exec(Qt::CopyAction);
}

void LFOTabRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !press_) {
        event->ignore();
        return;
    }
    const int pressed = press_->tab;
    press_.reset();
    // Released beside the tabs, tabAt() gives no value, which equals no index, so the click is
    // dropped.
    if (tabAt(event->position().toPoint()) == pressed)
        rules_.selectTab(pressed);
}

void LFOTabRow::contextMenuEvent(QContextMenuEvent* event)
{
    const std::optional<int> tab = tabAt(event->pos());
    if (!tab) {
        event->ignore();
        return;
    }
    // exec() blocks until the menu closes, so the menu outlives its use and is deleted on return.
    const std::unique_ptr<QMenu> menu = makeConnectionMenu(*tab);
    menu->exec(event->globalPos());
}
