#pragma once

#include "creatures/CreatureDNA.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// One vector shape of a creature's picture, in the picture's own coordinates
// (points, y up, the body's centre at the origin).
struct CreatureShape {
    enum class Kind {
        triangle, // three points, closed
        polyline, // two or more points, open
        quadratic, // start, control point, end
    };

    Kind kind = Kind::triangle;
    std::vector<QPointF> points;
    QColor fill = Qt::transparent; // transparent: not filled
    QColor stroke;
    double lineWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    int shade = 0; // the DNA's shade (CreatureDNA::shade) its colours come from

    QPainterPath path() const;
    // The points' bounds grown by half the line width when it is stroked.
    QRectF frame() const;

    bool operator==(const CreatureShape&) const = default;
};

using CreatureShapes = std::vector<CreatureShape>;

// The picture of a creature as lists of shapes, built from its DNA alone:
// every choice that looks random is shapeHash() of a number and a salt, so
// one DNA always gives the same shapes. Body radius r = size × 40 points.
// Light comes from the upper right (lightDirection): body facets and branch
// triangles facing it take the light shade, those facing away the dark one.
// Plain functions without state; any thread.
namespace CreatureDrawing {

inline constexpr double pointsPerSize = 40;
inline constexpr QPointF lightDirection { 0.7, 0.7 };

double radius(const CreatureDNA& dna);

// fract(sin(k × 78.233 + shapeSeed × 12.9898 + salt) × 43758.5453), in 0…1.
// Double precision throughout: the sine's argument reaches about 10⁴, where
// single precision would move the result from one build to the next.
double shapeHash(const CreatureDNA& dna, double k, double salt);

// The faceted body: max(5, facetCount) rim points, each facet a triangle from
// the hub nearest its edge's midpoint; then the branches.
CreatureShapes makeBody(const CreatureDNA& dna, double r);
void addBranches(const CreatureDNA& dna, double r, const std::vector<QPointF>& rim, CreatureShapes& shapes);
void drawBranch(const CreatureDNA& dna, double r, int depth, int seed, QPointF start, double angle, double length,
    double width, CreatureShapes& shapes);
// The spikes, fanned around the body's up direction, in the DNA's line mode.
CreatureShapes addSpikes(const CreatureDNA& dna, double r);
void drawSpikeFork(const CreatureDNA& dna, int depth, int seed, int shade, const QColor& color, QPointF origin,
    double angle, double length, CreatureShapes& shapes);

// The union of the shapes' frames; empty for no shapes.
QRectF frameOf(const CreatureShapes& shapes);

// The largest side a rendered picture gets, in pixels; a larger frame is
// drawn smaller, keeping its size in points.
inline constexpr int maxTextureSide = 2048;
// A frame this wide or high, or more, is not rendered at all.
inline constexpr double maxRenderedFrame = 4000;

// The shapes rendered into a premultiplied picture of `frame` (picture
// coordinates) at twice the point resolution, or less where the side would
// pass maxTextureSide; first row at the top of the frame, antialiased,
// non-zero filling. Its device pixel ratio is pixels per point. None when the
// frame is empty or maxRenderedFrame or more either way.
std::optional<QImage> render(const CreatureShapes& shapes, const QRectF& frame);

} // namespace CreatureDrawing
