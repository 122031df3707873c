#pragma once

#include "app/parameters/KnobGesture.h"
#include "app/parameters/KnobMath.h"
#include "ui/parameters/TabularText.h"

#include <QWidget>

#include <functional>
#include <optional>

class ThemeColors;

// The rotary control: a 270° arc showing the value, the value as text in the
// middle and, with a modulation amount bound, an outer ring showing the span
// the LFO sweeps. It draws in the largest square at the top left of its area;
// only the circle filling that square takes the pointer, so a press in a
// corner goes to the widget below.
//
// Input is forwarded to a KnobGesture, each step with the modifiers of its own
// event: a vertical drag (starting after 1 pt of travel, measured from the
// press point) changes the value, finely with Shift, or the modulation amount
// when Alt is held at the first step; a click (a release without a drag) may
// reset the value (Ctrl) or toggle bipolar (Alt+Shift). There is no double
// click: a quick second click is another click. Some window managers take
// Alt+drag for moving windows; the binding stays, as the users of those
// desktops can free it there.
//
// The knob keeps no value: it reads and writes its bindings, and repaints
// after its own writes and when the theme colours change; call update() when
// a bound value changed elsewhere. Main thread only.
class KnobView : public QWidget {
    Q_OBJECT
public:
    enum class ColorSlot { accent, evolve };

    explicit KnobView(const ThemeColors& colors, QWidget* parent = nullptr);

    const KnobBindings& bindings() const { return bindings_; }
    void setBindings(KnobBindings bindings);
    // The text in the middle, read at every paint; none: the value with two
    // decimals.
    void setValueText(std::function<QString()> valueText);
    ColorSlot colorSlot() const { return colorSlot_; }
    void setColorSlot(ColorSlot slot);

    KnobGeometry knobGeometry() const;
    // The text as drawn: elided when it does not fit even at half its size.
    QString shownValueText() const;
    // The factor the text is drawn at: 1, down to 0.5 when it does not fit.
    double valueTextScale() const;

    QSize sizeHint() const override;

signals:
    // A click on the knob ended, after the knob's own click rule ran; with the
    // modifiers of the release.
    void tapped(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The value text laid out for one text, size and box, kept while they stay.
    struct TextLayout {
        QString text;
        double fontSize = -1;
        double boxWidth = -1;
        TabularText shown;
        double scale = 1;
        double baseline = 0; // from the box's vertical centre, before scaling
    };

    const TextLayout& textLayout(const KnobGeometry& geometry) const;
    QString valueText() const;
    // One step of the pointer's gesture; starts the drag once it travelled 1 pt.
    void step(const QMouseEvent& event);

    const ThemeColors& colors_;
    KnobBindings bindings_;
    std::function<QString()> valueText_;
    ColorSlot colorSlot_ = ColorSlot::accent;
    KnobGesture gesture_;
    std::optional<QPointF> pressPoint_; // global, while the left button is down
    bool isDragging_ = false;
    mutable TextLayout textLayout_;
};
