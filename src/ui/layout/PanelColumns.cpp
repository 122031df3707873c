/*
 * Nests three vertical stacks of panels in one horizontal stack of columns and feeds them all from
 * the shared PanelLayout. The constructor fills the slots with placeholders, setPanel swaps in
 * views by panel id, and setBottomBar adds a line and a bar below the right stack. Changes of the
 * layout, the bar, a least height or the widget's size end in rebuild, which hands fresh items to
 * every stack.
 */
#include "ui/layout/PanelColumns.h"

#include "app/layout/PanelStackItems.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/commands/PanelCommands.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/layout/ResizableStack.h"

#include <QPainter>
#include <QVBoxLayout>

EmptyPanel::EmptyPanel(QString name, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
{
    setFont(themeFont(ThemeFontWeight::emphasis, 13));
}

void EmptyPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::panel);
    painter.setPen(ThemePalette::secondaryText);
    painter.drawText(rect(), Qt::AlignCenter, name_);
}

namespace {

// The middle column's width at which the Parameters panel keeps its loop knobs
// in one row beside its scroll bar: the output bar's titles shorten before the
// column goes below it.
constexpr double middleColumnAtEase = 444;

// The 1-point line between the right column's panels and its bar.
QWidget* separatorLine()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, ThemePalette::line);
    line->setPalette(colours);
    return line;
}

} // namespace

PanelColumns::PanelColumns(PanelLayout& layout, QWidget* parent)
    : QWidget(parent)
    , layout_(layout)
    , columns_(new ResizableStack(StackAxis::horizontal, PanelStackItems::actions(layout)))
    , right_(new QWidget)
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemePalette::window);
    setPalette(colours);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(columns_);

    for (const QString& key : { PanelStackItems::leftColumn, PanelStackItems::middleColumn, PanelStackItems::rightColumn }) {
        auto* stack = new ResizableStack(StackAxis::vertical, PanelStackItems::actions(layout));
        stacks_[key] = stack;
        // The ids are the raw values of panels, the same ones setPanel passes, so a later view
        // lands in the placeholder's slot. The optional is dereferenced unchecked, so every id
        // must name a Panel.
        for (const StackItem& item : PanelStackItems::panels(layout, key))
            stack->setContent(item.id, new EmptyPanel(PanelCommands::title(*panelFromRawValue(item.id))));
    }
    columns_->setContent(PanelStackItems::leftColumn, stacks_[PanelStackItems::leftColumn]);
    columns_->setContent(PanelStackItems::middleColumn, stacks_[PanelStackItems::middleColumn]);

    auto* rightLayout = new QVBoxLayout(right_);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    // Stays item 0 of this layout: setBottomBar finds the line at index 1. Stretch 1 gives the
    // stack the height that the line and the bar, added with stretch 0, leave over.
    rightLayout->addWidget(stacks_[PanelStackItems::rightColumn], 1);
    columns_->setContent(PanelStackItems::rightColumn, right_);

    connect(&layout, &PanelLayout::visiblePanelsChanged, this, &PanelColumns::rebuild);
    connect(&layout, &PanelLayout::sizesChanged, this, &PanelColumns::rebuild);
    rebuild();
}

// A panel with no column key falls back to the right column. stacks_.at throws for an unknown key
// instead of adding an empty entry.
ResizableStack* PanelColumns::stackOf(Panel panel) const
{
    const std::optional<QString> column = PanelLayout::columnKey(panel);
    return stacks_.at(column.value_or(PanelStackItems::rightColumn));
}

void PanelColumns::setPanel(Panel panel, QWidget* content)
{
    // Every panel lies on the panel background, whatever its view paints;
    // the window's darker background shows only between the panels.
    content->setAutoFillBackground(true);
    QPalette colours = content->palette();
    colours.setColor(QPalette::Window, ThemePalette::panel);
    content->setPalette(colours);
    stackOf(panel)->setContent(rawValue(panel), content);
}

QWidget* PanelColumns::panel(Panel panel) const
{
    return stackOf(panel)->content(rawValue(panel));
}

void PanelColumns::setBottomBar(OutputPanelView* bar)
{
    auto* rightLayout = static_cast<QVBoxLayout*>(right_->layout());
    if (bottomBar_) {
        // The line above the bar goes with it.
        QLayoutItem* line = rightLayout->takeAt(1);
        // takeAt hands the layout item to the caller and leaves its widget alive, so both are
        // deleted, the widget first while the item can still return it.
        delete line->widget();
        delete line;
        rightLayout->removeWidget(bottomBar_);
        // The old bar lives until the event loop deletes it; cut off now, its signal can no longer
        // start a rebuild.
        bottomBar_->disconnect(this);
        bottomBar_->deleteLater();
    }
    bottomBar_ = bar;
    if (bar) {
        rightLayout->addWidget(separatorLine());
        rightLayout->addWidget(bar);
        connect(bar, &OutputPanelView::wholeTitlesWidthChanged, this, &PanelColumns::rebuild);
    }
    rebuild();
}

void PanelColumns::setLeastExtent(Panel panel, double height)
{
    // A first height for a panel rebuilds even when it is 0; after that only a change does.
    // Setting 120, 120, then 150 rebuilds twice.
    const auto [place, isNew] = leastExtents_.try_emplace(panel, height);
    if (!isNew && place->second == height)
        return;
    place->second = height;
    rebuild();
}

void PanelColumns::rebuild()
{
    double rightLeast = 0;
    if (bottomBar_) {
        // The room the middle and right columns share once the left one has its width.
        const bool leftShown = layout_.isColumnVisible(PanelStackItems::leftColumn);
        // Two dividers part the three columns, and a hidden left column still takes its strip.
        // Were a divider 1 wide and the left column 240, a width of 1200 would leave 958.
        const double room = width() - 2 * StackMeasures::dividerExtent
            - (leftShown ? layout_.size(PanelStackItems::leftColumn) : StackMeasures::stripExtent);
        rightLeast = PanelStackItems::rightColumnLeast(
            room, bottomBar_->wholeTitlesWidth(), bottomBar_->readableWidth(), middleColumnAtEase);
    }
    columns_->setItems(PanelStackItems::columns(layout_, rightLeast));
    for (const auto& [key, stack] : stacks_)
        stack->setItems(PanelStackItems::panels(layout_, key, leastExtents_));
}

void PanelColumns::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar's share of the width depends on the width.
    rebuild();
}
