#include "app/parameters/LFOCurveEditorGesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace LFOCurveEditorGestureTest {

using Target = LFOCurveEditorGesture::Target;

LFOCurve curveOf(std::vector<LFOPoint> points, std::vector<double> bends)
{
    LFOCurve curve;
    curve.points = std::move(points);
    curve.bends = std::move(bends);
    return curve;
}

LFOCurve peak() { return curveOf({ { 0, 0 }, { 0.5, 1 }, { 1, 0 } }, { 0.3, 0.8 }); }

// An editor of 228 × 128 with the panel's settings: a plot of 200 × 100 at 14, 14.
// Every report is taken back as the curve shown, as the panel does.
struct Editor {
    double now = 100;
    QSizeF size { 228, 128 };
    LFOCurve curve;
    std::vector<LFOCurve> reports;
    LFOCurveEditorGesture gesture { {}, [this] { return now; }, [this](const LFOCurve& edited) {
                                       reports.push_back(edited);
                                       curve = edited;
                                   } };

    explicit Editor(LFOCurve shown = {})
        : curve(std::move(shown))
    {
    }

    QPointF at(double x, double y) const { return LFOCurveGeometry { size, 14 }.viewPosition(x, y); }

    // A press at `from` that passes every point of `path` and is released at its last.
    void drag(QPointF from, const std::vector<QPointF>& path)
    {
        gesture.dragChanged(curve, size, from, from);
        for (const QPointF& location : path)
            gesture.dragChanged(curve, size, from, location);
        gesture.dragEnded(curve, size, path.empty() ? from : path.back());
    }
    void click(QPointF location) { drag(location, {}); }
};

TEST(LFOCurveEditorGesture, HitTestPrefersPointsThenHandles)
{
    const Editor editor(peak());
    struct Case {
        const char* name;
        QPointF location;
        std::optional<Target> hit;
    };
    const Case cases[] = {
        { "on the peak", editor.at(0.5, 1), Target { Target::Kind::point, 1 } },
        { "11 pt beside a point", editor.at(0.5, 1) + QPointF(11, 0), Target { Target::Kind::point, 1 } },
        { "12 pt beside a point", editor.at(0.5, 1) + QPointF(0, 12), std::nullopt },
        // Segment 0's handle: halfway across, at 0.3 of its rise.
        { "9 pt from a handle", editor.at(0.25, 0.3) + QPointF(9, 0), Target { Target::Kind::handle, 0 } },
        { "10 pt from a handle", editor.at(0.25, 0.3) + QPointF(10, 0), std::nullopt },
        { "empty space", editor.at(0.25, 0.8), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor.gesture.hitTest(editor.curve, editor.size, c.location), c.hit) << c.name;

    // Where a point and a handle are both near, the point wins.
    const Editor crowded(curveOf({ { 0, 0.5 }, { 0.05, 0.55 }, { 1, 0.5 } }, { 0.5, 0.5 }));
    const QPointF handle = LFOCurveGeometry { crowded.size, 14 }.handleCentre(crowded.curve, 0);
    EXPECT_EQ(crowded.gesture.hitTest(crowded.curve, crowded.size, handle), (Target { Target::Kind::point, 0 }));
}

TEST(LFOCurveEditorGesture, ClicksAndDragsThatEditNothingReportNothing)
{
    Editor editor(peak());
    // A press on the peak that moves 3 pt at most is a click.
    editor.drag(editor.at(0.5, 1), { editor.at(0.5, 1) + QPointF(3, 0), editor.at(0.5, 1) + QPointF(0, 3) });
    EXPECT_TRUE(editor.reports.empty());
    // A press in empty space grabs nothing, however far it is dragged.
    editor.now += 1;
    editor.drag(editor.at(0.25, 0.8), { editor.at(0.3, 0.5), editor.at(0.9, 0.1) });
    EXPECT_TRUE(editor.reports.empty());
    EXPECT_EQ(editor.curve, peak());
}

TEST(LFOCurveEditorGesture, DraggingMovesToThePointerWithinTheCurvesLimits)
{
    struct Case {
        const char* name;
        double grabX, grabY; // where the press starts, in curve coordinates
        QPointF offset; // from the grabbed centre, in points
        double toX, toY;
        std::vector<LFOPoint> points;
        std::vector<double> bends;
    };
    const Case cases[] = {
        { "the first point moves only up and down", 0, 0, {}, 0.4, 0.3, { { 0, 0.3 }, { 0.5, 1 }, { 1, 0 } },
            { 0.3, 0.8 } },
        { "an inner point stops 0.01 before its neighbour", 0.5, 1, {}, 1.2, 0.6,
            { { 0, 0 }, { 0.99, 0.6 }, { 1, 0 } }, { 0.3, 0.8 } },
        { "above the plot the point stays at the top", 1, 0, {}, 1, 1.4, { { 0, 0 }, { 0.5, 1 }, { 1, 1 } },
            { 0.3, 0.8 } },
        { "a point grabbed off-centre jumps to the pointer", 0.5, 1, QPointF(6, 4), 0.7, 0.5,
            { { 0, 0 }, { 0.7, 0.5 }, { 1, 0 } }, { 0.3, 0.8 } },
        { "a rising handle stops at 0.97", 0.25, 0.3, {}, 0.25, 1.3, { { 0, 0 }, { 0.5, 1 }, { 1, 0 } },
            { 0.97, 0.8 } },
        { "a rising handle stops at 0.03", 0.25, 0.3, {}, 0.25, -0.2, { { 0, 0 }, { 0.5, 1 }, { 1, 0 } },
            { 0.03, 0.8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(peak());
        const QPointF start = editor.at(c.grabX, c.grabY) + c.offset;
        editor.drag(start, { start + QPointF(2, 2), editor.at(c.toX, c.toY) });
        // The small first step is no drag yet; the second is reported.
        ASSERT_EQ(editor.reports.size(), 1U);
        EXPECT_EQ(editor.curve.points.size(), c.points.size());
        for (size_t k = 0; k < c.points.size(); ++k) {
            EXPECT_NEAR(editor.curve.points[k].x, c.points[k].x, 1e-9) << k;
            EXPECT_NEAR(editor.curve.points[k].y, c.points[k].y, 1e-9) << k;
        }
        for (size_t i = 0; i < c.bends.size(); ++i)
            EXPECT_NEAR(editor.curve.bends[i], c.bends[i], 1e-9) << i;
    }

    // A flat segment's handle has no bend to set: every step reports the unchanged curve.
    const LFOCurve flat = curveOf({ { 0, 0.5 }, { 1, 0.5 } }, { 0.5 });
    Editor editor(flat);
    const QPointF handle = editor.at(0.5, 0.5);
    editor.drag(handle, { handle + QPointF(0, -20), handle + QPointF(0, -40) });
    EXPECT_EQ(editor.reports, (std::vector<LFOCurve> { flat, flat }));
}

TEST(LFOCurveEditorGesture, TwoQuickClicksInsertAPointInEmptySpace)
{
    struct Case {
        const char* name;
        double secondAfter;
        QPointF moved; // of the second click
        bool inserts;
    };
    const Case cases[] = {
        { "0.3 s apart", 0.3, {}, true },
        { "0.3 s and 7 pt apart", 0.3, QPointF(7, 0), true },
        { "0.4 s apart", 0.4, {}, false },
        { "0.3 s and 8 pt apart", 0.3, QPointF(0, 8), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor;
        const QPointF first = editor.at(0.25, 0.2);
        editor.click(first);
        editor.now += c.secondAfter;
        editor.click(first + c.moved);
        if (!c.inserts) {
            EXPECT_TRUE(editor.reports.empty());
            EXPECT_EQ(editor.curve, LFOCurve {});
            continue;
        }
        ASSERT_EQ(editor.reports.size(), 1U);
        ASSERT_EQ(editor.curve.points.size(), 3U);
        EXPECT_NEAR(editor.curve.points[1].x, 0.25 + c.moved.x() / 200, 1e-9);
        EXPECT_NEAR(editor.curve.points[1].y, 0.2, 1e-9);
        EXPECT_EQ(editor.curve.bends, (std::vector<double> { 0.5, 0.5 }));
        // The double click is used up: a third click starts afresh.
        editor.now += 0.1;
        editor.click(first + c.moved);
        EXPECT_EQ(editor.reports.size(), 1U);
    }

    // Closer than 0.01 to the last point: nothing inserted, the curve still reported.
    Editor editor;
    const QPointF nearEnd = editor.at(0.995, 0.9);
    editor.click(nearEnd);
    editor.now += 0.1;
    editor.click(nearEnd);
    EXPECT_EQ(editor.reports, std::vector<LFOCurve> { LFOCurve {} });
}

TEST(LFOCurveEditorGesture, DoubleClickingAnInnerPointRemovesIt)
{
    struct Case {
        const char* name;
        double x, y;
        LFOCurve after;
    };
    const Case cases[] = {
        { "the inner point", 0.5, 1, curveOf({ { 0, 0 }, { 1, 0 } }, { 0.5 }) },
        { "the first point", 0, 0, peak() },
        { "the last point", 1, 0, peak() },
        { "a handle", 0.75, 0.2, peak() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(peak());
        editor.click(editor.at(c.x, c.y));
        editor.now += 0.2;
        editor.click(editor.at(c.x, c.y));
        EXPECT_EQ(editor.reports, std::vector<LFOCurve> { c.after });
    }
}

TEST(LFOCurveEditorGesture, ADragBetweenTwoClicksKeepsTheFirstClick)
{
    Editor editor(peak());
    const QPointF empty = editor.at(0.25, 0.8);
    editor.click(empty);
    editor.drag(empty, { empty + QPointF(20, 0) }); // grabs nothing, leaves the last click
    editor.now += 0.2;
    editor.click(empty);
    ASSERT_EQ(editor.reports.size(), 1U);
    EXPECT_EQ(editor.curve.points.size(), 4U);
}

TEST(LFOCurveEditorGesture, ACollapsedEditorEditsNothing)
{
    // 20 × 20 less the 14 pt inset on each side leaves a plot of −8 × −8.
    Editor editor(peak());
    editor.size = QSizeF(20, 20);
    for (const QPointF location : { QPointF(6, 6), QPointF(14, 14), QPointF(10, 3) }) {
        editor.drag(location, { location + QPointF(5, 5), QPointF(40, -30) });
        editor.click(location);
        editor.now += 0.1;
        editor.click(location);
    }
    EXPECT_TRUE(editor.reports.empty());
    EXPECT_EQ(editor.curve, peak());
    // Drawing it makes no NaN either.
    for (const QPointF& sample : LFOCurveGeometry { editor.size, 14 }.polyline(editor.curve))
        EXPECT_TRUE(std::isfinite(sample.x()) && std::isfinite(sample.y()));
}

TEST(LFOCurveGeometry, ThePolylineFollowsTheSegmentShapes)
{
    const LFOCurveGeometry geometry { QSizeF(228, 128), 14 };
    const LFOCurve curve = peak();
    const QPolygonF line = geometry.polyline(curve);
    ASSERT_EQ(line.size(), 2 * 49);
    EXPECT_EQ(line.front(), QPointF(14, 114));
    EXPECT_EQ(line[48], QPointF(114, 14)) << "the first segment ends on the peak";
    EXPECT_EQ(line[49], QPointF(114, 14)) << "the second starts there again";
    EXPECT_EQ(line.back(), QPointF(214, 114));
    // The middle sample of each segment passes through its bend handle.
    for (const size_t segment : { 0U, 1U })
        EXPECT_EQ(line[static_cast<qsizetype>(segment * 49 + 24)], geometry.handleCentre(curve, segment)) << segment;

    // Bends a document brought outside (0, 1) are drawn clamped, never as NaN.
    for (const double bend : { 0.0, 1.0, -3.0, 7.0, std::nan("") }) {
        const QPolygonF drawn = geometry.polyline(curveOf({ { 0, 0 }, { 1, 1 } }, { bend }));
        ASSERT_EQ(drawn.size(), 49);
        for (const QPointF& sample : drawn)
            EXPECT_TRUE(std::isfinite(sample.y()) && sample.y() >= 14 && sample.y() <= 114) << bend;
    }
    EXPECT_TRUE(geometry.polyline(curveOf({ { 0, 0 } }, {})).isEmpty());
}

} // namespace LFOCurveEditorGestureTest
