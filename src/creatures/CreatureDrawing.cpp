/*
 * Builds a creature's picture as a list of triangles, lines and curves, and paints such a list
 * into an image. makeBody() lays out a jittered rim, joins each edge to a hub and then lets
 * branches grow from the rim; addSpikes() makes a separate list in one of four line styles. Both
 * set colours while building, so render() needs no DNA, only the shapes and a frame such as
 * frameOf() gives. List order is painting order. The numbers passed to shapeHash() act as seeds:
 * changing one, or a salt, changes the look of existing creatures.
 */
#include "creatures/CreatureDrawing.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

QPointF unit(double angle)
{
    return { std::cos(angle), std::sin(angle) };
}

// Light, dark or base of shade 0, by where a triangle's centroid lies along
// the light direction, in radii.
QColor litFill(const CreatureDNA& dna, double r, const std::vector<QPointF>& corners)
{
    QPointF centroid;
    for (const QPointF& corner : corners)
        centroid += corner;
    // Needs at least one corner; litTriangle() is handed three.
    centroid /= static_cast<double>(corners.size());
    const QPointF light = CreatureDrawing::lightDirection;
    // Dividing by the radius makes the limits below independent of size; the floor of 1 avoids a
    // division by zero. With r 40, a centroid at (20, 20) gives 28 / 40 = 0.7 and the light shade,
    // one at (-20, 20) gives 0 and the base.
    const double facing = (light.x() * centroid.x() + light.y() * centroid.y()) / std::max(1.0, r);
    const ColorShades shades = dna.shade(0);
    if (facing > 0.12)
        return shades.light;
    if (facing < -0.12)
        return shades.dark;
    return shades.base;
}

CreatureShape litTriangle(const CreatureDNA& dna, double r, std::vector<QPointF> corners)
{
    CreatureShape shape;
    shape.kind = CreatureShape::Kind::triangle;
    // Must come before the corners are moved into the shape below.
    shape.fill = litFill(dna, r, corners);
    shape.stroke = dna.shade(0).dark;
    shape.lineWidth = 1;
    shape.points = std::move(corners);
    return shape;
}

// Leaves the fill transparent, so the shape is only stroked. The colour and the shade number are
// stored as given; the caller has to keep them in agreement.
CreatureShape line(std::vector<QPointF> points, const QColor& color, int shade, double width,
    CreatureShape::Kind kind = CreatureShape::Kind::polyline, bool roundJoins = false)
{
    CreatureShape shape;
    shape.kind = kind;
    shape.points = std::move(points);
    shape.stroke = color;
    shape.lineWidth = width;
    shape.cap = Qt::RoundCap;
    shape.join = roundJoins ? Qt::RoundJoin : Qt::MiterJoin;
    shape.shade = shade;
    return shape;
}

std::vector<QPointF> rimPoints(const CreatureDNA& dna, double r)
{
    const int count = std::max(5, dna.facetCount);
    std::vector<QPointF> rim;
    rim.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Maps the hash from 0…1 to -1…1 before scaling it: with r 40 and jitter 0.25 the radius
        // lies between 30 and 50. The angles stay evenly spaced, so the points keep their order
        // round the rim.
        const double radius = r * (1 + (2 * CreatureDrawing::shapeHash(dna, i, 0) - 1) * dna.facetJitter);
        rim.push_back(unit(2 * pi * i / count) * radius);
    }
    return rim;
}

} // namespace

QPainterPath CreatureShape::path() const
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (points.empty())
        return path;
    path.moveTo(points.front());
    // A quadratic with any other number of points falls through and is drawn as straight lines.
    if (kind == Kind::quadratic && points.size() == 3) {
        path.quadTo(points[1], points[2]);
        return path;
    }
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    if (kind == Kind::triangle)
        path.closeSubpath();
    return path;
}

// Takes the bounds of the points, not of the drawn path: a quadratic's control point counts too,
// so the box can be larger than the curve.
QRectF CreatureShape::frame() const
{
    if (points.empty())
        return {};
    double left = points.front().x();
    double right = left;
    double bottom = points.front().y();
    double top = bottom;
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        bottom = std::min(bottom, point.y());
        top = std::max(top, point.y());
    }
    const double grow = stroke.alpha() > 0 && lineWidth > 0 ? lineWidth / 2 : 0;
    // With y up, the rectangle's top() holds the lowest y. render() relies on this when it moves
    // the frame's corner to the origin.
    return QRectF(QPointF(left - grow, bottom - grow), QPointF(right + grow, top + grow));
}

namespace CreatureDrawing {

double radius(const CreatureDNA& dna)
{
    return dna.size * pointsPerSize;
}

double shapeHash(const CreatureDNA& dna, double k, double salt)
{
    const double value = std::sin(k * 78.233 + dna.shapeSeed * 12.9898 + salt) * 43758.5453;
    // Floor, not truncation, keeps negative values in range: -2.25 becomes -2.25 + 3 = 0.75.
    return value - std::floor(value);
}

CreatureShapes makeBody(const CreatureDNA& dna, double r)
{
    const std::vector<QPointF> rim = rimPoints(dna, r);
    const int count = static_cast<int>(rim.size());

    // The first hub is the centre itself; further ones lie at a hashed angle, at most half a
    // radius out.
    std::vector<QPointF> hubs { QPointF(0, 0) };
    for (int i = 1; i < std::max(1, dna.hubCount); ++i)
        hubs.push_back(unit(2 * pi * shapeHash(dna, i, 414.909)) * (shapeHash(dna, i, 867.537) * r * 0.5));

    CreatureShapes shapes;
    for (int i = 0; i < count; ++i) {
        const QPointF from = rim[static_cast<size_t>(i)];
        // The remainder joins the last point to the first, closing the body.
        const QPointF to = rim[static_cast<size_t>((i + 1) % count)];
        const QPointF middle = (from + to) / 2;
        // The earlier hub wins a tie.
        const QPointF* nearest = &hubs.front();
        double nearestDistance = std::hypot(middle.x() - nearest->x(), middle.y() - nearest->y());
        for (const QPointF& hub : hubs) {
            const double distance = std::hypot(middle.x() - hub.x(), middle.y() - hub.y());
            if (distance < nearestDistance) {
                nearest = &hub;
                nearestDistance = distance;
            }
        }
        shapes.push_back(litTriangle(dna, r, { *nearest, from, to }));
    }
    // After the facets, so that the branches are painted over them.
    addBranches(dna, r, rim, shapes);
    return shapes;
}

void addBranches(const CreatureDNA& dna, double r, const std::vector<QPointF>& rim, CreatureShapes& shapes)
{
    if (dna.branchCount <= 0 || rim.empty())
        return;
    const int count = static_cast<int>(rim.size());
    for (int i = 0; i < dna.branchCount; ++i) {
        // With 8 rim points a hash of 0.99 gives 7. The remainder covers a hash that rounds up to
        // 1, which would otherwise give 8, past the end. Branches draw their places independently
        // and may share one.
        const int index = static_cast<int>(std::floor(shapeHash(dna, i, 7581.519) * count)) % count;
        const QPointF root = rim[static_cast<size_t>(index)];
        const double width = dna.branchWidth * r;
        const double length = dna.branchLength * r * (0.7 + 0.6 * shapeHash(dna, i, 7958.709));
        // Points outwards, along the line from the centre to the root. The seeds lie 7 apart, more
        // than the 5 segments that use seed + k, so no two main branches share their bends.
        drawBranch(dna, r, 0, 7 * i + 3, root, std::atan2(root.y(), root.x()), length, width, shapes);
    }
}

// Draws one branch and, by calling itself, its forks. Depth and the shrinking length both end the
// recursion: starting at 0.5 r, the lengths run 0.3, 0.18, 0.108 and 0.0648 r, and the last is
// under 0.08 r and draws nothing.
void drawBranch(const CreatureDNA& dna, double r, int depth, int seed, QPointF start, double angle, double length,
    double width, CreatureShapes& shapes)
{
    if (length <= 0.08 * r || width <= 0.02 * r || depth > dna.branchDepth)
        return;
    constexpr int segments = 5;
    const double step = length / segments;
    QPointF centre[segments + 1] { start };
    double angles[segments] {};
    for (int k = 0; k < segments; ++k) {
        // The angle accumulates, so each segment bends up to 0.3 radians from the one before it
        // and the branch curves.
        angle += (shapeHash(dna, seed + k, 8335.899) - 0.5) * 0.6;
        angles[k] = angle;
        centre[k + 1] = centre[k] + unit(angle) * step;
    }
    // A ribbon tapering to nothing at the tip, two triangles per segment.
    for (int k = 0; k < segments; ++k) {
        // Each segment starts as wide as the last one ended: a width of 10 runs 10 to 8, then 8 to
        // 6, down to 2 to 0.
        const double w0 = (1 - static_cast<double>(k) / segments) * width;
        const double w1 = (1 - static_cast<double>(k + 1) / segments) * width;
        const QPointF normal = unit(angles[k] + pi / 2);
        const QPointF a0 = centre[k] + normal * (w0 / 2);
        const QPointF b0 = centre[k] - normal * (w0 / 2);
        const QPointF a1 = centre[k + 1] + normal * (w1 / 2);
        const QPointF b1 = centre[k + 1] - normal * (w1 / 2);
        shapes.push_back(litTriangle(dna, r, { a0, b0, a1 }));
        shapes.push_back(litTriangle(dna, r, { b0, b1, a1 }));
    }
    if (depth < dna.branchDepth) {
        const double spread = 0.5 + 0.4 * shapeHash(dna, seed, 8713.089);
        // Both forks leave three fifths of the way along, one to each side of the segment that
        // starts there. Different seeds keep them from mirroring each other.
        drawBranch(dna, r, depth + 1, 3 * seed + 12, centre[3], angles[3] + spread, length * 0.6, width * 0.55, shapes);
        drawBranch(dna, r, depth + 1, 3 * seed + 10, centre[3], angles[3] - spread, length * 0.6, width * 0.55, shapes);
    }
}

CreatureShapes addSpikes(const CreatureDNA& dna, double r)
{
    CreatureShapes shapes;
    const int count = dna.spikeCount;
    if (count < 1)
        return shapes;
    const double spread = dna.spikeSpread * pi / 180;
    // Shade 0 colours the body, so spikes take turns among the rest: with 4 shades they use 1, 2,
    // 3, 1 and so on. With one shade, shade() wraps round to that same one.
    const int others = std::max(1, static_cast<int>(dna.palette.size()) - 1);
    std::vector<QPointF> tips;
    std::vector<QColor> colors;
    std::vector<int> shades;
    for (int i = 0; i < count; ++i) {
        // Shares run from -0.5 to 0.5: three spikes over 90 degrees stand at 45, 90 and 135. A
        // single spike points straight up, which also avoids dividing by zero.
        const double share = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1) - 0.5;
        const double angle = pi / 2 + share * spread;
        const QPointF origin = unit(angle) * (r * 0.95);
        const double length = dna.spikeLength * r * (0.7 + 0.6 * shapeHash(dna, i, 1923.669));
        const int shade = 1 + i % others;
        const QColor color = dna.shade(shade).base;
        switch (dna.lineMode) {
        case LineMode::branch:
            drawSpikeFork(dna, 0, 5 + 13 * i, shade, color, origin, angle, length, shapes);
            break;
        case LineMode::zigzag: {
            std::vector<QPointF> points { origin };
            for (int j = 0; j < 5; ++j) {
                // Turns 0.3 to 0.6 radians, to alternating sides. Five slanted strokes of a fifth
                // each end short of the full length.
                double turn = 0.3 + 0.3 * shapeHash(dna, 17 * i + 7 + j, 3055.239);
                if (j % 2 == 1)
                    turn = -turn;
                points.push_back(points.back() + unit(angle + turn) * (length / 5));
            }
            shapes.push_back(line(std::move(points), color, shade, 1.25, CreatureShape::Kind::polyline, true));
            break;
        }
        case LineMode::fan: {
            const double rays[] { angle - 0.35, angle - 0.35 / 3, angle + 0.35 / 3, angle + 0.35 };
            for (int q = 0; q < 4; ++q) {
                const double rayLength = length * (0.6 + 0.5 * shapeHash(dna, 19 * i + 11 + q, 3432.429));
                shapes.push_back(line({ origin, origin + unit(rays[q]) * rayLength }, color, shade, 1.25));
            }
            break;
        }
        case LineMode::web: {
            const QPointF tip = origin + unit(angle) * length;
            shapes.push_back(line({ origin, tip }, color, shade, 1.5));
            // Only web mode fills these lists, so the loop for the threads does nothing in the
            // other modes.
            tips.push_back(tip);
            colors.push_back(color);
            shades.push_back(shade);
            break;
        }
        }
    }
    // The web's threads between neighbouring tips, sagging towards the body.
    for (size_t i = 0; i + 1 < tips.size(); ++i) {
        // Scaling pulls towards the body because its centre is the origin. A midpoint 100 points
        // out puts the control point at 65 and the middle of the curve at 82.5.
        const QPointF control = (tips[i] + tips[i + 1]) / 2 * 0.65;
        CreatureShape thread = line({ tips[i], control, tips[i + 1] }, colors[i], shades[i], 1,
            CreatureShape::Kind::quadratic);
        thread.cap = Qt::FlatCap;
        shapes.push_back(std::move(thread));
    }
    return shapes;
}

void drawSpikeFork(const CreatureDNA& dna, int depth, int seed, int shade, const QColor& color, QPointF origin,
    double angle, double length, CreatureShapes& shapes)
{
    if (length <= 1)
        return;
    const QPointF tip = origin + unit(angle) * length;
    // Forks get thinner: 1.5, then 1.1, then 0.75 from there on.
    shapes.push_back(line({ origin, tip }, color, shade, std::max(0.75, 1.5 - 0.4 * depth)));
    if (depth >= dna.spikeDepth || dna.spikeBranching <= 0.05)
        return;
    // The fork sits 55 to 75 percent of the way to the tip. The children turn about 45 degrees to
    // either side and get 45 percent of the length at branching 0, 70 percent at 1.
    const QPointF fork = origin + (tip - origin) * (0.55 + 0.2 * shapeHash(dna, seed, 2300.859));
    const double turn = pi / 4 + (shapeHash(dna, seed, 2678.049) - 0.5) * 0.3;
    const double childLength = length * (0.45 + 0.25 * dna.spikeBranching);
    drawSpikeFork(dna, depth + 1, 3 * seed + 1, shade, color, fork, angle + turn, childLength, shapes);
    drawSpikeFork(dna, depth + 1, 3 * seed - 1, shade, color, fork, angle - turn, childLength, shapes);
}

QRectF frameOf(const CreatureShapes& shapes)
{
    QRectF frame;
    for (const CreatureShape& shape : shapes)
        frame = frame.isNull() ? shape.frame() : frame.united(shape.frame());
    return frame;
}

std::optional<QImage> render(const CreatureShapes& shapes, const QRectF& frame)
{
    const double width = frame.width();
    const double height = frame.height();
    // Written as a negated test so that a width or height that is not a number is refused as well.
    if (!(width > 0 && height > 0 && width < maxRenderedFrame && height < maxRenderedFrame))
        return std::nullopt;
    // One scale for both sides keeps the proportions. A frame 1500 points wide would need 3000
    // pixels, so it is drawn at 2048 / 1500, about 1.37.
    const double scale = std::min({ 2.0, maxTextureSide / width, maxTextureSide / height });
    const QSize pixels(std::min(maxTextureSide, static_cast<int>(std::ceil(width * scale))),
        std::min(maxTextureSide, static_cast<int>(std::ceil(height * scale))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is changed further and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Points to pixels, y up, the frame's lower left corner at the picture's bottom left.
        painter.translate(0, pixels.height());
        // The calls act on a point in reverse order: move the corner to the origin, scale and
        // flip, then shift down. For a frame from y -50 to 50 at scale 2, -50 lands on 200, the
        // bottom edge, and 50 on 0.
        painter.scale(scale, -scale);
        painter.translate(-frame.left(), -frame.top());
        for (const CreatureShape& shape : shapes) {
            const QPainterPath path = shape.path();
            if (shape.fill.alpha() > 0)
                painter.fillPath(path, shape.fill);
            if (shape.lineWidth > 0 && shape.stroke.alpha() > 0)
                painter.strokePath(path, QPen(shape.stroke, shape.lineWidth, Qt::SolidLine, shape.cap, shape.join));
        }
    }
    // Set only after painting: a painter applies an image's pixel ratio itself, and the scale
    // would count twice.
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace CreatureDrawing
