#pragma once

#include <QColor>
#include <QMarginsF>
#include <QRectF>

#include <optional>

class QPainter;

// The look of a chain list row (a slot's row and the Add Plugin row): its
// content inset, and behind it a rounded background whose fill tells
// selection, keyboard focus and dragging apart. Neighbouring backgrounds
// stand 2 pt apart.
struct ChainRowStyle {
    bool isSelected = false;
    bool isFocused = false; // the chain has the keyboard focus
    bool isDragged = false; // this row's slot is being dragged

    static constexpr QMarginsF contentInsets { 6, 5, 6, 5 };
    static constexpr double cornerRadius = 5;
    static constexpr double backgroundInset = 1; // above and below

    bool operator==(const ChainRowStyle&) const = default;

    // The background's colour, its opacity in the alpha; none for no
    // background. A selected row keeps its selection tint while dragged.
    std::optional<QColor> fill() const;

    // Paints the background for a row occupying `rowRect`.
    void paintBackground(QPainter& painter, const QRectF& rowRect) const;
};
