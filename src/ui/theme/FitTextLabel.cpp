/*
 * Shows the form of a title that fits, using a FitTextLayout kept in layout_ and rebuilt on
 * demand. The size hints and the painting read it through layout(), so the setters need not clear
 * it. A changed title, flag or font is noticed there by isFor.
 */
#include "ui/theme/FitTextLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

FitTextLabel::FitTextLabel(const QString& title, bool allowsEmpty, QWidget* parent)
    : QWidget(parent)
    , fitText_ { title, allowsEmpty }
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FitTextLabel::setTitle(const QString& title)
{
    if (title == fitText_.title)
        return;
    fitText_.title = title;
    changed();
}

void FitTextLabel::setAllowsEmpty(bool allowsEmpty)
{
    if (allowsEmpty == fitText_.allowsEmpty)
        return;
    fitText_.allowsEmpty = allowsEmpty;
    changed();
}

void FitTextLabel::changed()
{
    // The size hints depend on the title and the flag, so the parent's layout has to ask for them
    // again; a repaint alone would keep the old size.
    updateGeometry();
    update();
}

const FitTextLayout& FitTextLabel::layout() const
{
    if (!layout_ || !layout_->isFor(fitText_, font()))
        layout_.emplace(fitText_, font());
    return *layout_;
}

QString FitTextLabel::shownText() const
{
    return layout().choice(width());
}

QSize FitTextLabel::sizeFor(double width) const
{
    // Rounded up, so that a form 40.2 wide gets 41 and still fits.
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

QSize FitTextLabel::sizeHint() const
{
    return sizeFor(layout().titleWidth());
}

QSize FitTextLabel::minimumSizeHint() const
{
    return sizeFor(layout().lastFormWidth());
}

void FitTextLabel::changeEvent(QEvent* event)
{
    // A new font changes the measured widths and so both size hints.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void FitTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, shownText());
}
