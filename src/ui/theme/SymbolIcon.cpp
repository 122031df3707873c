/*
 * Paints named symbols in a chosen colour. A name is first looked up in a table of symbols built
 * from painter paths, then among SVG resources. The path functions describe shapes in a unit
 * square, and paintSymbol moves and scales the painter so that it fills the largest centred square
 * of the target. SVG symbols are instead rendered to an image at the device's resolution,
 * recoloured and drawn. symbolIcon runs paintSymbol on two pixmaps to make an icon. The table, the
 * name list and the SVG renderers are built on first use and kept.
 */
#include "ui/theme/SymbolIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Every symbol is drawn in a unit square, y downwards.
QPainterPath checkmark()
{
    // One open stroke of two legs; the round caps and joins of unitPen give it its soft ends.
    QPainterPath path;
    path.moveTo(0.16, 0.54);
    path.lineTo(0.40, 0.78);
    path.lineTo(0.86, 0.24);
    return path;
}

// The folder's outline, tab included, closed.
QPainterPath folderBody(const QRectF& box = QRectF(0.08, 0.18, 0.84, 0.66))
{
    // Laid out in the unit square, then fitted into `box`.
    QPainterPath path;
    // The corner curves look uneven here, 0.0714 across and 0.0909 down, but the default box
    // scales both to 0.06 (0.0714 × 0.84 and 0.0909 × 0.66), so the corners come out even there.
    path.moveTo(0.0, 0.9091);
    path.lineTo(0.0, 0.0909);
    path.quadTo(0.0, 0.0, 0.0714, 0.0);
    path.lineTo(0.3452, 0.0);
    path.lineTo(0.4524, 0.1364);
    path.lineTo(0.9286, 0.1364);
    path.quadTo(1.0, 0.1364, 1.0, 0.2273);
    path.lineTo(1.0, 0.9091);
    path.quadTo(1.0, 1.0, 0.9286, 1.0);
    path.lineTo(0.0714, 1.0);
    path.quadTo(0.0, 1.0, 0.0, 0.9091);
    path.closeSubpath();
    // Scales by the box's size, then moves to its top left: the step of the tab at (0.4524,
    // 0.1364) lands at about (0.46, 0.27) in the default box.
    return QTransform(box.width(), 0, 0, box.height(), box.left(), box.top()).map(path);
}

QPainterPath folder()
{
    QPainterPath path = folderBody();
    // The line runs from the left edge of folderBody's default box to its right edge, so it has to
    // change with that box.
    path.moveTo(0.08, 0.38);
    path.lineTo(0.92, 0.38);
    return path;
}

// Drawn over folderBody in its default box, below the lower top edge at 0.27. Shaft and head are
// separate strokes that meet near (0.5, 0.45).
QPainterPath arrowUpInFolder()
{
    QPainterPath path;
    path.moveTo(0.5, 0.74);
    path.lineTo(0.5, 0.46);
    path.moveTo(0.38, 0.57);
    path.lineTo(0.5, 0.45);
    path.lineTo(0.62, 0.57);
    return path;
}

// A fish swimming left: a round body and a forked tail.
QPainterPath fish()
{
    QPainterPath path;
    path.addEllipse(QPointF(0.42, 0.5), 0.34, 0.22);
    path.moveTo(0.68, 0.5);
    path.lineTo(0.94, 0.28);
    path.lineTo(0.88, 0.5);
    path.lineTo(0.94, 0.72);
    path.closeSubpath();
    // The tail starts at 0.68, inside the body, which reaches to 0.76. Both outlines run
    // clockwise, so the winding rule fills the overlap; Qt's default odd-even rule would leave a
    // hole there.
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath shackle()
{
    QPainterPath path;
    path.moveTo(0.31, 0.46);
    path.lineTo(0.31, 0.33);
    // Qt counts angles anticlockwise from three o'clock, so 180 with a sweep of −180 goes from the
    // left leg over the top to the right one, ending at (0.69, 0.33).
    path.arcTo(QRectF(0.31, 0.14, 0.38, 0.38), 180, -180);
    path.lineTo(0.69, 0.46);
    return path;
}

QPainterPath lockBody()
{
    QPainterPath path;
    // The top edge at 0.45 lies just above the shackle's feet at 0.46, so the two parts join
    // without a gap.
    path.addRoundedRect(QRectF(0.19, 0.45, 0.62, 0.45), 0.08, 0.08);
    return path;
}

QPainterPath uturnArrowCircle()
{
    QPainterPath path;
    path.addEllipse(QPointF(0.5, 0.5), 0.43, 0.43);
    path.moveTo(0.38, 0.70);
    path.lineTo(0.56, 0.70);
    // Starts at the bottom of the arc's square, (0.56, 0.70), where the line before it ended, and
    // swings round the right side to the top, (0.56, 0.40).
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
        // The teeth are 45° apart, the first one centred on the right. Joining the last root
        // corner of one tooth to the first of the next draws the valley between them.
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
            // Only the very first of the 32 corners starts the outline; a lineTo there would draw
            // a spoke from the square's origin.
            if (path.elementCount() == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
    }
    path.closeSubpath();
    // Added after the outline is closed, as a subpath of its own. The gear is stroked, not filled,
    // so the hole appears as a ring.
    path.addEllipse(QPointF(0.5, 0.5), 0.13, 0.13);
    return path;
}

// Tip at the bottom left (where a cursor's hot spot goes), end at the top right.
QPainterPath pencil()
{
    QPainterPath path;
    path.moveTo(0.06, 0.94); // the tip
    path.lineTo(0.294, 0.862);
    path.lineTo(0.916, 0.240);
    path.lineTo(0.760, 0.084);
    path.lineTo(0.138, 0.706);
    path.closeSubpath();
    path.moveTo(0.138, 0.706); // where the wood begins
    path.lineTo(0.294, 0.862);
    // Both ends lie on the long edges of the shaft, where x + y is 0.844 on one side and 1.156 on
    // the other; a moved band has to keep these sums.
    path.moveTo(0.633, 0.211); // the band before the end
    path.lineTo(0.789, 0.367);
    return path;
}

QPainterPath playTriangle()
{
    QPainterPath path;
    // The left edge is nearer the middle than the tip is to the right edge, 0.26 against 0.16,
    // which balances the heavy side of the triangle.
    path.moveTo(0.26, 0.16);
    path.lineTo(0.84, 0.50);
    path.lineTo(0.26, 0.84);
    path.closeSubpath();
    return path;
}

// A U-turn arrow pointing left; mirrored, it points right.
QPainterPath uturnArrow()
{
    QPainterPath path;
    path.moveTo(0.30, 0.80);
    path.lineTo(0.60, 0.80);
    // The arc starts at (0.61, 0.80), and arcTo bridges the short step from 0.60 with a line. It
    // ends at (0.61, 0.34), level with the arrow's tip.
    path.arcTo(QRectF(0.38, 0.34, 0.46, 0.46), 270, 180);
    path.lineTo(0.16, 0.34);
    path.moveTo(0.32, 0.18);
    path.lineTo(0.16, 0.34);
    path.lineTo(0.32, 0.50);
    return path;
}

// A line across the square with a head at both ends; turned, it runs up and down.
QPainterPath doubleArrow()
{
    QPainterPath path;
    // Symmetric about 0.5 both ways, so swapping x and y in turned() gives a centred upright
    // arrow.
    path.moveTo(0.10, 0.50);
    path.lineTo(0.90, 0.50);
    path.moveTo(0.26, 0.34);
    path.lineTo(0.10, 0.50);
    path.lineTo(0.26, 0.66);
    path.moveTo(0.74, 0.34);
    path.lineTo(0.90, 0.50);
    path.lineTo(0.74, 0.66);
    return path;
}

// The minus bar is part of both forms, and `plus` adds the upright that crosses it. Both bars run
// from 0.29 to 0.55 and so are centred on the lens at 0.42.
QPainterPath magnifyingGlass(bool plus)
{
    QPainterPath path;
    path.addEllipse(QPointF(0.42, 0.42), 0.28, 0.28);
    // The handle starts about 0.30 from the lens's centre, just outside its radius of 0.28, so it
    // touches the rim without entering the glass.
    path.moveTo(0.63, 0.63);
    path.lineTo(0.88, 0.88);
    path.moveTo(0.29, 0.42);
    path.lineTo(0.55, 0.42);
    if (plus) {
        path.moveTo(0.42, 0.29);
        path.lineTo(0.42, 0.55);
    }
    return path;
}

QPainterPath chevron(bool up)
{
    QPainterPath path;
    // y grows downwards, so the upward chevron has its middle point at the smaller y.
    path.moveTo(0.22, up ? 0.66 : 0.34);
    path.lineTo(0.50, up ? 0.34 : 0.66);
    path.lineTo(0.78, up ? 0.66 : 0.34);
    return path;
}

// Vertical bars of varying height about the middle line: a sound's outline.
QPainterPath waveform(double left, double right)
{
    static constexpr std::array<double, 7> heights { 0.16, 0.40, 0.26, 0.62, 0.34, 0.50, 0.20 };
    QPainterPath path;
    // Seven bars have six gaps, so the outer bars stand exactly on `left` and `right`: from 0.14
    // to 0.86 the step is 0.12.
    const double step = (right - left) / static_cast<double>(heights.size() - 1);
    for (size_t bar = 0; bar < heights.size(); ++bar) {
        const double x = left + step * static_cast<double>(bar);
        path.moveTo(x, 0.5 - heights[bar] / 2);
        path.lineTo(x, 0.5 + heights[bar] / 2);
    }
    return path;
}

// Two strands winding about a vertical axis with rungs between them: the
// picture of the parameter values a render inherits.
QPainterPath helixStrand(double phase)
{
    QPainterPath path;
    // Counted inclusively, this gives 49 points joined by straight lines, enough for the curve to
    // look smooth.
    constexpr int steps = 48;
    for (int step = 0; step <= steps; ++step) {
        const double y = 0.08 + 0.84 * step / steps;
        // One and a quarter turns from y 0.08 to 0.92, swinging 0.26 to each side. A phase of pi
        // flips the sine's sign, so the second strand mirrors the first about x 0.5.
        const double x = 0.5 + 0.26 * std::sin(phase + 2 * std::numbers::pi * 1.25 * (y - 0.08) / 0.84);
        if (step == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

QPainterPath helixRungs()
{
    QPainterPath path;
    for (const double y : { 0.19, 0.33, 0.50, 0.67, 0.81 }) {
        // The same curve as helixStrand with phase 0; the two formulas have to change together or
        // the rungs no longer meet the strands.
        const double offset = 0.26 * std::sin(2 * std::numbers::pi * 1.25 * (y - 0.08) / 0.84);
        if (std::abs(offset) < 0.08)
            continue; // the strands cross here
        // Each end stops 0.05 short of its strand's centre line. At y 0.50 the offset is about
        // −0.18, so the rung runs from about 0.37 to 0.63.
        path.moveTo(0.5 - std::abs(offset) + 0.05, y);
        path.lineTo(0.5 + std::abs(offset) - 0.05, y);
    }
    return path;
}

// Two beamed notes over three lines of a list.
QPainterPath noteList()
{
    QPainterPath path;
    for (const double y : { 0.22, 0.40, 0.58 }) {
        path.moveTo(0.08, y);
        path.lineTo(0.44, y);
    }
    // One stroke makes both stems and the beam: up the left stem, along the slanted beam, down the
    // right stem.
    path.moveTo(0.62, 0.72);
    path.lineTo(0.62, 0.18);
    path.lineTo(0.92, 0.12);
    path.lineTo(0.92, 0.66);
    return path;
}

// Kept apart from noteList because the heads are filled while the stems and lines are stroked.
// Each head is centred 0.08 left of its stem with a radius of 0.09, so it reaches the stem.
QPainterPath noteHeads()
{
    QPainterPath path;
    path.addEllipse(QPointF(0.54, 0.74), 0.09, 0.07);
    path.addEllipse(QPointF(0.84, 0.68), 0.09, 0.07);
    return path;
}

// A wrench lying from the bottom left to its open jaw at the top right.
QPainterPath wrench()
{
    QPainterPath head;
    head.addEllipse(QPointF(0.64, 0.36), 0.25, 0.25);
    QPainterPath jaw;
    // The slot is laid out upright from the origin. Its length of 0.3 exceeds the head's radius of
    // 0.25, so the cut goes through the rim and leaves the jaw open.
    jaw.addRect(QRectF(-0.08, -0.3, 0.16, 0.3));
    // The rotation acts on the slot first and the move second, so it turns about the head's centre
    // and points to the top right.
    head -= QTransform().translate(0.64, 0.36).rotate(45).map(jaw);
    QPainterPath handle;
    handle.moveTo(0.16, 0.84);
    handle.lineTo(0.5, 0.5);
    QPainterPathStroker stroker;
    stroker.setWidth(0.17);
    stroker.setCapStyle(Qt::RoundCap);
    // The handle's line ends inside the head, about 0.2 from its centre, so the union is one solid
    // shape to fill.
    return (head + stroker.createStroke(handle)).simplified();
}

// A disc with an X cut out of it.
QPainterPath digitThree()
{
    QPainterPath path;
    // arcMoveTo places the start without drawing. The upper arc sweeps clockwise from 150° to the
    // bottom of its square at (0.50, 0.50), which is also the top of the lower square, so the two
    // bowls join there.
    path.arcMoveTo(QRectF(0.32, 0.14, 0.36, 0.36), 150);
    path.arcTo(QRectF(0.32, 0.14, 0.36, 0.36), 150, -240);
    path.arcTo(QRectF(0.30, 0.50, 0.40, 0.36), 90, -240);
    return path;
}

QPainterPath trashCan()
{
    QPainterPath path;
    // In order: the lid, the handle on it, the body narrowing from 0.52 to 0.42 wide, and two ribs
    // that lean in with its sides.
    path.moveTo(0.16, 0.24);
    path.lineTo(0.84, 0.24);
    path.moveTo(0.38, 0.24);
    path.lineTo(0.40, 0.13);
    path.lineTo(0.60, 0.13);
    path.lineTo(0.62, 0.24);
    path.moveTo(0.24, 0.24);
    path.lineTo(0.29, 0.88);
    path.lineTo(0.71, 0.88);
    path.lineTo(0.76, 0.24);
    path.moveTo(0.43, 0.38);
    path.lineTo(0.44, 0.74);
    path.moveTo(0.57, 0.38);
    path.lineTo(0.56, 0.74);
    return path;
}

QPainterPath crossedDisc()
{
    QPainterPath disc;
    disc.addEllipse(QPointF(0.5, 0.5), 0.4, 0.4);
    QPainterPath cross;
    cross.moveTo(0.34, 0.34);
    cross.lineTo(0.66, 0.66);
    cross.moveTo(0.66, 0.34);
    cross.lineTo(0.34, 0.66);
    QPainterPathStroker stroker;
    stroker.setWidth(0.09);
    stroker.setCapStyle(Qt::RoundCap);
    // The cross is widened into an outline and subtracted rather than painted, so whatever lies
    // behind the symbol shows through the X.
    return disc - stroker.createStroke(cross);
}

QPainterPath threeLines()
{
    QPainterPath path;
    for (const double y : { 0.27, 0.5, 0.73 }) {
        path.moveTo(0.14, y);
        path.lineTo(0.86, y);
    }
    return path;
}

// An open box with an arrow rising out of it.
QPainterPath boxWithArrowUp()
{
    QPainterPath path;
    // The box's top edge is left open between 0.36 and 0.64, where the arrow's shaft passes at
    // 0.5.
    path.moveTo(0.36, 0.38);
    path.lineTo(0.2, 0.38);
    path.lineTo(0.2, 0.92);
    path.lineTo(0.8, 0.92);
    path.lineTo(0.8, 0.38);
    path.lineTo(0.64, 0.38);
    path.moveTo(0.5, 0.64);
    path.lineTo(0.5, 0.06);
    path.moveTo(0.34, 0.2);
    path.lineTo(0.5, 0.06);
    path.lineTo(0.66, 0.2);
    return path;
}

QPainterPath plusInCircle()
{
    QPainterPath path;
    path.addEllipse(QPointF(0.5, 0.5), 0.42, 0.42);
    path.moveTo(0.5, 0.3);
    path.lineTo(0.5, 0.7);
    path.moveTo(0.3, 0.5);
    path.lineTo(0.7, 0.5);
    return path;
}

// A keyboard of four white keys: the outline and the lines between them.
QPainterPath pianoOutline()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0.1, 0.16, 0.8, 0.68), 0.06, 0.06);
    // Four keys of 0.2 each fill the width of 0.8. The lines start at 0.56, just under the ends of
    // the black keys at 0.58, so no gap shows between them.
    for (const double x : { 0.3, 0.5, 0.7 }) {
        path.moveTo(x, 0.56);
        path.lineTo(x, 0.84);
    }
    return path;
}

// Its three black keys, between the white ones.
QPainterPath pianoBlackKeys()
{
    QPainterPath path;
    // Centred on the same x values as the lines in pianoOutline, which have to change along with
    // these.
    for (const double x : { 0.3, 0.5, 0.7 })
        path.addRect(QRectF(x - 0.06, 0.16, 0.12, 0.42));
    return path;
}

// Mirrors a unit-square path left to right.
QPainterPath mirrored(const QPainterPath& path)
{
    // x becomes 1 − x, so the left arrow's tip at 0.16 lands at 0.84.
    return QTransform(-1, 0, 0, 1, 1, 0).map(path);
}

// Swaps a unit-square path's x and y: a left-right shape runs up and down.
QPainterPath turned(const QPainterPath& path)
{
    // The point (0.10, 0.50) becomes (0.50, 0.10).
    return QTransform(0, 1, 1, 0, 0, 0).map(path);
}

QPen unitPen(const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// One table entry. The lambdas in symbols() capture nothing, which is what lets them be stored as
// plain function pointers.
struct Symbol {
    QString name;
    // Paints in the unit square.
    void (*paint)(QPainter& painter, const QColor& color);
};

const std::vector<Symbol>& symbols()
{
    // Built once and constant, so the pointers findSymbol returns into it stay valid. The order
    // here is also the order of the first names in symbolNames().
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
                painter.fillPath(lockBody(), color);
            } },
        { QStringLiteral("gearshape"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(gear(), unitPen(color, 0.07)); } },
        { QStringLiteral("arrow.uturn.backward.circle"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(uturnArrowCircle(), unitPen(color, 0.07));
            } },
        { QStringLiteral("pencil"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(pencil(), unitPen(color, 0.08)); } },
        { QStringLiteral("play.fill"),
            [](QPainter& painter, const QColor& color) {
                painter.fillPath(playTriangle(), color);
                // Stroking the filled shape in the same colour rounds its corners and grows it by
                // 0.03, half the pen.
                painter.strokePath(playTriangle(), unitPen(color, 0.06));
            } },
        { QStringLiteral("arrow.uturn.backward"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(uturnArrow(), unitPen(color, 0.08)); } },
        { QStringLiteral("arrow.uturn.forward"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(mirrored(uturnArrow()), unitPen(color, 0.08));
            } },
        { QStringLiteral("arrow.left.and.right"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(doubleArrow(), unitPen(color, 0.08)); } },
        { QStringLiteral("arrow.up.and.down"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(turned(doubleArrow()), unitPen(color, 0.08));
            } },
        { QStringLiteral("minus.magnifyingglass"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(magnifyingGlass(false), unitPen(color, 0.08));
            } },
        { QStringLiteral("plus.magnifyingglass"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(magnifyingGlass(true), unitPen(color, 0.08));
            } },
        { QStringLiteral("chevron.up"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(chevron(true), unitPen(color, 0.1)); } },
        { QStringLiteral("waveform.path"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(waveform(0.14, 0.86), unitPen(color, 0.08));
            } },
        { QStringLiteral("waveform.badge.plus"),
            [](QPainter& painter, const QColor& color) {
                // The bars are squeezed to end at 0.62, which leaves the lower right free for the
                // plus starting at 0.70.
                painter.strokePath(waveform(0.06, 0.62), unitPen(color, 0.06));
                QPainterPath plus;
                plus.moveTo(0.82, 0.64);
                plus.lineTo(0.82, 0.88);
                plus.moveTo(0.70, 0.76);
                plus.lineTo(0.94, 0.76);
                painter.strokePath(plus, unitPen(color, 0.06));
            } },
        { QStringLiteral("music.note.list"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(noteList(), unitPen(color, 0.07));
                painter.fillPath(noteHeads(), color);
            } },
        { QStringLiteral("pause.fill"),
            [](QPainter& painter, const QColor& color) {
                QPainterPath bars;
                bars.addRoundedRect(QRectF(0.22, 0.16, 0.20, 0.68), 0.04, 0.04);
                bars.addRoundedRect(QRectF(0.58, 0.16, 0.20, 0.68), 0.04, 0.04);
                painter.fillPath(bars, color);
            } },
        { QStringLiteral("stop.fill"),
            [](QPainter& painter, const QColor& color) {
                QPainterPath square;
                square.addRoundedRect(QRectF(0.2, 0.2, 0.6, 0.6), 0.06, 0.06);
                painter.fillPath(square, color);
            } },
        { QStringLiteral("pianokeys"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(pianoOutline(), unitPen(color, 0.07));
                painter.fillPath(pianoBlackKeys(), color);
            } },
        { QStringLiteral("chevron.down"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(chevron(false), unitPen(color, 0.1)); } },
        { QStringLiteral("wrench.adjustable.fill"),
            [](QPainter& painter, const QColor& color) { painter.fillPath(wrench(), color); } },
        { QStringLiteral("trash"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(trashCan(), unitPen(color, 0.07)); } },
        { QStringLiteral("3.lane"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(digitThree(), unitPen(color, 0.1)); } },
        { QStringLiteral("circle.fill"),
            [](QPainter& painter, const QColor& color) {
                QPainterPath disc;
                disc.addEllipse(QPointF(0.5, 0.5), 0.36, 0.36);
                painter.fillPath(disc, color);
            } },
        { QStringLiteral("xmark.circle.fill"),
            [](QPainter& painter, const QColor& color) { painter.fillPath(crossedDisc(), color); } },
        { QStringLiteral("line.3.horizontal"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(threeLines(), unitPen(color, 0.08)); } },
        { QStringLiteral("square.and.arrow.up"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(boxWithArrowUp(), unitPen(color, 0.07));
            } },
        { QStringLiteral("plus.circle"),
            [](QPainter& painter, const QColor& color) { painter.strokePath(plusInCircle(), unitPen(color, 0.07)); } },
        { QStringLiteral("waveform"),
            [](QPainter& painter, const QColor& color) {
                static constexpr std::array<double, 11> heights { 0.14, 0.30, 0.52, 0.30, 0.70, 0.44, 0.84, 0.50, 0.62, 0.28, 0.14 };
                QPainterPath bars;
                for (size_t bar = 0; bar < heights.size(); ++bar) {
                    // Eleven bars in steps of 0.084 run from 0.08 to 0.92. The pen of 0.045 is
                    // narrower than a step, so the bars stay apart.
                    const double x = 0.08 + 0.084 * static_cast<double>(bar);
                    bars.moveTo(x, 0.5 - heights[bar] / 2);
                    bars.lineTo(x, 0.5 + heights[bar] / 2);
                }
                painter.strokePath(bars, unitPen(color, 0.045));
            } },
        { QStringLiteral("folder.fill"),
            [](QPainter& painter, const QColor& color) {
                painter.fillPath(folderBody(QRectF(0.1, 0.22, 0.8, 0.56)), color);
            } },
        { QStringLiteral("arrow.up.folder"),
            [](QPainter& painter, const QColor& color) {
                painter.strokePath(folderBody(), unitPen(color, 0.07));
                painter.strokePath(arrowUpInFolder(), unitPen(color, 0.07));
            } },
        { QStringLiteral("folder.fill.badge.plus"),
            [](QPainter& painter, const QColor& color) {
                // The folder ends at x 0.74 and y 0.72, so the plus centred at (0.81, 0.76) sits
                // at its lower right corner instead of disappearing into the fill.
                painter.fillPath(folderBody(QRectF(0.04, 0.16, 0.70, 0.56)), color);
                QPainterPath plus;
                plus.moveTo(0.81, 0.64);
                plus.lineTo(0.81, 0.88);
                plus.moveTo(0.69, 0.76);
                plus.lineTo(0.93, 0.76);
                painter.strokePath(plus, unitPen(color, 0.08));
            } },
        { QStringLiteral("fish.fill"),
            [](QPainter& painter, const QColor& color) { painter.fillPath(fish(), color); } },
        { QStringLiteral("dna"),
            [](QPainter& painter, const QColor& color) {
                // The strands are half a turn apart, and the rungs between them get a thinner pen.
                painter.strokePath(helixStrand(0), unitPen(color, 0.075));
                painter.strokePath(helixStrand(std::numbers::pi), unitPen(color, 0.075));
                painter.strokePath(helixRungs(), unitPen(color, 0.05));
            } },
    };
    return table;
}

// Compares whole names, case included. Null means the name is not in the table, and the callers
// then try svgSymbol.
const Symbol* findSymbol(const QString& name)
{
    for (const Symbol& symbol : symbols()) {
        if (symbol.name == name)
            return &symbol;
    }
    return nullptr;
}

// A path in Qt's resource system, so the SVG files are read from the program and not from the
// disk.
const QString svgFolder = QStringLiteral(":/symbols");

// The drawn set: one black SVG per name, tinted when painted. Each name is
// looked up once and kept, a name without a file as nothing; main thread only.
QSvgRenderer* svgSymbol(const QString& name)
{
    // The map owns the renderers and nothing is erased from it, so the returned pointer stays
    // valid and must not be deleted by the caller.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    if (const auto found = renderers.find(name); found != renderers.end())
        return found->second.get();
    std::unique_ptr<QSvgRenderer> renderer;
    const QString path = svgFolder + QLatin1Char('/') + name + QStringLiteral(".svg");
    if (!name.isEmpty() && QFileInfo(path).isFile()) {
        renderer = std::make_unique<QSvgRenderer>(path);
        // An SVG that cannot be loaded is treated like a missing one, so callers need only test
        // for null.
        if (!renderer->isValid())
            renderer.reset();
    }
    return renderers.emplace(name, std::move(renderer)).first->second.get();
}

// Renders the SVG at the device's pixel size, then paints its shape in
// `color`, so that the drawn symbols take any colour as the painted ones do.
void paintSvgSymbol(QPainter& painter, QSvgRenderer& renderer, const QRectF& square, const QColor& color)
{
    // Without a device the ratio is taken as 1.
    const double deviceScale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The length of the transformed x axis gives the painter's scale even when it is rotated. It
    // is not allowed under 1, so a shrinking painter still gets an image of full size.
    const double scale = deviceScale * std::max(1.0, std::hypot(painter.worldTransform().m11(), painter.worldTransform().m12()));
    // A square 16 wide on a device of ratio 2 gets 32 pixels, and 48 if the painter also scales by
    // 1.5. At least one pixel is kept, as a painter cannot open on an empty image.
    const int pixels = std::max(1, static_cast<int>(std::ceil(square.width() * scale)));
    QImage shape(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn below.
        QPainter shapePainter(&shape);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&shapePainter, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps the coverage already in the image and replaces its colour: a pixel half
        // covered by the SVG becomes `color` at half strength, and an empty one stays empty.
        // Setting it before the SVG is rendered would leave nothing, as the image starts
        // transparent.
        shapePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shapePainter.fillRect(shape.rect(), color);
    }
    painter.save();
    // The pixel count is rounded up and the square may lie between device pixels, so the image is
    // usually resampled a little.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, shape);
    painter.restore();
}

} // namespace

// Lists the table's names first, in table order, then the SVG files sorted by name. The two lists
// are joined without a check for a name in both. The result is made once.
const QStringList& symbolNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const Symbol& symbol : symbols())
            list.push_back(symbol.name);
        for (const QString& file : QDir(svgFolder).entryList({ QStringLiteral("*.svg") }, QDir::Files, QDir::Name))
            list.push_back(file.chopped(4));
        return list;
    }();
    return names;
}

// Returns false, with nothing painted, for a name that neither the table nor the SVG folder has. A
// name in both is painted from the table.
bool paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color)
{
    const Symbol* symbol = findSymbol(name);
    if (!symbol) {
        QSvgRenderer* renderer = svgSymbol(name);
        if (!renderer)
            return false;
        const double side = std::min(rect.width(), rect.height());
        // The largest square centred in `rect`: 30 × 20 gives a side of 20, set in by 5 at the
        // left and right.
        const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        paintSvgSymbol(painter, *renderer, square, color);
        return true;
    }
    const double side = std::min(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The move has to come before the scale, since it is given in the caller's units. After both,
    // (0, 0) and (1, 1) are the corners of the centred square.
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side, side);
    symbol->paint(painter, color);
    painter.restore();
    return true;
}

// The check comes first, so an unknown name or a size of zero or less gives a null icon rather
// than a blank picture; the result of paintSymbol below can then be ignored.
QIcon symbolIcon(const QString& name, int size, const QColor& color)
{
    if ((!findSymbol(name) && !svgSymbol(name)) || size <= 0)
        return {};
    QIcon icon;
    // Size 16 gives pixmaps of 16 and 32 pixels, from which QIcon can pick for normal and
    // high-density screens.
    for (const int density : { 1, 2 }) {
        QPixmap pixmap(size * density, size * density);
        // Set before the painter opens, so that both densities are painted in the same
        // coordinates, 0 to `size`.
        pixmap.setDevicePixelRatio(density);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, name, QRectF(0, 0, size, size), color);
        // Painting has to be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
