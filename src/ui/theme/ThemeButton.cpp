/*
 * Measures and paints a push button whose label stays on one line. Painting takes its text from
 * shownTitle(), which asks the fitting layout for a form suited to the label's width, or returns
 * the whole text while fitting is off. The size hints run the other way, from a text width out to
 * padded whole pixels. Both share one layout, built on demand inside const methods.
 */
#include "ui/theme/ThemeButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ThemeButton::ThemeButton(const QString& title, ThemeButtonStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , style_(std::move(style))
{
    setText(title);
    setFont(ThemeButtonStyle::font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ThemeButton::setButtonStyle(const ThemeButtonStyle& style)
{
    style_ = style;
    // A repaint is enough, since font and padding are static and the size cannot change with the
    // style.
    update();
}

void ThemeButton::setTitleFits(bool allowsEmpty, bool lastWordFirst)
{
    fitting_ = FitText { .title = {}, .allowsEmpty = allowsEmpty, .lastWordFirst = lastWordFirst };
    updateGeometry();
    update();
}

QRectF ThemeButton::labelRect() const
{
    return QRectF(rect()).marginsRemoved(ThemeButtonStyle::padding);
}

const FitTextLayout& ThemeButton::fitLayout() const
{
    FitText fitText = fitting_.value_or(FitText {});
    fitText.title = text();
    // Checked at each use, so a changed text or font needs no separate reset; a rebuild replaces
    // the object behind references returned earlier.
    if (!fitLayout_ || !fitLayout_->isFor(fitText, font()))
        fitLayout_.emplace(fitText, font());
    return *fitLayout_;
}

QString ThemeButton::shownTitle() const
{
    return fitting_ ? fitLayout().choice(labelRect().width()) : text();
}

QSize ThemeButton::sizeForLabel(double labelWidth) const
{
    const QSizeF padded = QSizeF(labelWidth, QFontMetricsF(font()).height()).grownBy(ThemeButtonStyle::padding);
    // Rounded up so no fraction is lost: a label 40.2 wide plus 24 of side padding is 64.2, giving
    // 65.
    return QSize(static_cast<int>(std::ceil(padded.width())), static_cast<int>(std::ceil(padded.height())));
}

QSize ThemeButton::sizeHint() const
{
    return sizeForLabel(text());
}

QSize ThemeButton::sizeForLabel(const QString& label) const
{
    return sizeForLabel(QFontMetricsF(font()).horizontalAdvance(label));
}

QSize ThemeButton::minimumSizeHint() const
{
    return fitting_ ? sizeForLabel(fitLayout().lastFormWidth()) : sizeHint();
}

void ThemeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style_.paintFace(painter, rect(), isDown(), isEnabled());
    painter.setPen(style_.labelColor());
    painter.setFont(font());
    // One line at its natural width, centred; never wrapped or elided by Qt.
    painter.drawText(labelRect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, shownTitle());
}
