/*
 * Paints a button by hand and works out its title, action and enabled look from whether the
 * pointer is over it and which modifier keys are held. Entering starts a key monitor whose reports
 * change the held keys and repaint; leaving, hiding or opening the options menu removes it. The
 * flags and options are fetched through the inputs whenever they are needed, so their owner calls
 * refresh() after a change. A click passes on its own modifiers instead of the stored keys.
 */
#include "ui/evolve/EvolveButton.h"

#include "app/theme/ThemeColors.h"
#include "ui/evolve/EvolveOptionsButton.h"
#include "ui/evolve/ModifierKeyMonitor.h"
#include "ui/evolve/ShareLayout.h"
#include "ui/theme/ThemeButtonStyle.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Used for the pull-down's layout, the label's rectangle and the size hint alike, so that they
// agree on where the two parts meet.
constexpr double optionsFraction = 0.2;
constexpr double markerSpacing = 4;
const QString marker = QStringLiteral("●");

} // namespace

// The pull-down is built from the stored inputs_, not from the parameter, which has been moved
// from by then. This relies on inputs_ being declared before options_.
EvolveButton::EvolveButton(const ThemeColors& colors, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , inputs_(std::move(inputs))
    , options_(new EvolveOptionsButton(inputs_.options, inputs_.isModeFixed))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(EvolveControls::buttonToolTip());
    auto* trailing = new ShareLayout(optionsFraction, true, this);
    trailing->addWidget(options_);
    connect(&colors, &ThemeColors::evolveChanged, this, qOverload<>(&QWidget::update));
    // The open options menu has the pointer, and the button hears of no
    // leave: it counts as left while the menu is open, and as entered again
    // only if the pointer is over it once the menu has closed.
    connect(&options_->menu(), &QMenu::aboutToShow, this, &EvolveButton::clearButtonHover);
    connect(&options_->menu(), &QMenu::aboutToHide, this, [this] {
        // Queued, so the pointer is checked from the event loop after the menu's closing signal
        // has been handled. The button may have been hidden by then, hence the visibility test.
        QMetaObject::invokeMethod(this, [this] {
            if (isVisible() && rect().contains(mapFromGlobal(QCursor::pos())))
                setButtonHover(true);
        }, Qt::QueuedConnection);
    });
}

EvolveButton::~EvolveButton()
{
    // The monitor is created without a parent, so the button has to delete it.
    delete keyMonitor_;
}

EvolveControls::ActionKind EvolveButton::actionKind() const
{
    return EvolveControls::actionKind(buttonIsHovered_, heldKeys_);
}

QString EvolveButton::title() const
{
    return EvolveControls::buttonTitle(actionKind());
}

bool EvolveButton::showsMarker() const
{
    return inputs_.options.get().differsFromDefault();
}

bool EvolveButton::isActionEnabled() const
{
    // Without a flags function, default-constructed flags are used.
    return EvolveControls::isEnabled(actionKind(), inputs_.flags ? inputs_.flags() : EvolveControls::Flags {});
}

void EvolveButton::setButtonHover(bool hovering)
{
    buttonIsHovered_ = hovering;
    // The old monitor goes before a new one is made, so entering twice in a row still leaves a
    // single one. Deleting null does nothing.
    delete keyMonitor_;
    keyMonitor_ = nullptr;
    if (!hovering) {
        heldKeys_ = {};
        update();
        return;
    }
    // Keys pressed before the pointer came in are picked up here, so the title is right from the
    // first paint.
    heldKeys_ = EvolveControls::heldKeys(QGuiApplication::queryKeyboardModifiers());
    keyMonitor_ = new ModifierKeyMonitor([this](Qt::KeyboardModifiers held) { updateHeldKeys(held); });
    update();
}

void EvolveButton::updateHeldKeys(Qt::KeyboardModifiers modifiers)
{
    // Reduced by the same function as the stored keys, so the comparison is between like values,
    // and a report that changes nothing relevant causes no repaint.
    const Qt::KeyboardModifiers held = EvolveControls::heldKeys(modifiers);
    if (held == heldKeys_)
        return;
    heldKeys_ = held;
    update();
}

void EvolveButton::clearButtonHover()
{
    buttonIsHovered_ = false;
    delete keyMonitor_;
    keyMonitor_ = nullptr;
    heldKeys_ = {};
    update();
}

void EvolveButton::performEvolveClick(Qt::KeyboardModifiers modifiers)
{
    // The flags are fetched anew, so the click is judged by the state at that moment and not by
    // the one last painted.
    EvolveControls::performClick(modifiers, inputs_.flags ? inputs_.flags() : EvolveControls::Flags {}, inputs_.actions);
}

void EvolveButton::refresh()
{
    // The marker may have come or gone, which changes the width in sizeHint(), so the layout has
    // to ask again.
    updateGeometry();
    update();
}

double EvolveButton::labelWidth() const
{
    // Must add up the same parts as paintEvent() draws, since the centring there depends on it: a
    // title 90 wide with a marker 10 wide gives 90 + 4 + 10 = 104.
    const QFontMetricsF metrics(ThemeButtonStyle::font());
    double width = metrics.horizontalAdvance(title());
    if (showsMarker())
        width += markerSpacing + metrics.horizontalAdvance(marker);
    return width;
}

QRectF EvolveButton::labelRect() const
{
    const QRectF inside = QRectF(rect()).marginsRemoved(ThemeButtonStyle::padding);
    return ShareLayout::placement(optionsFraction, false, inside);
}

QSize EvolveButton::sizeHint() const
{
    const QMarginsF padding = ThemeButtonStyle::padding;
    const double textHeight = QFontMetricsF(ThemeButtonStyle::font()).height();
    const QSizeF label = ShareLayout::sizeThatFits(optionsFraction, false, std::nullopt,
        [this, textHeight](std::optional<double>) { return QSizeF(labelWidth(), textHeight); });
    // Rounded up, so that the whole-pixel size does not fall short of the text: 104.2 becomes 105.
    return { static_cast<int>(std::ceil(label.width() + padding.left() + padding.right())),
        static_cast<int>(std::ceil(label.height() + padding.top() + padding.bottom())) };
}

QSize EvolveButton::minimumSizeHint() const
{
    // A layout may squeeze the button narrower than its title, but not lower than its text and
    // padding need.
    return { 80, sizeHint().height() };
}

void EvolveButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ThemeButtonStyle style { ThemeButtonStyle::Kind::prominent, colors_.evolve() };
    style.paintFace(painter, rect(), isPressed_, isActionEnabled());

    painter.setFont(ThemeButtonStyle::font());
    painter.setPen(style.labelColor());
    const QFontMetricsF metrics(ThemeButtonStyle::font());
    const QRectF share = labelRect();
    const QString text = title();
    // Title and marker centred together in the label's share, on one line.
    double x = share.center().x() - labelWidth() / 2;
    const double titleWidth = metrics.horizontalAdvance(text);
    painter.drawText(QRectF(x, share.top(), titleWidth, share.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text);
    if (showsMarker()) {
        // With the share centred on 60 and a label 104 wide, the title starts at 8; a title 90
        // wide puts the marker at 8 + 90 + 4 = 102, and it ends at 112, as far from the centre as
        // the start.
        x += titleWidth + markerSpacing;
        painter.drawText(QRectF(x, share.top(), metrics.horizontalAdvance(marker), share.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, marker);
    }
}

void EvolveButton::enterEvent(QEnterEvent* event)
{
    setButtonHover(true);
    QWidget::enterEvent(event);
}

void EvolveButton::leaveEvent(QEvent* event)
{
    setButtonHover(false);
    QWidget::leaveEvent(event);
}

void EvolveButton::hideEvent(QHideEvent* event)
{
    clearButtonHover();
    QWidget::hideEvent(event);
}

void EvolveButton::mousePressEvent(QMouseEvent* event)
{
    // A press on a disabled button leaves isPressed_ false, so the release that follows does
    // nothing either.
    if (event->button() != Qt::LeftButton || !isActionEnabled())
        return;
    isPressed_ = true;
    update();
}

void EvolveButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isPressed_)
        return;
    // Cleared wherever the release happens, so dragging off the button lets its face up again
    // without running anything.
    isPressed_ = false;
    update();
    // Asked again because the enabled state may have changed since the press, for instance through
    // the modifier keys.
    if (rect().contains(event->position().toPoint()) && isActionEnabled())
        performEvolveClick(event->modifiers());
}
