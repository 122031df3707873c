/*
 * Breaks a title into lines for a given width and uses that one result both to measure and to
 * draw, so the height asked for has room for what is painted. heightForWidth() multiplies the
 * number of lines by the font's line spacing, and paintEvent() moves down by the same spacing.
 */
#include "ui/parameters/CardTitle.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int maximumLines = 2;
// The narrowest width a title asks for: the control above it.
constexpr int controlSide = 58;

} // namespace

CardTitle::CardTitle(const QString& text, bool reservesTwoLines, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , reservesTwoLines_(reservesTwoLines)
{
    setFont(themeFont(ThemeFontWeight::everyday, 12));
    QPalette palette = this->palette();
    // paintEvent() takes its pen from this palette role.
    palette.setColor(QPalette::WindowText, ThemePalette::secondaryText);
    setPalette(palette);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardTitle::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // A new text can wrap to another number of lines, so the layout must ask for the height again.
    updateGeometry();
    update();
}

QStringList CardTitle::lines(double width) const
{
    QStringList shown;
    if (text_.isEmpty())
        return shown;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With a limit of two, this holds once one line is stored: everything from the second
        // line's start goes into one elided string.
        if (shown.size() == maximumLines - 1) {
            // The last line holds the rest of the title, cut to fit.
            const QString rest = text_.mid(line.textStart()).trimmed();
            shown.append(QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        shown.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return shown;
}

int CardTitle::heightForWidth(int width) const
{
    // Without the reserve, an empty title has no lines and so a height of 0.
    const auto count = static_cast<double>(reservesTwoLines_ ? maximumLines : lines(width).size());
    return static_cast<int>(std::ceil(count * QFontMetricsF(font()).lineSpacing()));
}

QSize CardTitle::sizeHint() const
{
    return { controlSide, heightForWidth(controlSide) };
}

QSize CardTitle::minimumSizeHint() const
{
    // The width may shrink to nothing, but the height is still the one for the 58 pt hint.
    return { 0, heightForWidth(controlSide) };
}

void CardTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const double lineSpacing = QFontMetricsF(font()).lineSpacing();
    double top = 0;
    for (const QString& line : lines(width())) {
        painter.drawText(QRectF(0, top, width(), lineSpacing), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line);
        top += lineSpacing;
    }
}
