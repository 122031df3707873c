/*
 * Draws a small set of named line symbols as vector paths and turns them into icons. Each symbol
 * is a path in a unit square, paired in one table with a function that strokes or fills it.
 * paintSymbol() looks up the name and maps the unit square onto the wanted rectangle, and
 * symbolIcon() calls it to fill pixmaps for normal and double density. A new symbol needs a path
 * function and a table entry; symbolNames() and the lookup follow from the table.
 */
#include "ui/layout/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Every symbol is drawn in a unit square, y downwards.
QPainterPath checkmark()
{
    QPainterPath path;
    path.moveTo(0.16, 0.54);
    path.lineTo(0.40, 0.78);
    path.lineTo(0.86, 0.24);
    return path;
}

QPainterPath folder()
{
    QPainterPath path;
    path.moveTo(0.08, 0.78);
    path.lineTo(0.08, 0.24);
    path.quadTo(0.08, 0.18, 0.14, 0.18);
    path.lineTo(0.37, 0.18);
    path.lineTo(0.46, 0.27);
    path.lineTo(0.86, 0.27);
    path.quadTo(0.92, 0.27, 0.92, 0.33);
    path.lineTo(0.92, 0.78);
    path.quadTo(0.92, 0.84, 0.86, 0.84);
    path.lineTo(0.14, 0.84);
    path.quadTo(0.08, 0.84, 0.08, 0.78);
    // Closes the outline before the line across the front starts, so that line is a subpath of its
    // own.
    path.closeSubpath();
    path.moveTo(0.08, 0.38);
    path.lineTo(0.92, 0.38);
    return path;
}

QPainterPath shackle()
{
    QPainterPath path;
    path.moveTo(0.31, 0.46);
    path.lineTo(0.31, 0.33);
    // Qt counts angles anticlockwise from the right, so 180 starts at the left edge (0.31, 0.33)
    // and a sweep of -180 passes over the top to (0.69, 0.33). The legs end at 0.46, just below
    // the body's top edge at 0.45, so no gap shows.
    path.arcTo(QRectF(0.31, 0.14, 0.38, 0.38), 180, -180);
    path.lineTo(0.69, 0.46);
    return path;
}

QPainterPath lockBody()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0.19, 0.45, 0.62, 0.45), 0.08, 0.08);
    return path;
}

QPainterPath uturnArrowCircle()
{
    QPainterPath path;
    path.addEllipse(QPointF(0.5, 0.5), 0.43, 0.43);
    path.moveTo(0.38, 0.70);
    path.lineTo(0.56, 0.70);
    // Starts at the bottom of the box, (0.56, 0.70), and runs round the right side to its top,
    // (0.56, 0.40), where the shaft goes on to the arrow's tip.
    path.arcTo(QRectF(0.41, 0.40, 0.30, 0.30), 270, 180);
    path.lineTo(0.31, 0.40);
    path.moveTo(0.41, 0.30);
    path.lineTo(0.31, 0.40);
    path.lineTo(0.41, 0.50);
    return path;
}

// Eight teeth around a hub with a hole.
QPainterPath gear()
{
    constexpr int teeth = 8;
    constexpr double outer = 0.45;
    constexpr double inner = 0.34;
    constexpr double pi = 3.14159265358979323846;
    QPainterPath path;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        // Teeth are 45 degrees apart, the first pointing right. Around its middle a tooth spans
        // 22.5 * 0.62 = 13.95 degrees each way at the root and 22.5 * 0.36 = 8.1 at the top.
        const double middle = 2 * pi * tooth / teeth;
        // Each tooth spans a little under half its sector at the top, a little
        // over half at its root, so that its flanks slope.
        const std::array<std::pair<double, double>, 4> corners { {
            { middle - pi / teeth * 0.62, inner },
            { middle - pi / teeth * 0.36, outer },
            { middle + pi / teeth * 0.36, outer },
            { middle + pi / teeth * 0.62, inner },
        } };
        for (const auto& [angle, radius] : corners) {
            const QPointF point(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
            // Only the very first corner starts the path; the others are joined to it, so the
            // straight pieces between the teeth come from lineTo() as well.
            if (path.elementCount() == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
    }
    path.closeSubpath();
    path.addEllipse(QPointF(0.5, 0.5), 0.13, 0.13);
    return path;
}

// The width is in units of the square and grows with the symbol: 0.07 drawn at a side of 100 is 7
// wide.
QPen unitPen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

struct Symbol {
    QString name;
    // Paints in the unit square.
    void (*paint)(QPainter& painter, const QColor& color);
};

const std::vector<Symbol>& symbols()
{
    // Built on the first call and never changed, so the pointers findSymbol() hands out stay
    // valid.
    static const std::vector<Symbol> table {
        { QStringLiteral("checkmark"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(checkmark(), unitPen(color, 0.15)); } },
        { QStringLiteral("folder"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(folder(), unitPen(color, 0.07)); } },
        { QStringLiteral("lock"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(shackle(), unitPen(color, 0.08));
                painter.strokePath(lockBody(), unitPen(color, 0.07));
            } },
        { QStringLiteral("lock.fill"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(shackle(), unitPen(color, 0.08));
                // Filled without a stroke, so this body is smaller than the outlined one by half a
                // pen width, 0.035, on each side.
                painter.fillPath(lockBody(), color);
            } },
        { QStringLiteral("gearshape"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(gear(), unitPen(color, 0.07)); } },
        { QStringLiteral("arrow.uturn.backward.circle"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(uturnArrowCircle(), unitPen(color, 0.07));
            } },
    };
    return table;
}

const Symbol* findSymbol(const QString& name)
{
    for (const Symbol& symbol : symbols()) {
        if (symbol.name == name)
            return &symbol;
    }
    return nullptr;
}

} // namespace

const QStringList& symbolNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const Symbol& symbol : symbols())
            list.push_back(symbol.name);
        return list;
    }();
    return names;
}

bool paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    const Symbol* symbol = findSymbol(name);
    if (!symbol)
        return false;
    // The symbol stays square and centred: in a rectangle of 40 by 20 at the origin the side is 20
    // and the drawing starts at (10, 0).
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Has to precede scale(), since the offset is in the caller's units and not in unit squares.
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side, side);
    symbol->paint(painter, color);
    painter.restore();
    return true;
}

QIcon symbolIcon(const QString& name, int size, const QColor& color)
{
    if (!findSymbol(name) || size <= 0)
        return {};
    QIcon icon;
    for (const int density : { 1, 2 }) {
        QPixmap pixmap(size * density, size * density);
        // Set before the painter is opened, so that the painter works in logical units and the
        // same rectangle fills both pixmaps. At size 16 they have 16 and 32 pixels a side.
        pixmap.setDevicePixelRatio(density);
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, name, QRectF(0, 0, size, size), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
