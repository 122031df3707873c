#pragma once

#include "ui/help/LearnPage.h"

#include <QWidget>

class LearnBlockView;
class ThemeColors;

// The blocks of one subpage in a column at most 640 points wide plus its
// padding, centred in the width it is given. Its height follows the width.
class LearnSubpageView : public QWidget {
    Q_OBJECT
public:
    LearnSubpageView(const LearnSubpage& subpage, const ThemeColors& colors, QWidget* parent = nullptr);

    const QUuid& subpageID() const { return subpageID_; }
    QWidget* column() const { return column_; }
    std::vector<LearnBlockView*> blockViews() const;
    // Where the column goes in a view `width` wide.
    static QRect columnGeometry(int width, int height);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QUuid subpageID_;
    QWidget* column_;
};
