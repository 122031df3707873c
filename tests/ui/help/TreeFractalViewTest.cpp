#include "ui/help/TreeFractalView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

using Segment = TreeFractal::Segment;

// Pictures are drawn at `scale` device pixels per point, so that thin lines
// are several pixels wide and their colour can be read off a fully covered one.
struct Picture {
    QImage image;
    int scale;

    double alphaAt(int x, int y) const { return qAlpha(image.pixel(x, y)) / 255.0; }
    // Painted rows, in points: the first and last row with any ink.
    std::optional<std::pair<double, double>> inkedRows() const
    {
        std::optional<std::pair<double, double>> rows;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 127) {
                    const double at = (y + 0.5) / scale;
                    rows = rows ? std::pair { rows->first, at } : std::pair { at, at };
                    break;
                }
            }
        }
        return rows;
    }
    std::optional<std::pair<double, double>> inkedColumns() const
    {
        // Turned a quarter clockwise, column x becomes row x.
        return Picture { image.transformed(QTransform().rotate(90)), scale }.inkedRows();
    }
    // The line's width in points where it crosses row `y` (points).
    double widthAcrossRow(double y) const
    {
        double coverage = 0;
        const int row = static_cast<int>(y * scale);
        for (int x = 0; x < image.width(); ++x)
            coverage += alphaAt(x, row);
        return coverage / scale;
    }
    bool isEmpty() const { return !inkedRows(); }
};

Picture drawn(const TreeFractal& tree, QSize size, double seconds, int scale = 4)
{
    QImage image(size * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        TreeFractalView(tree, 0).draw(painter, size, seconds);
    }
    return { image, scale };
}

const TreeFractal trunk({ -30, 30 }, { 0.6, 0.7 }, { Segment { .start = {}, .end = { 0, 1 }, .isGreen = true } });

// A trunk and two children leaning apart, born when the trunk is grown.
const TreeFractal forked({ -30, 30 }, { 0.6, 0.6 },
    { Segment { .start = {}, .end = { 0, 1 }, .isGreen = true },
        Segment { .depth = 1, .start = { 0, 1 }, .end = { -0.3, 1.5 }, .isGreen = true, .birth = 0.6 },
        Segment { .depth = 1, .start = { 0, 1 }, .end = { 0.3, 1.5 }, .birth = 0.6 } });

TEST(TreeFractalViewTest, GrowsTheTrunkFromNothingAndItsChildrenOnlyAfterIt)
{
    const QSize canvas(460, 400);
    for (double before : { -1.0, 0.0 })
        EXPECT_TRUE(drawn(forked, canvas, before).isEmpty()) << "at " << before << " s nothing is born";

    // The trunk alone: 372 points of canvas height for 1 unit, root on the
    // ground line 14 points above the bottom, caps 1.6 beyond the ends.
    const auto half = drawn(trunk, canvas, 0.3).inkedRows();
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->first, 386 - 372 * 0.5 - 1.6, 0.3) << "eased half way at 0.3 s";
    EXPECT_NEAR(half->second, 386 + 1.6, 0.3);

    // At 0.6 s the trunk of the forked tree (248 points per unit) is whole and
    // its children, born that instant, not yet drawn.
    const Picture whole = drawn(forked, canvas, 0.6);
    const auto rows = whole.inkedRows();
    const auto columns = whole.inkedColumns();
    ASSERT_TRUE(rows && columns);
    EXPECT_NEAR(rows->first, 386 - 248 - 1.6, 0.3);
    EXPECT_NEAR(columns->first, 230 - 1.6, 0.3);
    EXPECT_NEAR(columns->second, 230 + 1.6, 0.3);
    const auto grown = drawn(forked, canvas, 1.2).inkedColumns();
    ASSERT_TRUE(grown);
    EXPECT_LT(grown->first, 230 - 0.3 * 248 + 2) << "the children are drawn once they have grown";
}

TEST(TreeFractalViewTest, FitsTheTreeOnTheGroundLineCentredOnItsBounds)
{
    // Bounds 0…0.8 wide: their middle, 0.4, lands on the canvas's.
    const TreeFractal leaning({ 10, 40 }, { 0.6, 0.7 },
        { Segment { .start = {}, .end = { 0, 1 }, .isGreen = true },
            Segment { .depth = 1, .start = { 0, 1 }, .end = { 0.2, 1.4 }, .isGreen = true, .birth = 0.6 },
            Segment { .depth = 1, .start = { 0, 1 }, .end = { 0.8, 1.6 }, .birth = 0.6 } });
    const Picture picture = drawn(leaning, QSize(460, 500), 10);
    const auto columns = picture.inkedColumns();
    const auto rows = picture.inkedRows();
    ASSERT_TRUE(columns && rows);
    // The trunk's cap reaches 1.6 to the left, the branch's 1.28 to the right.
    EXPECT_NEAR((columns->first + 1.6 + columns->second - 1.28) / 2, 230, 0.3);
    EXPECT_NEAR(rows->second - 1.6, 500 - 14, 0.3) << "the root stands 14 points above the bottom edge";
    // Scale min(432 / 0.8, 472 / 1.6) = 295: the tree fills the height.
    EXPECT_NEAR(rows->first + 1.28, 486 - 1.6 * 295, 0.3);
}

// One upright segment of `depth`, born at its depth's time.
TreeFractal lone(int64_t depth, bool isGreen, double grey = 0.5)
{
    return TreeFractal({ -30, 30 }, { 0.6, 0.7 },
        { Segment { .depth = depth, .start = {}, .end = { 0, 1 }, .isGreen = isGreen, .grey = grey,
            .birth = static_cast<double>(depth) * 0.6 } });
}

TEST(TreeFractalViewTest, BranchesSettleIntoTheirColourDeepGreysStayingPale)
{
    struct Case {
        int64_t depth;
        bool isGreen;
        double age;
        double fraction; // of the way from white 0.97 to the target
    };
    const Case cases[] {
        { 0, false, 5, 1.0 },
        { 4, false, 5, 0.66 },
        { 4, false, 0.8, 0.33 }, // half way through the eased colour time
        { 8, false, 5, 0.32 },
        { 9, false, 5, 0.3 },
        { 10, false, 5, 0.3 },
        { 9, true, 5, 1.0 }, // the green path settles fully at every depth
    };
    const QColor white = QColor::fromRgbF(0.97F, 0.97F, 0.97F);
    for (const Case& test : cases) {
        const QColor target = test.isGreen ? QColor(48, 209, 88) : QColor::fromRgbF(0.5F, 0.5F, 0.5F);
        const double birth = static_cast<double>(test.depth) * 0.6;
        const Picture picture = drawn(lone(test.depth, test.isGreen), QSize(100, 100), birth + test.age, 8);
        const QColor seen = picture.image.pixelColor(50 * 8, 50 * 8);
        ASSERT_EQ(seen.alpha(), 255) << "depth " << test.depth;
        const auto expected = [&](double from, double to) { return (from + (to - from) * test.fraction) * 255; };
        EXPECT_NEAR(seen.red(), expected(white.redF(), target.redF()), 1.0) << "depth " << test.depth;
        EXPECT_NEAR(seen.green(), expected(white.greenF(), target.greenF()), 1.0) << "depth " << test.depth;
        EXPECT_NEAR(seen.blue(), expected(white.blueF(), target.blueF()), 1.0) << "depth " << test.depth;
    }
}

TEST(TreeFractalViewTest, LinesThinByAFifthPerLevelDownToOnePoint)
{
    struct Case {
        int64_t depth;
        double width;
    };
    for (const Case& test : { Case { 0, 3.2 }, Case { 1, 2.56 }, Case { 5, 1.048576 }, Case { 6, 1 }, Case { 10, 1 } }) {
        const Picture picture = drawn(lone(test.depth, false), QSize(100, 100), 20, 8);
        EXPECT_NEAR(picture.widthAcrossRow(50), test.width, 0.05) << "depth " << test.depth;
    }
}

TEST(TreeFractalViewTest, BlendsInSRGBAndTreatsUnknownColoursAsWhiteAndGrey)
{
    const QColor half = TreeFractalView::blend(QColor(0, 0, 0), QColor(255, 255, 255), 0.5);
    EXPECT_NEAR(half.redF(), 0.5, 1e-3);
    EXPECT_EQ(half.alpha(), 255);
    EXPECT_EQ(TreeFractalView::blend(QColor(10, 20, 30, 0), QColor(10, 20, 30, 0), 0.3).alpha(), 255);
    const QColor fromUnknown = TreeFractalView::blend(QColor(), QColor(0, 0, 0), 0);
    EXPECT_EQ(fromUnknown, QColor(255, 255, 255));
    const QColor toUnknown = TreeFractalView::blend(QColor(0, 0, 0), QColor(), 1);
    EXPECT_NEAR(toUnknown.redF(), 0.5, 1e-3);
}

// A view on a clock the test moves; growth starts at second 10.
struct ClockedView {
    double now = 10;
    TreeFractalView view { forked, 10, [this] { return now; } };
};

TEST(TreeFractalViewTest, RepaintsWhileGrowingAndStopsOnceGrown)
{
    ClockedView clocked;
    TreeFractalView& view = clocked.view;
    view.resize(460, 400);
    // Deepest level 1: born at 0.6, grown at 1.2, coloured at 2.8, half a second to spare.
    EXPECT_DOUBLE_EQ(view.finishTime(), 3.3);
    EXPECT_FALSE(view.isGrowing()) << "nothing runs before the view is shown";

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.isGrowing());
    clocked.now = 13.29;
    view.tick();
    EXPECT_TRUE(view.isGrowing());
    EXPECT_FALSE(view.isFinished());

    clocked.now = 13.3;
    view.tick();
    EXPECT_FALSE(view.isGrowing());
    EXPECT_TRUE(view.isFinished());

    // Later paints, whatever the clock says, show the grown tree.
    clocked.now = 1000;
    QImage painted(view.size(), QImage::Format_ARGB32);
    painted.fill(Qt::transparent);
    view.render(&painted, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(painted, drawn(forked, QSize(460, 400), 3.3, 1).image);
    view.hide();
    view.show();
    EXPECT_FALSE(view.isGrowing()) << "a grown tree never asks for frames again";
}

TEST(TreeFractalViewTest, HiddenBeforeItIsGrownItStopsWithoutFinishing)
{
    ClockedView clocked;
    TreeFractalView& view = clocked.view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    clocked.now = 11;
    view.tick();
    view.hide();
    EXPECT_FALSE(view.isGrowing());
    EXPECT_FALSE(view.isFinished());

    // Shown again, it goes on from where the clock stands.
    clocked.now = 20;
    view.show();
    EXPECT_TRUE(view.isGrowing());
    view.tick();
    EXPECT_TRUE(view.isFinished());
}

} // namespace
