/*
 * Builds the fixed frame of the window once, with page tabs, a row for subpage tabs and a scroll
 * area, and refills the last two on each selection. Tab taps go to selectPage or selectSubpage,
 * which store an index and call showSelection; that makes new subpage tabs and a new column, then
 * fitContent sizes the column. The scroll area does not resize its content itself, so an event
 * filter on its viewport calls fitContent when the viewport is resized. A colour change only
 * repaints.
 */
#include "ui/help/LearnView.h"

#include "app/theme/ThemeColors.h"
#include "ui/help/LearnStyle.h"
#include "ui/help/LearnSubpageView.h"
#include "ui/help/LearnTab.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>

namespace {

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain widget paints its window colour only with auto-fill on.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, LearnStyle::pictureBorder);
    line->setPalette(palette);
    return line;
}

} // namespace

LearnView::LearnView(const ThemeColors& colors, const std::vector<LearnPage>& pages, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , pages_(pages)
    , subpageRow_(new QWidget(this))
    , subpageLayout_(new QHBoxLayout(subpageRow_))
    , scroll_(new QScrollArea(this))
{
    setWindowTitle(QStringLiteral("Learn Tidewhelk"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, LearnStyle::windowBackground);
    palette.setColor(QPalette::Base, LearnStyle::windowBackground);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 14, 16, 10);
    headerLayout->setSpacing(8);

    // The page strip scrolls sideways when the window is narrower than its tabs.
    auto* strip = new QScrollArea(header);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Resizable, so the trailing stretch takes the spare width and the tabs stay at the left.
    strip->setWidgetResizable(true);
    auto* tabs = new QWidget(strip);
    auto* tabLayout = new QHBoxLayout(tabs);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(4);
    for (size_t index = 0; index < pages_.size(); ++index) {
        const LearnPage& page = pages_[index];
        auto* tab = new LearnTab(LearnTab::Kind::page, page.title, page.symbol, index == 0, tabs);
        // The index is captured by value, since the loop variable is gone by the time of a tap.
        connect(tab, &LearnTab::tapped, this, [this, index] { selectPage(static_cast<int>(index)); });
        tabLayout->addWidget(tab, 0, Qt::AlignVCenter);
        if (index == 0)
            tabLayout->addSpacing(10);
        pageTabs_.push_back(tab);
    }
    tabLayout->addStretch();
    strip->setWidget(tabs);
    strip->setFixedHeight(tabs->sizeHint().height());
    headerLayout->addWidget(strip);

    subpageLayout_->setContentsMargins(0, 0, 0, 0);
    subpageLayout_->setSpacing(4);
    headerLayout->addWidget(subpageRow_);
    layout->addWidget(header);
    layout->addWidget(divider(this));

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->viewport()->installEventFilter(this);
    layout->addWidget(scroll_, 1);

    setMinimumSize(minimumContentSize);
    resize(initialSize);

    for (const auto signal : { &ThemeColors::accentChanged, &ThemeColors::modulationChanged, &ThemeColors::evolveChanged })
        connect(&colors_, signal, this, &LearnView::repaintAll);
    showSelection();
}

int LearnView::shownPage() const
{
    // With three pages an index of 7 gives 2 and -1 gives 0; the stored index stays as it was.
    return std::clamp(pageIndex_, 0, static_cast<int>(pages_.size()) - 1);
}

int LearnView::shownSubpage() const
{
    // Counted on the clamped page, so the lookup stays in range whatever page index is stored.
    const int count = static_cast<int>(pages_[static_cast<size_t>(shownPage())].subpages.size());
    return std::clamp(subpageIndex_, 0, count - 1);
}

void LearnView::selectPage(int index)
{
    pageIndex_ = index;
    // A subpage index belongs to one page, so it does not carry over to the next.
    subpageIndex_ = 0;
    showSelection();
}

void LearnView::selectSubpage(int index)
{
    subpageIndex_ = index;
    showSelection();
}

void LearnView::showSelection()
{
    const int page = shownPage();
    for (size_t index = 0; index < pageTabs_.size(); ++index)
        pageTabs_[index]->setSelected(static_cast<int>(index) == pageIndex_);

    const LearnPage& shown = pages_[static_cast<size_t>(page)];
    // A tab may be the one whose tap got us here: it goes once its click is done.
    for (LearnTab* tab : subpageTabs_) {
        tab->hide();
        tab->deleteLater();
    }
    subpageTabs_.clear();
    // Deleting a layout item does not delete its widget; this clears the entries and the old
    // stretch, while the tabs go through deleteLater.
    while (QLayoutItem* item = subpageLayout_->takeAt(0))
        delete item;
    if (shown.subpages.size() >= 2) {
        for (size_t index = 0; index < shown.subpages.size(); ++index) {
            auto* tab = new LearnTab(LearnTab::Kind::subpage, shown.subpages[index].title, {}, false, subpageRow_);
            tab->setSelected(static_cast<int>(index) == subpageIndex_);
            connect(tab, &LearnTab::tapped, this, [this, index] { selectSubpage(static_cast<int>(index)); });
            subpageLayout_->addWidget(tab, 0, Qt::AlignVCenter);
            subpageTabs_.push_back(tab);
        }
        subpageLayout_->addStretch();
    }
    subpageRow_->setVisible(!subpageTabs_.empty());

    // A new column for every change, scrolled to its top.
    delete scroll_->takeWidget();
    content_ = new LearnSubpageView(shown.subpages[static_cast<size_t>(shownSubpage())], colors_);
    scroll_->setWidget(content_);
    // A widget added to a scroll area already on screen stays hidden until it is shown.
    content_->show();
    scroll_->verticalScrollBar()->setValue(0);
    fitContent();
}

// The column is as wide as the viewport and as tall as its blocks at that width.
void LearnView::fitContent()
{
    if (!content_)
        return;
    const int width = scroll_->viewport()->width();
    // If the new height brings up the vertical bar, the viewport narrows and its resize event
    // leads back here with the smaller width.
    content_->resize(width, content_->heightForWidth(width));
}

bool LearnView::eventFilter(QObject* watched, QEvent* event)
{
    // The event is watched, not consumed, so the viewport still handles its resize.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        fitContent();
    return QWidget::eventFilter(watched, event);
}

// findChildren goes down through every level, so the widgets inside the column are repainted too,
// with selection and scroll position kept.
void LearnView::repaintAll()
{
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}
