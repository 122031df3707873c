/*
 * Tests the parameter panel inside the main window: which slot it shows, how its header is spaced,
 * and how its curve, cards and note keyboard behave when the window has limited room. A test adds
 * a slot to the chain, waits for its module to load and selects it in the chain panel's state,
 * which gives the panel its content. Layout and scrolling settle over later turns of the event
 * loop, so events are processed before geometry is read. Positions from different widgets are
 * mapped to one common widget before they are compared.
 */
#include "MainWindowTestSupport.h"

#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/parameters/GranularPanelRules.h"
#include "app/parameters/ParameterPanelModel.h"
#include "app/layout/PanelStackItems.h"
#include "chain/ModuleStore.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "ui/layout/PanelColumns.h"
#include "ui/parameters/ControlGroupRow.h"
#include "ui/parameters/GranularPanelView.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/OctaveKeyboardView.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/ParametersAreaView.h"
#include "ui/parameters/ResponseCurveView.h"
#include "ui/parameters/TrackedParameterGrid.h"

#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <set>
#include <string>

namespace {

using ParameterPanelMountTest = MainWindowFixture;

// Null when the mounted view is of another type; callers assert on the result before using it.
ParameterPanelView* parameterPanel(MainWindow& window)
{
    auto* area = qobject_cast<ParametersAreaView*>(window.panels().panel(Panel::parameters));
    return area ? area->parameterPanel() : nullptr;
}

// Configure mode belongs to a slot, not to the panel, so the panel has to end it each time it
// stops showing that slot: on another selection, when hidden, and when the slot is removed.
TEST_F(ParameterPanelMountTest, ThePanelFollowsTheSelectionAndEndsConfigure)
{
    auto* area = qobject_cast<ParametersAreaView*>(window->panels().panel(Panel::parameters));
    ASSERT_NE(area, nullptr);
    ParameterPanelView* panel = area->parameterPanel();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(panel->content(), nullptr);
    EXPECT_TRUE(panel->placeholder()->isVisible());
    EXPECT_EQ(panel->placeholder()->text(), "Select a slot to see its parameters");

    ModuleStore& chain = state().moduleStore();
    // Two empty slots are enough; the content follows the selection and needs no loaded module.
    const auto first = chain.addSlot();
    const auto second = chain.addSlot();
    state().chainPanel().setSelectedModuleID(first->id());
    ASSERT_NE(panel->content(), nullptr);
    EXPECT_EQ(panel->content()->slot(), first);
    EXPECT_FALSE(panel->placeholder()->isVisible());

    // Another slot: a fresh content, the old slot's configure mode ended.
    first->configureMode().setActive(true);
    // Both results come from this one change of selection, with no event processing in between.
    state().chainPanel().setSelectedModuleID(second->id());
    EXPECT_EQ(panel->content()->slot(), second);
    EXPECT_FALSE(first->configureMode().isActive());

    // Hiding the panel ends it too.
    second->configureMode().setActive(true);
    layout.hide(QStringLiteral("parameters"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(second->configureMode().isActive());
    // Shown again so that the removal below is tested on a visible panel; configure mode stays off
    // until the test turns it on once more.
    layout.show(QStringLiteral("parameters"));

    // The slot removed: the placeholder again.
    second->configureMode().setActive(true);
    chain.removeSlot(*second);
    // The slot is read through the test's own handle after the chain has dropped it.
    EXPECT_FALSE(second->configureMode().isActive());
    EXPECT_EQ(panel->content(), nullptr);
}

// The panel's items from the top, those shown, with their frames in the
// content's coordinates.
void collectShown(const QLayout& layout, const QWidget& content, std::vector<QRect>& frames)
{
    // Walks nested layouts depth first, so frames come out in reading order. Spacers are neither a
    // layout nor a widget and are skipped. Widgets in nested layouts have the same parent as those
    // in the outer one, so their geometry() values can be compared without mapping.
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem& item = *layout.itemAt(index);
        if (const QLayout* inner = item.layout())
            collectShown(*inner, content, frames);
        else if (QWidget* widget = item.widget(); widget && widget->isVisibleTo(&content))
            frames.push_back(widget->geometry());
    }
}

// The header must already have its layout, which is dereferenced here; hidden items leave no gap
// in the list, so an index means a place among the items shown.
std::vector<QRect> shownItems(const PluginParameterPanelContent& content)
{
    std::vector<QRect> frames;
    collectShown(*content.header()->layout(), content, frames);
    return frames;
}

TEST_F(ParameterPanelMountTest, ItemsStand16PointsApartAtAnyWidth)
{
    ParameterPanelView* panel = parameterPanel(*window);
    ASSERT_NE(panel, nullptr);
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ModuleStore& chain = state().moduleStore();
    for (int index = 0; index < 3; ++index)
        chain.addSlot();
    // The third slot gets the EQ, the two before it stay empty.
    const auto eq = chain.plugins()[2];
    waitForTask(eq->load(moduleDescriptor(ModuleType::eq, "EQ"), false));
    state().chainPanel().setSelectedModuleID(eq->id());
    ASSERT_NE(panel->content(), nullptr);
    PluginParameterPanelContent& content = *panel->content();

    struct Case {
        const char* name;
        double columnWidth;
        bool inRow;
    };
    // The last case widens the column again, to show that the loop groups return to one row after
    // having been stacked.
    for (const Case c : { Case { "wide", 520, true }, Case { "narrow", 300, false }, Case { "wide again", 600, true } }) {
        SCOPED_TRACE(c.name);
        // The middle column is resized through the shared layout, as dragging its edge would do,
        // while the window stays at 1280 by 800.
        layout.setSize(PanelStackItems::middleColumn, c.columnWidth);
        // The grid places its header after the header's own layout.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        EXPECT_EQ(content.loopGroupsInRow(), c.inRow);
        // The loop row is as high as its groups, in either arrangement.
        const QWidget& row = *content.loopControls();
        // Starts as a null rectangle, which a union ignores, and grows to enclose the groups. Only
        // direct children count, since deeper widgets have positions relative to their group and
        // not to the row.
        QRect groups;
        for (const QWidget* group : row.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            groups |= group->geometry();
        // QRect's bottom() is the last line inside: groups from 0 with a height of 60 end at 59,
        // and 59 + 1 is the row's height.
        EXPECT_EQ(row.height(), groups.bottom() + 1);
        // Title, loop row, response curve, divider, heading: 16 points apart, none overlapping.
        const std::vector<QRect> items = shownItems(content);
        // Five items are needed for the indices below; further ones may follow the heading.
        ASSERT_GE(items.size(), 5U);
        EXPECT_EQ(items[2], content.responseCurve()->geometry());
        // The gap leaves out both edge lines: an item whose bottom is 39 and a next one whose top
        // is 56 have 56 - 39 - 1 = 16 points between them.
        for (size_t index = 1; index < 5; ++index)
            EXPECT_EQ(items[index].top() - items[index - 1].bottom() - 1, 16) << "item " << index;
    }
}

// The pointer's path is fixed on the screen, as a hand's is: were the panel
// to scroll under it, the drag would follow the curve's new place. Once the
// handle is let go the band's cards may come whole into view, and only where
// the whole curve stays in view.
TEST_F(ParameterPanelMountTest, DraggingABandUpRaisesItsGainAndLeavesTheCurveInPlace)
{
    ParameterPanelView* panel = parameterPanel(*window);
    ASSERT_NE(panel, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Case {
        QSize window;
        // Bands whose cards the release must bring into view (room for them and the curve).
        std::set<int> cardsShown;
    };
    // The two lower windows don't demand the cards; the one 1100 high has room for them beside the
    // curve and does.
    for (const Case& each : { Case { QSize(1440, 900), {} }, Case { QSize(1280, 800), {} },
             Case { QSize(1440, 1100), { 2, 3, 4 } } }) {
        SCOPED_TRACE(each.window.height());
        window->resize(each.window);
        // A new EQ for each size, so its gains start from the module's defaults and not from the
        // previous drag.
        const auto eq = state().moduleStore().addSlot();
        waitForTask(eq->load(moduleDescriptor(ModuleType::eq, "EQ"), false));
        state().chainPanel().setSelectedModuleID(eq->id());
        ASSERT_NE(panel->content(), nullptr);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        PluginParameterPanelContent& content = *panel->content();
        ResponseCurveView* curve = content.responseCurve();
        ASSERT_NE(curve, nullptr);
        const QWidget& view = *content.grid()->viewport();
        // The curve's origin in the window changes if the panel scrolls, so comparing it before
        // and after detects a scroll.
        const auto curveInWindow = [&] { return curve->mapTo(window.get(), QPoint(0, 0)); };

        for (const int band : { 2, 3, 4 }) {
            SCOPED_TRACE(band);
            const ResponseCurveModel& model = curve->model();
            const std::string gainName = std::to_string(band) + " Gain";
            const double gainBefore = model.currentValues().at(gainName);
            // Handle positions depend on the curve's size, which the layout may have reduced, so
            // they are computed from the current width and height. The list is the test's own and
            // keeps the place from before the drag.
            const auto handles = model.handles(model.currentValues(), curve->width(), curve->height());
            // Searched by id, as the place in the list is not the band's number.
            const auto handle = std::find_if(
                handles.begin(), handles.end(), [band](const ResponseCurveModel::Handle& candidate) { return candidate.id == band; });
            ASSERT_NE(handle, handles.end());
            const QPoint start = curve->mapTo(window.get(), handle->point.toPoint());
            const QPoint curveAt = curveInWindow();

            // Press, moves and release go through the window with positions fixed in it. If the
            // panel scrolled, the same position would fall on another part of the curve.
            QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, start);
            EXPECT_EQ(content.model().selectedCurveDot(), band);
            EXPECT_EQ(curveInWindow(), curveAt) << "the press scrolled the panel";
            for (int step = 1; step <= 3; ++step) {
                // Moves 10, 20 and then 30 points up. Each step is checked, since a scroll that
                // was later undone would not show at the end.
                QTest::mouseMove(window->windowHandle(), start - QPoint(0, 10 * step));
                EXPECT_EQ(curveInWindow(), curveAt) << "step " << step << " scrolled the panel";
            }
            QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, start - QPoint(0, 30));

            // The handle's centre went 30 points up with the pointer.
            const double place = std::clamp(1 - (handle->point.y() - 30) / curve->height(), 0.0, 1.0);
            const double gainAfter = model.currentValues().at(gainName);
            EXPECT_GT(gainAfter, gainBefore);
            // The curve spans -30 to 30, so a place of 0.731 means about 13.8. The gain itself
            // stops at 24, which is reached at a place of 0.9; higher up the handle's gain stays
            // there.
            EXPECT_NEAR(gainAfter, std::min(24.0, 60 * place - 30), 0.05);

            // In the viewport's coordinates, so contains() fails as soon as one line of the curve
            // is scrolled out, at the top or the bottom.
            const QRect curveInView(curve->mapTo(&view, QPoint(0, 0)), curve->size());
            EXPECT_TRUE(view.rect().contains(curveInView)) << "after the release, at " << curveInView.y();
            bool cardsShown = false;
            for (KnobCard* card : content.grid()->liveCards()) {
                // Highlighted cards must belong to the dragged band: their titles start with its
                // number and a space, as in "2 Gain". One such card wholly in view is enough.
                if (card->fields().isHighlighted) {
                    EXPECT_TRUE(card->fields().title.startsWith(QString::number(band) + ' '));
                    cardsShown = cardsShown || view.rect().contains(QRect(card->mapTo(&view, QPoint(0, 0)), card->size()));
                }
            }
            if (each.cardsShown.count(band) > 0)
                EXPECT_TRUE(cardsShown) << "the band's cards stayed out of view";
            else
                EXPECT_TRUE(cardsShown || curveInWindow() == curveAt) << "the release scrolled without showing the cards";
        }
    }
}

// At the window's smallest ordinary size a filter and an EQ show their curve
// and a whole row of cards, titles included, with one scroll bar: the grid's.
TEST_F(ParameterPanelMountTest, AFilterAndAnEQShowTheirCurveAndAWholeRowOfCardsAt1280By800)
{
    ParameterPanelView* panel = parameterPanel(*window);
    ASSERT_NE(panel, nullptr);
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const auto& [type, name] : { std::pair { ModuleType::filter, "Filter" }, std::pair { ModuleType::eq, "EQ" } }) {
        SCOPED_TRACE(name);
        const auto slot = state().moduleStore().addSlot();
        waitForTask(slot->load(moduleDescriptor(type, name), false));
        state().chainPanel().setSelectedModuleID(slot->id());
        ASSERT_NE(panel->content(), nullptr);
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        const QRect shown = panel->rect();
        // Maps a widget's rectangle into the panel, so that the curve, the cards and the viewport
        // can be compared although their parents differ.
        const auto inPanel = [panel](const QWidget& widget) { return QRect(widget.mapTo(panel, QPoint()), widget.size()); };

        ResponseCurveView* curve = panel->content()->responseCurve();
        ASSERT_NE(curve, nullptr);
        EXPECT_TRUE(shown.contains(inPanel(*curve)));
        EXPECT_GE(curve->height(), 80);

        TrackedParameterGrid& grid = *panel->content()->grid();
        const int columns = grid.columnCount();
        std::vector<KnobCard*> cards = grid.liveCards();
        // Orders the cards by row and then by column, so that the first columnCount() of them are
        // the top row, whatever order the grid keeps its live cards in.
        std::sort(cards.begin(), cards.end(), [](const KnobCard* a, const KnobCard* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        // Guards the indexing below: with fewer cards than columns there is no whole row to check.
        ASSERT_GE(static_cast<int>(cards.size()), columns);
        const QRect view(grid.viewport()->mapTo(panel, QPoint()), grid.viewport()->size());
        for (int index = 0; index < columns; ++index) {
            const QRect card = inPanel(*cards[static_cast<size_t>(index)]);
            // A card must lie inside both the grid's viewport and the panel, so one cut off by
            // either counts as not shown.
            EXPECT_TRUE(view.contains(card) && shown.contains(card)) << "card " << index << " at " << card.y() << "+"
                                                                       << card.height() << " in " << view.bottom();
        }

        int scrollBars = 0;
        // The comparison adds 1 for a bar that is visible and has something to scroll; one whose
        // range is empty is left out.
        for (const QScrollBar* bar : panel->findChildren<QScrollBar*>())
            scrollBars += bar->isVisible() && bar->maximum() > bar->minimum();
        EXPECT_LE(scrollBars, 1);
    }
}

TEST_F(ParameterPanelMountTest, PressingACurveHandleSelectsItsBand)
{
    ParameterPanelView* panel = parameterPanel(*window);
    ASSERT_NE(panel, nullptr);
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto eq = state().moduleStore().addSlot();
    state().chainPanel().setSelectedModuleID(eq->id());
    ASSERT_NE(panel->content(), nullptr);
    PluginParameterPanelContent& content = *panel->content();
    // The slot has no module yet, so there is no curve to show.
    EXPECT_EQ(content.responseCurve(), nullptr);
    // The empty slot becomes an EQ: the curve comes.
    waitForTask(eq->load(moduleDescriptor(ModuleType::eq, "EQ"), false));
    // The content is the same object before and after the load; its curve is made once the module
    // is there, so it is fetched anew.
    QCoreApplication::processEvents();
    ResponseCurveView* curve = content.responseCurve();
    ASSERT_NE(curve, nullptr);
    // Full height where the panel has room for it and a row of cards.
    window->resize(1280, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(curve->height(), 130);

    const ResponseCurveModel& model = curve->model();
    const auto handles = model.handles(model.currentValues(), curve->width(), curve->height());
    ASSERT_EQ(handles.size(), 4U);
    const QPoint band2 = handles[1].point.toPoint();
    // Sent to the curve itself, in its own coordinates, as the handles' points are.
    QTest::mousePress(curve, Qt::LeftButton, {}, band2);
    QTest::mouseRelease(curve, Qt::LeftButton, {}, band2);
    EXPECT_EQ(content.model().selectedCurveDot(), 2);
    // Selecting the band marks exactly its four parameters, which the cards use for their
    // highlight.
    EXPECT_EQ(content.model().highlightedParameterNames(),
        (std::set<QString> { "2 Freq", "2 Gain", "2 Q", "2 Type" }));

    // A press far from every handle clears it on release.
    const QPoint empty(2, 2);
    QTest::mousePress(curve, Qt::LeftButton, {}, empty);
    QTest::mouseRelease(curve, Qt::LeftButton, {}, empty);
    EXPECT_EQ(content.model().selectedCurveDot(), std::nullopt);
}

// In a window of ordinary size the Granular panel is taller than its area:
// quantizing to custom notes, whether the panel opens so or the mode is chosen
// while it shows, scrolls the whole keyboard into view.
TEST_F(ParameterPanelMountTest, CustomNotesBringTheWholeKeyboardIntoView)
{
    ParameterPanelView* panel = parameterPanel(*window);
    ASSERT_NE(panel, nullptr);
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto granular = state().moduleStore().addSlot();
    waitForTask(granular->load(moduleDescriptor(ModuleType::granular, "Granular"), false));
    // The parameter's index in the module's definitions serves as its address; the name must exist
    // there, as the result is dereferenced unchecked.
    const auto quantize = static_cast<uint64_t>(*GranularPanelRules::definitionIndex("Quantize"));
    // Fetches the grid and keyboard on each call, because selecting the slot again gives the panel
    // new content and old pointers would not be valid.
    const auto keyboardInView = [&] {
        TrackedParameterGrid& grid = *panel->content()->grid();
        const OctaveKeyboardView& keyboard = *grid.granularPanel()->keyboard();
        const QRect frame(keyboard.mapTo(grid.viewport(), QPoint(0, 0)), keyboard.size());
        return grid.viewport()->rect().contains(frame);
    };

    for (const bool opensInCustomMode : { true, false }) {
        SCOPED_TRACE(opensInCustomMode);
        // Nothing is selected while the value changes, so the panel meets the mode on opening and
        // not as a change while it shows.
        state().chainPanel().setSelectedModuleID(std::nullopt);
        // A normalized 1.0 is the custom notes mode and 0.0 is another one, which also undoes the
        // first round's setting in the second.
        granular->backend()->setNormalizedValue(quantize, opensInCustomMode ? 1.0 : 0.0);
        state().chainPanel().setSelectedModuleID(granular->id());
        ASSERT_NE(panel->content(), nullptr);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents(); // the layout, then the scroll it allows
        ASSERT_NE(panel->content()->grid()->granularPanel(), nullptr);
        // In the second round the keyboard must be out of view at first. Without that, the check
        // after the change could pass with no scrolling at all.
        EXPECT_EQ(keyboardInView(), opensInCustomMode);
        if (!opensInCustomMode) {
            // The mode is now chosen through the slot's tracking while the panel is open, the
            // second of the two ways to get there.
            granular->tracking().setParameterValue(quantize, 1.0);
            QCoreApplication::processEvents();
            EXPECT_TRUE(keyboardInView());
        }
    }
}

} // namespace
