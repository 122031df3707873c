#pragma once

#include "ui/theme/SlotCheckboxStyle.h"

#include <QAbstractButton>

class ThemeColors;

// A check box in SlotCheckboxStyle: the box, then its label (the text() in
// the widget's own font and text colour, unchanged while disabled; empty for
// none). Only the box takes clicks: a click on the label leaves the value as it
// is. Redraws when the user's colours change.
class SlotCheckbox : public QAbstractButton {
    Q_OBJECT
public:
    explicit SlotCheckbox(const ThemeColors& colors, const QString& label = {}, QWidget* parent = nullptr);

    // Where the box is drawn, in the widget's coordinates.
    QRectF boxRect() const;

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    SlotCheckboxStyle style_;
};
