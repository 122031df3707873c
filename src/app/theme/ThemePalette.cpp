/*
 * Blends and fades colours, and maps the interface's fixed colours onto Qt's palette roles.
 * darkScheme builds a new palette on each call and keeps no state. applyDarkScheme installs the
 * style first and the palette after it, so the scheme set here is the one that stays in force.
 */
#include "app/theme/ThemePalette.h"

#include "app/theme/ThemeStyle.h"

#include <QApplication>
#include <QToolTip>

#include <algorithm>

QColor mixColors(const QColor& from, const QColor& to, double amount)
{
    // Linear per channel: 0.2 towards 0.6 by 0.25 gives 0.3. `amount` is not clamped, unlike the
    // opacity in withAlpha, so callers must keep it within 0 … 1.
    const auto blend = [amount](float a, float b) { return static_cast<float>(a + (b - a) * amount); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
        blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QPalette ThemePalette::darkScheme()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor& color) {
        // All covers the disabled group too, so the dimmed disabled colours must be set after
        // these calls or they would be overwritten.
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, panel);
    set(QPalette::WindowText, text);
    // Fields, lists and check boxes stand out from the panel they sit on.
    set(QPalette::Base, control);
    set(QPalette::AlternateBase, group);
    set(QPalette::Text, text);
    set(QPalette::PlaceholderText, secondaryText);
    set(QPalette::Button, controlRaised);
    set(QPalette::ButtonText, text);
    set(QPalette::BrightText, Qt::white);
    set(QPalette::Light, white30);
    set(QPalette::Midlight, line);
    set(QPalette::Mid, control);
    set(QPalette::Dark, well);
    set(QPalette::Shadow, black);
    set(QPalette::Highlight, blue);
    set(QPalette::HighlightedText, Qt::white);
    set(QPalette::Link, blue);
    set(QPalette::LinkVisited, blue);
    set(QPalette::ToolTipBase, control);
    set(QPalette::ToolTipText, text);
    // Disabled content reads as secondary text, as the toolkit dims it.
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, secondaryText);
    return palette;
}

void ThemePalette::applyDarkScheme()
{
    // QApplication takes ownership of the style.
    QApplication::setStyle(new ThemeStyle);
    QApplication::setPalette(darkScheme());
    // Tooltips keep a palette of their own, taken from the desktop's theme.
    QToolTip::setPalette(darkScheme());
}
