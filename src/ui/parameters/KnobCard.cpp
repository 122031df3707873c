/*
 * Composes a knob, a title and an LFO badge into one card and paints the frame behind them.
 * applyFields hands one Fields value to the children, and refresh then repaints what is read
 * through bindings. A click arrives by two routes, the knob's tapped signal or the card's own
 * press, move and release handlers, and both end in handleTap. Drags of plain text pass through
 * enter, move, then leave or drop, sharing the hover flag that frameOutline reads. Drop and menu
 * closures are posted through zero timers bound to the card.
 */
#include "ui/parameters/KnobCard.h"

#include "app/parameters/KnobCardRules.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"
#include "ui/parameters/CardTitle.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/LFOBadge.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int cardPadding = 10;
constexpr int knobSide = 58;
constexpr int knobCardSpacing = 6;
constexpr double cardCornerRadius = 6;
constexpr double badgeInset = 5;
constexpr double clickTravel = 1; // points: more is a drag, which never toggles

} // namespace

// The children get the card as parent, so Qt deletes them with it. The title starts empty and the
// badge without text; applyFields at the end fills both, which is why it must run after the layout
// is built.
KnobCard::KnobCard(const ThemeColors& colors, Fields fields, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , fields_(std::move(fields))
    , knob_(new KnobView(colors, this))
    , title_(new CardTitle({}, false, this))
    , badge_(new LFOBadge(colors, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    layout->setSpacing(knobCardSpacing);
    knob_->setFixedSize(knobSide, knobSide);
    layout->addWidget(knob_, 0, Qt::AlignHCenter);
    layout->addWidget(title_);
    // The badge is outside the layout and may overlap the other children, so it has to stay on top
    // of them.
    badge_->raise();
    setAcceptDrops(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(knob_, &KnobView::tapped, this, &KnobCard::handleTap);
    // The knob listens to the theme itself; this repaint is for the card's outline, which uses the
    // accent when selected and the modulation colour under a drag.
    const auto repaint = [this] { update(); };
    connect(&colors, &ThemeColors::accentChanged, this, repaint);
    connect(&colors, &ThemeColors::modulationChanged, this, repaint);
    applyFields();
}

KnobCard::~KnobCard() = default;

void KnobCard::setFields(Fields fields)
{
    fields_ = std::move(fields);
    applyFields();
}

void KnobCard::applyFields()
{
    // The two empty members are the modulation amount and the bipolar flag. They stay empty
    // without an LFO even if the fields carry them.
    KnobBindings bindings { fields_.value, fields_.lower, fields_.upper, fields_.defaultValue, {}, {} };
    // Without an LFO the knob shows no ring and takes no amount gestures.
    if (fields_.lfoIndex) {
        bindings.modulationAmount = fields_.lfoAmount;
        bindings.modulationBipolar = fields_.lfoBipolar;
    }
    knob_->setBindings(std::move(bindings));
    knob_->setValueText(fields_.valueText);
    title_->setText(fields_.title);
    badge_->setVisible(fields_.lfoIndex.has_value());
    if (fields_.lfoIndex)
        badge_->setText(KnobCardRules::lfoBadgeText(*fields_.lfoIndex));
    // Must follow setText: the badge is aligned by its right edge, so a new text width moves its
    // left edge.
    placeBadge();
    refresh();
}

// The tool tip is a stored string that depends on the selection, so it is rebuilt here, while
// colours and values are read again when painting.
void KnobCard::refresh()
{
    setToolTip(helpText());
    knob_->update();
    update();
}

QString KnobCard::helpText() const
{
    return KnobCardRules::helpText(fields_.lfoIndex.has_value(), fields_.hasFrame, fields_.isSelected.get());
}

QPen KnobCard::frameOutline() const
{
    if (!fields_.hasFrame)
        return Qt::NoPen;
    const bool isSelected = fields_.isSelected.get();
    // A drag over the card wins over the selection, so a selected card shows the modulation colour
    // until the drag leaves or drops.
    const QColor color = isDropTargeted_ ? colors_.modulation() : isSelected ? colors_.accent() : ThemePalette::line;
    QPen pen(color, isSelected || isDropTargeted_ ? 1.3 : 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Keeps the badge 5 points from the top and right edges. On a card 100 wide, a badge 30 wide lands
// at x = 100 - 5 - 30 = 65. Needed after each resize and each change of the badge's text.
void KnobCard::placeBadge()
{
    badge_->resize(badge_->sizeHint());
    badge_->move(static_cast<int>(std::lround(width() - badgeInset - badge_->width())), static_cast<int>(badgeInset));
}

void KnobCard::resizeEvent(QResizeEvent* event)
{
    placeBadge();
    QWidget::resizeEvent(event);
}

void KnobCard::paintEvent(QPaintEvent*)
{
    if (!fields_.hasFrame)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fields_.isHighlighted ? ThemePalette::white30 : ThemePalette::control);
    painter.drawRoundedRect(card, cardCornerRadius, cardCornerRadius);
    // Stroked inside the border: the outline's outer edge is the background's.
    const QPen outline = frameOutline();
    // A pen is centred on its path, so the path moves in by half the width. At 1.3 wide that is
    // 0.65, and the radius becomes 5.35, which puts the stroke's outer edge back on the radius of
    // 6.
    const double half = outline.widthF() / 2;
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(half, half, -half, -half), cardCornerRadius - half, cardCornerRadius - half);
}

// The rules decide from the LFO, the default value and the modifiers whether this click belongs to
// the card. The flag is flipped through its binding, and the refresh is needed because the card
// only sees a new value when it reads again.
void KnobCard::handleTap(Qt::KeyboardModifiers modifiers)
{
    if (!KnobCardRules::tapTogglesSelection(fields_.lfoIndex.has_value(), fields_.defaultValue.has_value(), modifiers))
        return;
    fields_.isSelected.set(!fields_.isSelected.get());
    refresh();
}

// Reached for presses beside the knob and for those the knob ignores, such as in its corners. A
// left press stays accepted, so Qt sends the moves and the release here too.
void KnobCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressPoint_ = event->globalPosition();
}

// As on the knob, a quick second press is a press: two quick clicks toggle twice.
void KnobCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void KnobCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressPoint_)
        return;
    const QPointF travel = event->globalPosition() - *pressPoint_;
    // Forgetting the press is final: moving back to the start does not make it a click again. A
    // travel of (0.8, 0.8) measures about 1.13 and cancels; (0.5, 0.5) measures about 0.71 and
    // does not.
    if (std::hypot(travel.x(), travel.y()) >= clickTravel)
        pressPoint_.reset();
}

void KnobCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressPoint_) {
        event->ignore();
        return;
    }
    // The release can lie elsewhere than the last move, so its own position goes through the
    // travel check before the click is judged.
    mouseMoveEvent(event);
    const bool isClick = pressPoint_.has_value() && rect().contains(event->position().toPoint());
    pressPoint_.reset();
    if (isClick)
        handleTap(event->modifiers());
}

// The rules pick the items from what is connected and which closures are set. The caller owns the
// menu; null means there is nothing to offer.
std::unique_ptr<QMenu> KnobCard::makeContextMenu()
{
    const std::vector<KnobCardRules::MenuItem> items = KnobCardRules::menuItems(
        fields_.lfoIndex.has_value(), static_cast<bool>(fields_.onRemoveLFO), static_cast<bool>(fields_.onRemove));
    if (items.empty())
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    for (const KnobCardRules::MenuItem item : items) {
        // A copy, so an open menu keeps the closure it was built with even if setFields replaces
        // the fields meanwhile.
        const std::function<void()> action
            = item == KnobCardRules::MenuItem::removeLFO ? fields_.onRemoveLFO : fields_.onRemove;
        // The card is the context of both the connection and the timer, so deleting it drops a
        // pending call.
        menu->addAction(KnobCardRules::menuTitle(item), this,
            [this, action] { QTimer::singleShot(0, this, action); });
    }
    return menu;
}

void KnobCard::contextMenuEvent(QContextMenuEvent* event)
{
    // Held here until exec returns, which is when the menu has closed.
    const std::unique_ptr<QMenu> menu = makeContextMenu();
    if (!menu) {
        event->ignore();
        return;
    }
    menu->exec(event->globalPos());
}

void KnobCard::setDropTargeted(bool targeted)
{
    if (targeted == isDropTargeted_)
        return;
    isDropTargeted_ = targeted;
    update();
}

// Every plain-text drag is tracked, for the hover outline; only a card with
// onDropLFO lets it drop.
void KnobCard::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Qt sends the later move, leave and drop events only to a widget that accepted the enter.
    event->accept();
    setDropTargeted(true);
}

void KnobCard::dragMoveEvent(QDragMoveEvent* event)
{
    if (fields_.onDropLFO)
        event->acceptProposedAction();
    else
        event->ignore();
}

void KnobCard::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargeted(false);
}

void KnobCard::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the hover outline is cleared here, also when the
    // drop is refused.
    setDropTargeted(false);
    if (!fields_.onDropLFO || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Text that yields no index calls nothing. The closure and the index are captured by value, so
    // the posted call does not depend on the fields still being the same.
    if (const std::optional<int> index = KnobCardRules::lfoIndexFromPayload(event->mimeData()->text()))
        QTimer::singleShot(0, this, [onDropLFO = fields_.onDropLFO, i = *index] { onDropLFO(i); });
}
