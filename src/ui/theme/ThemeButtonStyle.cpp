/*
 * Picks a button's colours from its kind and pressed state and fills the rounded face, leaving the
 * text to the caller.
 */
#include "ui/theme/ThemeButtonStyle.h"

#include "app/theme/ThemeFonts.h"

#include <QPainter>
#include <QPainterPath>

QFont ThemeButtonStyle::font()
{
    return themeFont(ThemeFontWeight::medium, 13);
}

QColor ThemeButtonStyle::labelColor() const
{
    return kind == Kind::prominent ? QColor(Qt::white) : ThemePalette::text;
}

QColor ThemeButtonStyle::faceColor(bool isPressed) const
{
    if (kind == Kind::normal)
        return isPressed ? ThemePalette::line : ThemePalette::controlRaised;
    QColor face = tint;
    // Scales the tint's own alpha, so one of 0.8 becomes 0.6 while pressed.
    if (isPressed)
        face.setAlphaF(face.alphaF() * static_cast<float>(pressedTintOpacity));
    return face;
}

void ThemeButtonStyle::paintFace(QPainter& painter, const QRectF& rect, bool isPressed, bool isEnabled) const
{
    // Opacity and antialiasing stay set on return; a caller painting further items must restore
    // them.
    painter.setOpacity(isEnabled ? 1.0 : disabledOpacity);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(face, faceColor(isPressed));
}
