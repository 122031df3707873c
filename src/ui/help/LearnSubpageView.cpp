/*
 * Stacks one view per block of a subpage in a child column and keeps that column centred, no wider
 * than its padded limit. columnGeometry is the shared rule: heightForWidth takes the column's
 * width from it and resizeEvent places the column by it, so the measured height belongs to the
 * width the blocks really get.
 */
#include "ui/help/LearnSubpageView.h"

#include "ui/help/LearnBlockView.h"
#include "ui/help/LearnStyle.h"

#include <QVBoxLayout>

namespace {

constexpr int paddedColumnWidth = LearnStyle::columnWidth + 2 * LearnStyle::columnPadding;

} // namespace

LearnSubpageView::LearnSubpageView(const LearnSubpage& subpage, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , subpageID_(subpage.id)
    , column_(new QWidget(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(column_);
    const int padding = LearnStyle::columnPadding;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(14);
    for (const LearnBlock& block : subpage.blocks)
        layout->addWidget(new LearnBlockView(block, colors, column_));
    layout->addStretch();
}

std::vector<LearnBlockView*> LearnSubpageView::blockViews() const
{
    std::vector<LearnBlockView*> views;
    for (LearnBlockView* view : column_->findChildren<LearnBlockView*>(Qt::FindDirectChildrenOnly))
        views.push_back(view);
    return views;
}

// A wide view splits the spare width between both sides: 860 gives x 86 and a column of 688. At
// 620 the column fills the view from x 0.
QRect LearnSubpageView::columnGeometry(int width, int height)
{
    const int columnWidth = std::min(width, paddedColumnWidth);
    return { (width - columnWidth) / 2, 0, columnWidth, height };
}

int LearnSubpageView::heightForWidth(int width) const
{
    return column_->layout()->totalHeightForWidth(columnGeometry(width, 0).width());
}

QSize LearnSubpageView::sizeHint() const
{
    return { paddedColumnWidth, heightForWidth(paddedColumnWidth) };
}

void LearnSubpageView::resizeEvent(QResizeEvent* event)
{
    column_->setGeometry(columnGeometry(width(), height()));
    QWidget::resizeEvent(event);
}
