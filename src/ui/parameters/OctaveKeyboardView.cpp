/*
 * Paints a one-octave keyboard and lays an invisible button over each key to take its clicks. The
 * note mask stays behind `mask_`: a click reads it, switches one note and writes it back, and the
 * repaint reads it again. Buttons and painting take their places from the same
 * OctaveKeyboardLayout::keyRect(), and both go through the white keys before the black.
 */
#include "ui/parameters/OctaveKeyboardView.h"

#include "app/parameters/OctaveKeyboardLayout.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemePalette.h"

#include <QAbstractButton>
#include <QPainter>

namespace {

constexpr double keyCornerRadius = 3;

// A key's click zone and its name for assistive tools; the keyboard paints it.
class KeyButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Left empty on purpose: children are painted after their parent, so anything drawn here would
    // cover the key.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

OctaveKeyboardView::OctaveKeyboardView(const ThemeColors& colors, Binding<int> mask, QWidget* parent)
    : QWidget(parent)
    , colors_(colors)
    , mask_(std::move(mask))
{
    setToolTip(OctaveKeyboardLayout::toolTip());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // White keys first, so that the black keys lie on top and take the clicks
    // where they cover a white key.
    for (const bool black : { false, true })
        for (int note = 0; note < OctaveKeyboardLayout::noteCount; ++note) {
            if (OctaveKeyboardLayout::isBlackKey[static_cast<size_t>(note)] != black)
                continue;
            auto* key = new KeyButton(this);
            key->setAccessibleName(OctaveKeyboardLayout::keyLabel(note));
            // A click on a key leaves the keyboard focus where it was.
            key->setFocusPolicy(Qt::NoFocus);
            connect(key, &QAbstractButton::clicked, this, [this, note] { toggle(note); });
            // Stored by note, not by the order of making, which puts all white keys first.
            keys_[static_cast<size_t>(note)] = key;
        }
    connect(&colors, &ThemeColors::accentChanged, this, [this] { update(); });
}

void OctaveKeyboardView::setMask(Binding<int> mask)
{
    mask_ = std::move(mask);
    update();
}

QSize OctaveKeyboardView::sizeHint() const
{
    return { 280, static_cast<int>(OctaveKeyboardLayout::height) };
}

QSize OctaveKeyboardView::minimumSizeHint() const
{
    return { 70, static_cast<int>(OctaveKeyboardLayout::height) };
}

// Reads the mask at the click, so changes made elsewhere since the last paint are kept. The
// binding doesn't report back, hence the update().
void OctaveKeyboardView::toggle(int note)
{
    mask_.set(OctaveKeyboardLayout::toggled(mask_.get(), note));
    update();
}

void OctaveKeyboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeKeys();
}

// Called from resizeEvent() only; Qt sends one before the widget is first shown, so the
// constructor need not place the keys. Click zones are rounded to whole pixels, while the painted
// keys keep their fractions.
void OctaveKeyboardView::placeKeys()
{
    for (int note = 0; note < OctaveKeyboardLayout::noteCount; ++note)
        keys_[static_cast<size_t>(note)]->setGeometry(
            OctaveKeyboardLayout::keyRect(note, width(), height()).toRect());
}

void OctaveKeyboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read once, so all keys of one paint show the same mask.
    const int mask = mask_.get();
    QPen outline(ThemePalette::line, 1);
    outline.setCapStyle(Qt::FlatCap);
    outline.setJoinStyle(Qt::MiterJoin);
    outline.setMiterLimit(10);
    // White keys first: the black ones lie on top of them.
    for (const bool black : { false, true })
        for (int note = 0; note < OctaveKeyboardLayout::noteCount; ++note) {
            if (OctaveKeyboardLayout::isBlackKey[static_cast<size_t>(note)] != black)
                continue;
            const QRectF key = OctaveKeyboardLayout::keyRect(note, width(), height());
            const QColor unlit = black ? ThemePalette::well : ThemePalette::controlRaised;
            painter.setPen(Qt::NoPen);
            painter.setBrush(OctaveKeyboardLayout::isLit(mask, note) ? colors_.accent() : unlit);
            painter.drawRoundedRect(key, keyCornerRadius, keyCornerRadius);
            // Stroked inside the border.
            painter.setPen(outline);
            // A pen of width 1 is centred on its path. Moving the path in by 0.5 keeps the stroke
            // within the key: on a key from 0 to 40 it covers 0 to 1 and 39 to 40. The radius
            // shrinks along with it, to 2.5.
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(key.adjusted(0.5, 0.5, -0.5, -0.5), keyCornerRadius - 0.5, keyCornerRadius - 0.5);
        }
}
