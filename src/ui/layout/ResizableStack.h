#pragma once

#include "app/layout/StackLayout.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The 1-point line between two neighbouring visible panels, under a 9-point
// grab zone centred on it. Its drag is measured in screen coordinates, so it
// holds while the stack moves the divider under the pointer, and always from
// the extents it began with.
class PanelDivider : public QWidget {
    Q_OBJECT
public:
    // onDrag: translation along the axis (positive downwards or to the
    // right), and the two extents when the drag began.
    using DragAction = std::function<void(double translation, double startA, double startB)>;

    PanelDivider(StackAxis axis, DragAction onDrag, QWidget* parent = nullptr);

    StackAxis axis() const { return axis_; }
    double sizeA() const { return sizeA_; }
    double sizeB() const { return sizeB_; }
    void setSizes(double sizeA, double sizeB);
    // The extents the present drag began with; none between drags.
    const std::optional<std::pair<double, double>>& startSizes() const { return startSizes_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    StackAxis axis_;
    DragAction onDrag_;
    double sizeA_ = 0;
    double sizeB_ = 0;
    std::optional<QPointF> pressedAt_;
    bool dragging_ = false;
    std::optional<std::pair<double, double>> startSizes_;
};

// A hidden panel's 7-point band with a 1-point line across its middle, under
// a 13-point zone that shows the resize pointer. Presses pass through to the
// stack, whose own drag pulls the panel out.
class RevealStrip : public QWidget {
    Q_OBJECT
public:
    RevealStrip(StackAxis axis, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StackAxis axis_;
};

// Lays its panels along one axis with the extents of StackLayout, a divider
// between neighbouring visible panels and a reveal strip for each hidden one,
// and places them itself. It owns no sizes and no visibility: dragging a
// divider or a strip calls the owner's actions at once, on every change, and
// the owner hands back new items (setItems) for the next layout. Panels keep
// their widget, and its state, by id. Main thread only.
class ResizableStack : public QWidget {
    Q_OBJECT
public:
    ResizableStack(StackAxis axis, StackActions actions, QWidget* parent = nullptr);

    StackAxis axis() const { return axis_; }

    // The panels, hidden ones included; laid out again at once.
    void setItems(std::vector<StackItem> items);
    const std::vector<StackItem>& items() const { return items_; }

    // The panel widget shown for `id` while the id is among the visible items;
    // the stack takes it as its child. A widget that replaces another is
    // deleted later, never inside an event handler that may still use it.
    void setContent(const QString& id, QWidget* content);
    QWidget* content(const QString& id) const;

    const StackLayout& stackLayout() const { return layout_; }
    const StackDragState& dragState() const { return dragState_; }
    // The dividers in order, as the present layout shows them.
    std::vector<PanelDivider*> dividers() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();
    double extentAlongAxis() const;
    double along(const QPointF& point) const;
    // The band from `start` to `end` along the axis, across the whole stack.
    QRect band(double start, double end) const;
    void dividerDragged(const QString& idA, const QString& idB, double translation, double startA, double startB);

    StackAxis axis_;
    StackActions actions_;
    std::vector<StackItem> items_;
    StackLayout layout_;
    QHash<QString, QPointer<QWidget>> contents_;
    // Keyed by the ids of the items on either side: a divider keeps its drag
    // across layouts as long as both its items stay visible side by side.
    QHash<std::pair<QString, QString>, PanelDivider*> dividers_;
    std::vector<RevealStrip*> strips_;

    StackDragState dragState_;
    std::optional<QPointF> pressedAt_;
    bool dragging_ = false;
};
