/*
 * Puts a control of fixed size above its title in a column without margins, so the card's height
 * is the control, the gap and the title.
 */
#include "ui/parameters/ControlCard.h"

#include "ui/parameters/CardTitle.h"

#include <QVBoxLayout>

namespace {

constexpr int contentSide = 58;
constexpr int controlCardSpacing = 6;

} // namespace

ControlCard::ControlCard(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , content_(content)
    , title_(new CardTitle(title, true, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(controlCardSpacing);
    content_->setParent(this);
    content_->setFixedSize(contentSide, contentSide);
    layout->addWidget(content_, 0, Qt::AlignHCenter);
    // Added without an alignment, the title gets the card's full width to wrap in, while the
    // control above keeps its size.
    layout->addWidget(title_);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}
