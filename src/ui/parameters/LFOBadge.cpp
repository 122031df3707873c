/*
 * Draws a short text in a capsule and keeps its own size fitted to that text. A new text resizes
 * the widget at once, so an owner that places it by hand must position it again afterwards.
 */
#include "ui/parameters/LFOBadge.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double badgeHorizontalPadding = 5;
constexpr double badgeVerticalPadding = 1;

} // namespace

LFOBadge::LFOBadge(const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(themeFont(ThemeFontWeight::medium, 10));
    connect(&colors, &ThemeColors::modulationChanged, this, [this] { update(); });
}

void LFOBadge::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // Resizes directly for an owner without a layout; updateGeometry tells a layout, if there is
    // one.
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize LFOBadge::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up so that no part is cut off: an advance of 22.3 plus 10 of padding gives 33.
    return { static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 2 * badgeHorizontalPadding)),
        static_cast<int>(std::ceil(metrics.height() + 2 * badgeVerticalPadding)) };
}

void LFOBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = rect();
    // Half the height as radius turns both ends into semicircles.
    const double radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors_.modulation());
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setPen(ThemePalette::black);
    painter.setFont(font());
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, text_);
}
