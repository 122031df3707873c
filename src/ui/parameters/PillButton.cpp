/*
 * Measures and paints a button shaped as a pill, with an optional symbol and caption. The size
 * hint and the painting both build on the same pill measurements, so the drawn parts fit the size
 * asked for. Each setter that affects the measurements asks for a new layout as well as a repaint.
 */
#include "ui/parameters/PillButton.h"

#include "app/theme/ThemePalette.h"
#include "ui/theme/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double pillCornerRadius = 4;
constexpr double symbolGap = 4;
// With a caption.
constexpr double labelPadding = 10;
constexpr double captionGap = 6;
constexpr double captionSize = 12;

QFont captionFont() { return themeFont(ThemeFontWeight::everyday, captionSize); }

// Rounds up, so a fraction never cuts off the text: 41.2 by 17 becomes 42 by 17.
QSize ceiled(QSizeF size)
{
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
}

} // namespace

PillButton::PillButton(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , look_(std::move(look))
{
    setFont(themeFont(look_.weight, look_.fontSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click leaves the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
}

void PillButton::setLook(Look look)
{
    look_ = std::move(look);
    // pillSize() measures with the widget's font, so the font has to follow the look before the
    // layout asks again.
    setFont(themeFont(look_.weight, look_.fontSize));
    updateGeometry();
    update();
}

void PillButton::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    updateGeometry();
    update();
}

void PillButton::setCaption(const QString& caption)
{
    caption_ = caption;
    // A bare pill keeps its own width; with a caption the button takes the width offered.
    setSizePolicy(caption_.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

// The symbol is a square as high as a line of the title's font.
double PillButton::symbolSide() const { return symbol_.isEmpty() ? 0 : QFontMetricsF(font()).height(); }

QSizeF PillButton::pillSize() const
{
    const QFontMetricsF metrics(font());
    // A title 40 wide with padding 14 gives 68; a symbol of side 13 and its gap of 4 make it 85.
    double width = metrics.horizontalAdvance(text()) + 2 * look_.horizontalPadding;
    if (!symbol_.isEmpty())
        width += symbolSide() + symbolGap;
    return { width, metrics.height() + 2 * look_.verticalPadding };
}

QRectF PillButton::pillRect() const
{
    if (caption_.isEmpty())
        return QRectF(rect());
    // Here the pill's width comes from the button and only its height from the title.
    return QRectF(labelPadding, labelPadding, width() - 2 * labelPadding, pillSize().height());
}

QSize PillButton::sizeHint() const
{
    const QSizeF pill = pillSize();
    if (caption_.isEmpty())
        return ceiled(pill);
    const QFontMetricsF captionMetrics(captionFont());
    // The wider of the two decides: a 68 by 21 pill over a 90 by 15 caption needs 90 + 20 = 110
    // across and 21 + 6 + 15 + 20 = 62 down.
    const double width = std::max(pill.width(), captionMetrics.horizontalAdvance(caption_));
    const double height = pill.height() + captionGap + captionMetrics.height();
    return ceiled({ width + 2 * labelPadding, height + 2 * labelPadding });
}

QSize PillButton::minimumSizeHint() const { return sizeHint(); }

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(look_.fill);
    painter.drawRoundedRect(pill, pillCornerRadius, pillCornerRadius);

    // The symbol and the title, centred together in the pill.
    const QFontMetricsF metrics(font());
    const double titleWidth = metrics.horizontalAdvance(text());
    const double side = symbolSide();
    const double contentWidth = titleWidth + (symbol_.isEmpty() ? 0 : side + symbolGap);
    // In a bare pill 85 wide, contents of 40 + 13 + 4 = 57 start at 42.5 - 28.5 = 14, exactly the
    // padding.
    double x = pill.center().x() - contentWidth / 2;
    if (!symbol_.isEmpty()) {
        paintSymbol(painter, symbol_, QRectF(x, pill.center().y() - side / 2, side, side), look_.textColor);
        x += side + symbolGap;
    }
    painter.setFont(font());
    painter.setPen(look_.textColor);
    // The extra point of width and the flag against clipping keep rounding from cutting the last
    // letter.
    painter.drawText(QRectF(x, pill.top(), titleWidth + 1, pill.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text());

    if (!caption_.isEmpty()) {
        painter.setFont(captionFont());
        painter.setPen(ThemePalette::secondaryText);
        // With the 21 high pill, this starts at 10 + 21 + 6 = 37 and ends at 52, which leaves the
        // bottom padding of 10 within the 62.
        const QRectF below(labelPadding, pill.bottom() + captionGap, width() - 2 * labelPadding,
            QFontMetricsF(captionFont()).height());
        painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, caption_);
    }
}
