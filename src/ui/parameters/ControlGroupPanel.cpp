/*
 * Paints a rounded fill behind a horizontal layout that places the cards it is given.
 */
#include "ui/parameters/ControlGroupPanel.h"

#include "app/theme/ThemePalette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int groupPadding = 10;
constexpr int groupSpacing = 8;
constexpr int narrowest = 192;
constexpr double groupCornerRadius = 6;

} // namespace

ControlGroupPanel::ControlGroupPanel(QWidget* parent)
    : QWidget(parent)
    , row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(groupPadding, groupPadding, groupPadding, groupPadding);
    row_->setSpacing(groupSpacing);
    row_->setAlignment(Qt::AlignTop);
    setMinimumWidth(narrowest);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ControlGroupPanel::addCard(QWidget* card)
{
    // The equal stretch of 1 shares out the width. Aligning to the top alone lets a card fill its
    // share sideways but keeps it from being stretched to the height of a taller neighbour.
    row_->addWidget(card, 1, Qt::AlignTop);
}

void ControlGroupPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemePalette::group);
    painter.drawRoundedRect(QRectF(rect()), groupCornerRadius, groupCornerRadius);
}
