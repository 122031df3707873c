#pragma once

#include "app/parameters/Binding.h"

#include <QPen>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CardTitle;
class KnobView;
class LFOBadge;
class QMenu;
class ThemeColors;

// A parameter's card: a 58 pt knob with the title under it, 10 pt of padding
// and, with a frame, a rounded background and outline. The frame is the lit
// switch: a click anywhere on the card (the knob included, a drag never)
// toggles `isSelected`, unless its modifiers belong to the knob (Ctrl with a
// default, Alt+Shift with an LFO). The card takes LFOs dropped on it as plain
// text "lfo:N" (N 0…7), shows the connected LFO as a badge in its top right
// corner, and offers "Remove LFO" and "Remove" in its context menu.
//
// Holds no model: values are read through the bindings at every paint (call
// refresh() when they changed elsewhere) and written through them. The
// closures (a drop, a menu item) run from the event loop shortly after, never
// inside the card's own event handling, so they may delete the card; a card
// deleted before then calls nothing. Main thread only.
class KnobCard : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        // Draws the framed background brighter.
        bool isHighlighted = false;
        // Background, outline and the lit switch.
        bool hasFrame = false;
        Binding<double> value = Binding<double>::constant(0);
        double lower = 0;
        double upper = 1;
        // The text in the knob, read at every paint; none: two decimals.
        std::function<QString()> valueText;
        std::optional<double> defaultValue;
        // The lit flag; a constant false for a card without frame.
        Binding<bool> isSelected = Binding<bool>::constant(false);
        // Zero-based index of the connected LFO; with it the knob shows the
        // ring of `lfoAmount` and takes the amount gestures.
        std::optional<int> lfoIndex;
        std::optional<Binding<double>> lfoAmount;
        std::optional<Binding<bool>> lfoBipolar;
        // Called with the index of an LFO dropped on the card; none: the card
        // refuses drops.
        std::function<void(int)> onDropLFO;
        std::function<void()> onRemoveLFO;
        std::function<void()> onRemove;
    };

    KnobCard(const ThemeColors& colors, Fields fields, QWidget* parent = nullptr);
    ~KnobCard() override;

    const Fields& fields() const { return fields_; }
    void setFields(Fields fields);
    // Repaints from the bindings.
    void refresh();

    KnobView* knob() const { return knob_; }
    LFOBadge* lfoBadge() const { return badge_; }
    // Whether a plain-text drag is over the card.
    bool isDropTargeted() const { return isDropTargeted_; }
    // The hover help (also the tool tip); empty for none.
    QString helpText() const;
    // The outline's colour and width; no pen without a frame.
    QPen frameOutline() const;
    // The context menu, or none when it would have no items. Its actions call
    // the closures from the event loop.
    std::unique_ptr<QMenu> makeContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applyFields();
    void handleTap(Qt::KeyboardModifiers modifiers);
    void setDropTargeted(bool targeted);
    void placeBadge();

    const ThemeColors& colors_;
    Fields fields_;
    KnobView* knob_;
    CardTitle* title_;
    LFOBadge* badge_;
    bool isDropTargeted_ = false;
    std::optional<QPointF> pressPoint_; // global, while a click on the card may be on its way
};
