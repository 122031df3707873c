// The window's four stacks over a real PanelLayout, dragged with the mouse
// through the window system, as a user drags them.

#include "support/PanelColumnsFixture.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

const QString source = QStringLiteral("source");
const QString effectChain = QStringLiteral("effectChain");
const QString evolve = QStringLiteral("evolve");
const QString leftColumn = PanelStackItems::leftColumn;
const QString middleColumn = PanelStackItems::middleColumn;

struct ShownColumns {
    PanelLayout layout;
    // Wide enough that the output bar's titles and folder leave the middle
    // column its default width.
    PanelColumnsFixture window { layout, { 1600, 800 } };

    ShownColumns()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWindow* handle() { return window.windowHandle(); }

    // Where a widget's centre is, in the window.
    QPoint centreOf(const QWidget* widget) const { return widget->mapTo(&window, widget->rect().center()); }

    // Presses at `from`, moves through `from` + each offset in turn and
    // releases at the last.
    void drag(QPoint from, const std::vector<QPoint>& offsets, const std::function<void()>& afterEachMove = {})
    {
        QTest::mousePress(handle(), Qt::LeftButton, {}, from);
        for (const QPoint& offset : offsets) {
            QTest::mouseMove(handle(), from + offset);
            if (afterEachMove)
                afterEachMove();
        }
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, from + offsets.back());
    }
};

// A path of many small steps to `end`, a quarter past it and back.
std::vector<QPoint> steps(QPoint end, int count = 30)
{
    std::vector<QPoint> path;
    for (int i = 1; i <= count; ++i)
        path.push_back(end * (i * 1.25 / count));
    for (int i = 1; i <= count / 2; ++i)
        path.push_back(end * (1.25 - i * 0.5 / count));
    return path;
}

bool isVisible(const ResizableStack& stack, const QString& id)
{
    for (const StackItem& item : stack.items()) {
        if (item.id == id)
            return item.isVisible;
    }
    return false;
}

TEST(ResizableStack, ManyStepDividerDragsEndAtTheStartExtentsPlusTheTranslation)
{
    struct Case {
        const char* name;
        QString column; // none: the window's stack of columns
        std::size_t divider;
        QPoint end;
        std::vector<std::pair<QString, double>> stored;
        QString neverStored;
    };
    const Case cases[] = {
        // The effect chain takes the rest of the column: only the source is stored.
        { "vertical, next to the flex item", leftColumn, 0, { 0, 60 }, { { source, 271 } }, effectChain },
        { "vertical, upwards", leftColumn, 0, { 0, -90 }, { { source, 121 } }, effectChain },
        { "vertical, before the last", leftColumn, 1, { 0, -100 }, { { evolve, 265 } }, effectChain },
        // Neither column is flex: both are stored.
        { "horizontal", QString(), 0, { 45, 0 }, { { leftColumn, 300 }, { middleColumn, 475 } }, QString() },
        { "horizontal, to the left", QString(), 1, { -30, 0 }, { { middleColumn, 490 } },
            PanelStackItems::rightColumn },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownColumns shown;
        ResizableStack* stack = c.column.isEmpty() ? shown.window.columns : shown.window.stack(c.column);
        PanelDivider* divider = stack->dividers().at(c.divider);
        EXPECT_EQ(divider->cursor().shape(), c.column.isEmpty() ? Qt::SplitHCursor : Qt::SplitVCursor);
        const std::pair<double, double> start { divider->sizeA(), divider->sizeB() };
        int changes = 0;
        QObject::connect(&shown.layout, &PanelLayout::sizesChanged, &shown.window, [&] { ++changes; });
        shown.drag(shown.centreOf(divider), steps(c.end), [&] {
            // The model changes on every step; the drag still counts from
            // the extents it began with.
            EXPECT_EQ(divider->startSizes(), start);
        });
        EXPECT_GT(changes, 20);
        EXPECT_EQ(divider->startSizes(), std::nullopt);
        for (const auto& [key, size] : c.stored) {
            EXPECT_EQ(shown.layout.sizes().at(key), size) << key.toStdString();
        }
        if (!c.neverStored.isEmpty()) {
            EXPECT_FALSE(shown.layout.sizes().contains(c.neverStored));
        }
        const auto& extents = stack->stackLayout().extents();
        const auto& items = stack->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].id == c.stored.front().first) {
                EXPECT_EQ(extents[i], c.stored.front().second);
            }
        }
    }
}

TEST(ResizableStack, PullingAStripRevealsItsPanel)
{
    struct Case {
        const char* name;
        QString hide;
        QString column;
        QPoint pull;
        QString storedKey;
        double stored;
    };
    const Case cases[] = {
        // The last panel of a column is pulled upwards.
        { "vertical, the last strip", evolve, leftColumn, { 0, -150 }, evolve, 150 },
        { "horizontal, a column", middleColumn, QString(), { 300, 0 }, middleColumn, 300 },
        // At 10 points the column comes out at 256.
        { "horizontal, a short pull", middleColumn, QString(), { 12, 0 }, middleColumn, 256 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownColumns shown;
        ResizableStack* stack = c.column.isEmpty() ? shown.window.columns : shown.window.stack(c.column);
        QWidget* panel = stack->content(c.hide);
        shown.layout.hide(c.hide);
        EXPECT_TRUE(panel->isHidden());
        const StackLayout::Zone zone = stack->stackLayout().revealZones().front();
        const double middle = (zone.start + zone.end) / 2;
        const QPoint onStrip = stack->mapTo(&shown.window,
            stack->axis() == StackAxis::vertical ? QPoint(stack->width() / 2, static_cast<int>(middle))
                                                 : QPoint(static_cast<int>(middle), stack->height() / 2));
        shown.drag(onStrip, steps(c.pull, 10));
        EXPECT_TRUE(isVisible(*stack, c.hide));
        EXPECT_EQ(shown.layout.size(c.storedKey), c.stored);
        // The same widget, and shown again.
        EXPECT_EQ(stack->content(c.hide), panel);
        EXPECT_FALSE(panel->isHidden());
        EXPECT_FALSE(stack->dragState().revealDrag.has_value());
    }
}

TEST(ResizableStack, APressAwayFromEveryStripIsLeftAlone)
{
    ShownColumns shown;
    shown.layout.hide(evolve);
    ResizableStack* stack = shown.window.stack(leftColumn);
    const double stripStart = stack->stackLayout().revealZones().front().start;
    // 6 points above the strip, on the effect chain panel.
    const QPoint nearStrip = stack->mapTo(&shown.window, QPoint(100, static_cast<int>(stripStart) - 6));
    shown.drag(nearStrip, steps({ 0, -150 }, 10));
    EXPECT_FALSE(shown.layout.visiblePanels().contains(Panel::evolve));
}

TEST(ResizableStack, ADividerWhoseItemHidesMidDragIsDeletedOnlyAfterItsHandler)
{
    ShownColumns shown;
    ResizableStack* stack = shown.window.stack(leftColumn);
    QPointer<PanelDivider> divider = stack->dividers().front();
    // Hiding the source resets its size last: by then, still inside the
    // divider's own mouse handler, the stack has been laid out without it.
    bool checkedInsideTheHandler = false;
    QObject::connect(&shown.layout, &PanelLayout::sizesChanged, &shown.window, [&] {
        if (shown.layout.visiblePanels().contains(Panel::source))
            return;
        EXPECT_FALSE(divider.isNull());
        EXPECT_TRUE(divider->isHidden());
        checkedInsideTheHandler = true;
    });
    const QPoint start = shown.centreOf(divider);
    QTest::mousePress(shown.handle(), Qt::LeftButton, {}, start);
    // 211 - 131 = 80 keeps the source panel; one more point hides it.
    QTest::mouseMove(shown.handle(), start + QPoint(0, -131));
    EXPECT_TRUE(shown.layout.visiblePanels().contains(Panel::source));
    QTest::mouseMove(shown.handle(), start + QPoint(0, -132));
    EXPECT_FALSE(shown.layout.visiblePanels().contains(Panel::source));
    EXPECT_TRUE(checkedInsideTheHandler);
    // The divider is gone with its drag: the rest of it changes nothing.
    const PanelLayout::Sizes sizes = shown.layout.sizes();
    QTest::mouseMove(shown.handle(), start + QPoint(0, 40));
    QTest::mouseRelease(shown.handle(), Qt::LeftButton, {}, start + QPoint(0, 40));
    EXPECT_EQ(shown.layout.sizes(), sizes);
    EXPECT_FALSE(shown.layout.visiblePanels().contains(Panel::source));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(divider.isNull());
    // Source hidden above the effect chain: a strip, and the divider under the
    // effect chain is the only one left.
    EXPECT_EQ(stack->stackLayout().revealZones().front().id, source);
    EXPECT_EQ(stack->dividers().size(), 1u);
}

TEST(ResizableStack, PanelsArePlacedFromTheLayoutWithTheirDividersAndStrips)
{
    ShownColumns shown;
    shown.layout.hide(QStringLiteral("lfo"));
    ResizableStack* middle = shown.window.stack(middleColumn);
    // Parameters takes the whole column but the 7-point strip of the LFO.
    EXPECT_EQ(middle->content(QStringLiteral("parameters"))->geometry(), QRect(0, 0, 520, 793));
    EXPECT_TRUE(middle->dividers().empty());
    const auto strips = middle->findChildren<RevealStrip*>();
    ASSERT_EQ(strips.size(), 1);
    // A 13-point zone centred on the 7-point strip.
    EXPECT_EQ(strips.front()->geometry(), QRect(0, 790, 520, 13));
    EXPECT_EQ(strips.front()->cursor().shape(), Qt::SplitVCursor);

    ResizableStack* left = shown.window.stack(leftColumn);
    const auto dividers = left->dividers();
    ASSERT_EQ(dividers.size(), 2u);
    // A 9-point zone centred on the 1-point line after the source's 211.
    EXPECT_EQ(dividers[0]->geometry(), QRect(0, 207, 255, 9));
    EXPECT_EQ(left->content(source)->geometry(), QRect(0, 0, 255, 211));
    EXPECT_EQ(left->content(evolve)->geometry(), QRect(0, 800 - 165, 255, 165));
}

} // namespace
