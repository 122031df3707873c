#include "creatures/Creature.h"
#include "creatures/CreatureDrawing.h"
#include "creatures/SpriteNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using std::numbers::pi;

std::vector<ColorShades> paletteOf(int colours)
{
    const QColor choices[] = { QColor(200, 80, 60), QColor(60, 160, 200), QColor(240, 200, 60) };
    std::vector<ColorShades> palette;
    for (int i = 0; i < colours; ++i)
        palette.push_back(ColorShades::of(choices[i]));
    return palette;
}

CreatureDNA dnaOf(double gene, int colours = 3)
{
    return CreatureDNA(std::vector<double>(16, gene), paletteOf(colours));
}

int countWidth(const CreatureShapes& shapes, double width)
{
    return static_cast<int>(std::count_if(
        shapes.begin(), shapes.end(), [width](const CreatureShape& shape) { return shape.lineWidth == width; }));
}

TEST(CreatureDrawing, OneDNAGivesTheSameShapesAndTheSameBytes)
{
    for (const double gene : { 0.0, 0.37, 1.0 }) {
        const CreatureDNA dna = dnaOf(gene);
        const double r = CreatureDrawing::radius(dna);
        const CreatureShapes first = CreatureDrawing::makeBody(dna, r);
        EXPECT_EQ(first, CreatureDrawing::makeBody(dna, r));
        EXPECT_EQ(CreatureDrawing::addSpikes(dna, r), CreatureDrawing::addSpikes(dna, r));
        const QRectF frame = CreatureDrawing::frameOf(first).adjusted(-3, -3, 3, 3);
        const QImage a = *CreatureDrawing::render(first, frame);
        const QImage b = *CreatureDrawing::render(CreatureDrawing::makeBody(dna, r), frame);
        EXPECT_EQ(a.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(a, b);
    }
    // Another seed moves the facets.
    CreatureDNA moved = dnaOf(0.5);
    const CreatureShapes before = CreatureDrawing::makeBody(moved, 12);
    moved.shapeSeed += 1;
    EXPECT_NE(before, CreatureDrawing::makeBody(moved, 12));
}

TEST(CreatureDrawing, ShapeHashIsTheFractionOfAScaledSine)
{
    CreatureDNA dna = dnaOf(0.5);
    dna.shapeSeed = 987.25; // the sine's argument near 10⁴
    const double value = std::sin(3 * 78.233 + 987.25 * 12.9898 + 414.909) * 43758.5453;
    EXPECT_EQ(CreatureDrawing::shapeHash(dna, 3, 414.909), value - std::floor(value));
}

// Facets: at least five, around hubs; one hub when hubCount is 0 or 1; a
// regular polygon without jitter; light facets towards the upper right.
TEST(CreatureDrawing, BodyFacetsHubsAndLight)
{
    struct Case {
        int facets;
        int hubs;
        double jitter;
        size_t expectedFacets;
    };
    const Case cases[] = { { 3, 0, 0, 5 }, { 3, 1, 0.4, 5 }, { 12, 1, 0, 12 }, { 9, 3, 0.3, 9 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.facets << " facets, " << c.hubs << " hubs, jitter " << c.jitter);
        CreatureDNA dna = dnaOf(0.5);
        dna.facetCount = c.facets;
        dna.hubCount = c.hubs;
        dna.facetJitter = c.jitter;
        const double r = 12;
        const CreatureShapes body = CreatureDrawing::makeBody(dna, r);
        ASSERT_EQ(body.size(), c.expectedFacets);
        for (size_t i = 0; i < body.size(); ++i) {
            const CreatureShape& facet = body[i];
            ASSERT_EQ(facet.kind, CreatureShape::Kind::triangle);
            ASSERT_EQ(facet.points.size(), 3u);
            if (c.hubs <= 1) {
                EXPECT_EQ(facet.points[0], QPointF(0, 0)) << "all facets meet at the centre";
            }
            if (c.jitter == 0) {
                EXPECT_NEAR(std::hypot(facet.points[1].x(), facet.points[1].y()), r, 1e-9) << "regular";
            }
            const double angle = 2 * pi * static_cast<double>(i) / static_cast<double>(c.expectedFacets);
            EXPECT_NEAR(std::atan2(facet.points[1].y(), facet.points[1].x()), std::atan2(std::sin(angle), std::cos(angle)), 1e-9);
            EXPECT_EQ(facet.stroke, dna.shade(0).dark);
            EXPECT_EQ(facet.lineWidth, 1);
        }
    }

    // Regular, one hub, 30° facets: towards the upper right light, the lower
    // left dark, across the light (centroid on the diagonal) base.
    CreatureDNA dna = dnaOf(0.5);
    dna.facetCount = 12;
    dna.hubCount = 1;
    dna.facetJitter = 0;
    const CreatureShapes body = CreatureDrawing::makeBody(dna, 12);
    EXPECT_EQ(body[0].fill, dna.shade(0).light) << "0°–30°";
    EXPECT_EQ(body[7].fill, dna.shade(0).dark) << "210°–240°";
    EXPECT_EQ(body[4].fill, dna.shade(0).base) << "120°–150°";
    EXPECT_EQ(body[10].fill, dna.shade(0).base) << "300°–330°";
}

TEST(CreatureDrawing, BranchesTaperForkAndStop)
{
    CreatureDNA dna = dnaOf(0.5);
    dna.facetCount = 8;
    const double r = 12;
    const size_t facets = 8;
    EXPECT_EQ(CreatureDrawing::makeBody(dna, r).size(), facets) << "the default pool has no branches";

    dna.branchCount = 2;
    dna.branchWidth = 0.4;
    dna.branchLength = 1.0;
    struct Case {
        int depth;
        size_t triangles; // 10 per drawn branch
    };
    // Children are 0.6 × as long and 0.55 × as wide; width 0.4 r → 0.22 r → 0.121 r → 0.067 r → 0.037 r.
    for (const Case& c : { Case { 0, 20 }, Case { 1, 60 }, Case { 2, 140 } }) {
        dna.branchDepth = c.depth;
        const CreatureShapes body = CreatureDrawing::makeBody(dna, r);
        EXPECT_EQ(body.size() - facets, c.triangles) << "depth " << c.depth;
        for (size_t i = facets; i < body.size(); ++i)
            EXPECT_EQ(body[i].kind, CreatureShape::Kind::triangle);
    }
    // A level stops once its length is 0.08 r or less: 1.0 r × 0.7 at least,
    // × 0.6 per level: 0.42, 0.252, 0.151, 0.091, 0.054 → the fifth level is not drawn.
    dna.branchWidth = 2.0;
    dna.branchDepth = 10;
    CreatureShapes deep;
    CreatureDrawing::drawBranch(dna, r, 0, 3, QPointF(r, 0), 0, 0.7 * r, 2.0 * r, deep);
    EXPECT_EQ(deep.size(), 10u * (1 + 2 + 4 + 8 + 16)) << "levels 0 to 4, lengths above 0.08 r";
    // The ribbon tapers to a point at the tip.
    const CreatureShape& tip = deep[9];
    EXPECT_EQ(tip.points[1], tip.points[2]);
}

TEST(CreatureDrawing, SpikeForksByDepthAndBranching)
{
    CreatureDNA dna = dnaOf(0.5);
    dna.lineMode = LineMode::branch;
    dna.spikeCount = 1;
    dna.spikeLength = 3;
    dna.spikeBranching = 0.5;
    const double r = 12;
    struct Case {
        int depth;
        double branching;
        size_t lines;
    };
    for (const Case& c : { Case { 1, 0.5, 3 }, Case { 3, 0.5, 15 }, Case { 3, 0.05, 1 }, Case { 2, 0.04, 1 } }) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", branching " << c.branching);
        dna.spikeDepth = c.depth;
        dna.spikeBranching = c.branching;
        const CreatureShapes spikes = CreatureDrawing::addSpikes(dna, r);
        EXPECT_EQ(spikes.size(), c.lines);
        if (c.lines == 3) {
            EXPECT_EQ(countWidth(spikes, 1.5), 1);
            EXPECT_EQ(countWidth(spikes, 1.1), 2);
        }
        if (c.lines == 15) {
            EXPECT_EQ(countWidth(spikes, 0.75), 12) << "the two deepest levels";
        }
        for (const CreatureShape& line : spikes)
            EXPECT_EQ(line.cap, Qt::RoundCap);
    }
    // A fork whose length would be 1 pt or less is not drawn.
    dna.spikeDepth = 3;
    dna.spikeBranching = 0.5;
    dna.spikeLength = 0.2; // 1.68…3.12 pt, children × 0.575: the second level ≤ 1 pt
    EXPECT_LT(CreatureDrawing::addSpikes(dna, r).size(), 15u);
}

TEST(CreatureDrawing, SpikesFanAroundUpAndTakeTheOtherShades)
{
    const double r = 12;
    // A single spike points straight up; with 360° the first and last meet below.
    CreatureDNA dna = dnaOf(0.5);
    dna.lineMode = LineMode::web;
    dna.spikeCount = 1;
    CreatureShapes spikes = CreatureDrawing::addSpikes(dna, r);
    ASSERT_EQ(spikes.size(), 1u) << "web with one spike: no thread";
    EXPECT_NEAR(spikes[0].points[0].x(), 0, 1e-12);
    EXPECT_NEAR(spikes[0].points[0].y(), 0.95 * r, 1e-12);
    EXPECT_EQ(spikes[0].lineWidth, 1.5);

    dna.spikeCount = 5;
    dna.spikeSpread = 360;
    spikes = CreatureDrawing::addSpikes(dna, r);
    ASSERT_EQ(spikes.size(), 5u + 4u) << "five lines, four threads";
    const QPointF first = spikes[0].points[0];
    const QPointF last = spikes[4].points[0];
    EXPECT_NEAR(first.x(), last.x(), 1e-9);
    EXPECT_NEAR(first.y(), last.y(), 1e-9);
    EXPECT_NEAR(first.y(), -0.95 * r, 1e-9) << "at the bottom";
    const CreatureShape& thread = spikes[5];
    EXPECT_EQ(thread.kind, CreatureShape::Kind::quadratic);
    EXPECT_EQ(thread.lineWidth, 1);
    EXPECT_EQ(thread.points[1], (spikes[0].points[1] + spikes[1].points[1]) / 2 * 0.65);

    // Shades: one colour → the body's; two → all the second; three → alternating.
    struct Case {
        int colours;
        std::vector<int> shades;
    };
    const Case cases[] = { { 1, { 1, 1, 1, 1 } }, { 2, { 1, 1, 1, 1 } }, { 3, { 1, 2, 1, 2 } } };
    for (const Case& c : cases) {
        CreatureDNA coloured = dnaOf(0.5, c.colours);
        coloured.colorOffset = 0;
        coloured.lineMode = LineMode::zigzag;
        coloured.spikeCount = 4;
        const CreatureShapes lines = CreatureDrawing::addSpikes(coloured, r);
        ASSERT_EQ(lines.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(lines[i].shade, c.shades[i]) << c.colours << " colours, spike " << i;
            EXPECT_EQ(lines[i].stroke, coloured.shade(c.shades[i]).base);
            EXPECT_EQ(lines[i].points.size(), 6u);
        }
        const QColor body = coloured.shade(0).base;
        if (c.colours == 1) {
            EXPECT_EQ(lines[0].stroke, body);
        } else {
            EXPECT_NE(lines[0].stroke, body);
        }
    }

    // Fan: four rays per spike; no spikes: nothing.
    dna.lineMode = LineMode::fan;
    dna.spikeCount = 2;
    EXPECT_EQ(CreatureDrawing::addSpikes(dna, r).size(), 8u);
    dna.spikeCount = 0;
    EXPECT_TRUE(CreatureDrawing::addSpikes(dna, r).empty());
}

// Pictures are premultiplied, at twice the point size and y up; a side over
// 2048 px is drawn smaller with the same point size; 4000 pt or more is not
// rendered, and the creature keeps live shapes instead.
TEST(CreatureDrawing, RenderToSpriteCapsTheTextureAndFallsBackToShapes)
{
    CreatureShape triangle;
    triangle.points = { { 0, 0 }, { 10, 0 }, { 0, 10 } };
    triangle.fill = Qt::red;
    triangle.stroke = Qt::transparent;
    const CreatureShapes shapes { triangle };

    struct Case {
        QRectF frame;
        bool rendered;
        QSize pixels;
    };
    const Case cases[] = {
        { QRectF(-5, -5, 20, 30), true, QSize(40, 60) },
        { QRectF(-5, -5, 20.25, 10.5), true, QSize(41, 21) },
        { QRectF(0, 0, 3000, 100), true, QSize(2048, 69) },
        { QRectF(0, 0, 100, 3999), true, QSize(52, 2048) },
        { QRectF(0, 0, 4000, 10), false, {} },
        { QRectF(0, 0, 10, 0), false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width() << " × " << c.frame.height());
        const std::shared_ptr<SpriteNode> sprite = Creature::renderToSprite(shapes, c.frame);
        ASSERT_EQ(sprite != nullptr, c.rendered);
        if (!sprite)
            continue;
        EXPECT_EQ(sprite->texture().size(), c.pixels);
        EXPECT_EQ(sprite->texture().format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(sprite->size(), c.frame.size()) << "keeps its point size";
        EXPECT_EQ(sprite->position(), c.frame.center());
    }

    // Y up: the triangle's right angle at the frame's lower left is in the picture's bottom left.
    const QImage picture = Creature::renderToSprite(shapes, QRectF(0, 0, 10, 10))->texture();
    EXPECT_EQ(picture.pixel(2, 17), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(picture.pixel(17, 2)), 0);

    // A creature too large to render keeps its shapes as live nodes.
    CreatureDNA huge = dnaOf(0.5);
    huge.size = 60; // r = 2400 pt: the body's frame is over 4000 pt
    Creature creature(huge, 0, QUuid::createUuid(), 0);
    creature.rebuildVisual();
    const std::shared_ptr<SceneNode> holder = creature.bodyNode()->children().front();
    EXPECT_EQ(holder->kind(), SceneNode::Kind::group);
    EXPECT_EQ(holder->children().size(), CreatureDrawing::makeBody(huge, 2400).size());
    EXPECT_EQ(holder->children().front()->kind(), SceneNode::Kind::shape);
}

} // namespace
