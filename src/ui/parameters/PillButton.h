#pragma once

#include "app/theme/ThemeFonts.h"

#include <QAbstractButton>
#include <QColor>

// A plain button whose label is a pill: a title, optionally after a symbol, on
// a rounded rectangle of radius 4 pt; the whole rectangle takes clicks. With a
// caption, the label is a column instead: the pill as wide as the button over
// the caption, 6 pt apart, padded 10 pt on all sides and taking the full width
// offered. Paints and forwards clicks; its owner sets the look. Main thread
// only.
class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor textColor;
        ThemeFontWeight weight = ThemeFontWeight::medium;
        double fontSize = 11;
        double horizontalPadding = 14;
        double verticalPadding = 4;
    };

    explicit PillButton(Look look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setLook(Look look);
    // A symbol name of symbolIcon, drawn before the title; empty for none.
    void setSymbol(const QString& symbol);
    // The text under the pill; empty for a bare pill.
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    // The pill's rectangle in the button.
    QRectF pillRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF pillSize() const;
    double symbolSide() const;

    Look look_;
    QString symbol_;
    QString caption_;
};
