#pragma once

#include "ui/help/LearnPage.h"

#include <QWidget>

class LearnSubpageView;
class LearnTab;
class QHBoxLayout;
class QScrollArea;
class ThemeColors;

// The manual's window: the page tabs, the subpage tabs when the page has two
// subpages or more, and the scrolling column of the shown subpage. Every
// change of page or subpage builds a new column. A page tab shows the page's
// first subpage; indices beyond the table show the last page or subpage.
class LearnView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize initialSize { 860, 680 };
    static constexpr QSize minimumContentSize { 620, 400 };

    // `colors` must outlive the view; `pages` must not be empty and no page
    // may be without subpages.
    LearnView(const ThemeColors& colors, const std::vector<LearnPage>& pages, QWidget* parent = nullptr);

    int pageIndex() const { return pageIndex_; }
    int subpageIndex() const { return subpageIndex_; }
    // The page and subpage shown, the indices clamped to the table.
    int shownPage() const;
    int shownSubpage() const;

    // What a page tab's tap does: the page, from its first subpage.
    void selectPage(int index);
    // What a subpage tab's tap does.
    void selectSubpage(int index);

    const std::vector<LearnTab*>& pageTabs() const { return pageTabs_; }
    const std::vector<LearnTab*>& subpageTabs() const { return subpageTabs_; }
    QWidget* subpageRow() const { return subpageRow_; }
    QScrollArea* scrollArea() const { return scroll_; }
    LearnSubpageView* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSelection();
    void fitContent();
    void repaintAll();

    const ThemeColors& colors_;
    const std::vector<LearnPage>& pages_;
    int pageIndex_ = 0;
    int subpageIndex_ = 0;
    std::vector<LearnTab*> pageTabs_;
    std::vector<LearnTab*> subpageTabs_;
    QWidget* subpageRow_;
    QHBoxLayout* subpageLayout_;
    QScrollArea* scroll_;
    LearnSubpageView* content_ = nullptr;
};
