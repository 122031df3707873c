#pragma once

#include "ui/chain/ChainRowStyle.h"

#include <QAbstractButton>

class FitTextLabel;

// The last row of the chain list: a borderless button with a plus symbol and
// "Add Plugin" (shortened to nothing when the list is narrow), on the chain
// row background. Pressing it never selects it; the keyboard's selection
// highlights it. Main thread only.
class AddPluginRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double symbolSize = 14;
    static constexpr double itemSpacing = 6;
    static constexpr double titleSize = 13;

    explicit AddPluginRow(QWidget* parent = nullptr);

    const ChainRowStyle& rowStyle() const { return style_; }
    void setRowStyle(const ChainRowStyle& style);

    FitTextLabel& title() const { return *title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChainRowStyle style_;
    QWidget* symbol_;
    FitTextLabel* title_;
};
