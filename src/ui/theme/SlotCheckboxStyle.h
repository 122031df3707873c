#pragma once

#include "app/theme/ThemePalette.h"
#include "app/theme/ThemeStyle.h"

#include <QColor>
#include <QRectF>

class QPainter;
class ThemeColors;

// The look of every check box: a 16 × 16 rounded box, filled and bordered in
// the displayed modulation colour with a white checkmark while on, a dark well
// with a grey border while off, at 0.35 opacity while disabled. SlotCheckbox
// wears it; a delegate painting a check box in a list can use it directly.
struct SlotCheckboxStyle {
    // Observed by the widget that wears the style, so that a change of the
    // user's colours redraws the box.
    const ThemeColors& colors;

    static constexpr double boxSize = 16;
    static constexpr double spacing = 8; // between the box and its label
    static constexpr double cornerRadius = ThemeStyle::checkBoxCornerRadius;
    static constexpr double borderWidth = ThemeStyle::checkBoxEdgeWidth;
    static constexpr double disabledOpacity = ThemeStyle::disabledCheckBoxOpacity;
    static constexpr QColor offFill = ThemePalette::well;
    static constexpr QColor offBorder = ThemePalette::checkBoxEdge;

    QColor fillColor(bool isOn) const;
    QColor borderColor(bool isOn) const;

    // Paints the box into `box` (16 × 16); leaves the painter's opacity as it
    // found it.
    void paintBox(QPainter& painter, const QRectF& box, bool isOn, bool isEnabled) const;
};
