#pragma once

#include "app/theme/ThemePalette.h"

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QRectF>

class QPainter;

// The look of every push button: a grey face (normal) or a tinted one
// (prominent) with rounded corners, behind a label in the theme's medium 13 pt.
// The whole button is drawn at 0.4 opacity while disabled. ThemeButton wears
// it; a delegate painting a button in a list can use it directly.
struct ThemeButtonStyle {
    enum class Kind { normal, prominent };

    Kind kind = Kind::normal;
    // Shown by a prominent face only.
    QColor tint = ThemePalette::blue;

    static constexpr QMarginsF padding { 12, 5, 12, 5 };
    static constexpr double cornerRadius = 4;
    static constexpr double disabledOpacity = 0.4;
    static constexpr double pressedTintOpacity = 0.75;

    // The label's font.
    static QFont font();
    QColor labelColor() const;
    QColor faceColor(bool isPressed) const;

    // Sets the painter's opacity for the enabled or disabled look and fills the
    // face over `rect`; the caller then draws the label with labelColor().
    void paintFace(QPainter& painter, const QRectF& rect, bool isPressed, bool isEnabled) const;
};
