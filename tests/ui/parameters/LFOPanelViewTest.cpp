/*
 * Drives a shown LFO panel with pointer events, button clicks and binding writes and reads the
 * result from LFOState, or changes the state or a preference and reads the panel. The fixture owns
 * the state, the preferences and the clock, and show() builds the panel over them, so a test that
 * needs another starting selection sets it before show(). Edits land in the curve that is
 * selected, which the tests look up by index in state.curves(). Time is the plain field now, which
 * a test moves forward by hand.
 */
#include "ParametersTestSupport.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/LFOState.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/LFOCurveEditor.h"
#include "ui/parameters/LFOPanelView.h"
#include "ui/parameters/LFOTabRow.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The panel is declared last and so destroyed first, while the state, colours and clock it was
// built from still exist.
class LFOPanelViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerThemeFonts(); }

    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    LFOState state;
    double now = 50;
    std::unique_ptr<LFOPanelView> panel;

    // A failed ASSERT here returns only from show() itself. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE, or they would go on with a panel that was not exposed.
    void show(QSize size)
    {
        panel = std::make_unique<LFOPanelView>(state, colors, [this] { return now; });
        panel->resize(size);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
};

TEST_F(LFOPanelViewTest, TabLabelsGiveWayToNumbersWhenNarrow)
{
    ASSERT_NO_FATAL_FAILURE(show(QSize(520, 330)));
    LFOTabRow& tabs = *panel->tabRow();
    EXPECT_FALSE(tabs.isCompact());
    EXPECT_EQ(tabs.label(0), "LFO1");
    panel->resize(200, 330);
    QCoreApplication::processEvents();
    EXPECT_TRUE(tabs.isCompact());
    EXPECT_EQ(tabs.label(3), "4");
    // Still every tab, side by side inside the row.
    EXPECT_LE(tabs.tabRect(3).right(), tabs.width());
    // QRect::right() is the last column inside the rectangle, so a strict "less than" means that
    // the two tabs share no column.
    EXPECT_LT(tabs.tabRect(2).right(), tabs.tabRect(3).left());
}

TEST_F(LFOPanelViewTest, TabsSelectOnClickOfferTheirIndexAndListTheirConnections)
{
    ASSERT_NO_FATAL_FAILURE(show(QSize(520, 330)));
    LFOTabRow& tabs = *panel->tabRow();
    // Kept only to compare addresses. Once another LFO is selected it may dangle, so it must not
    // be dereferenced after that.
    const LFOCurveEditor* firstEditor = panel->curveEditor();
    Pointer pointer(tabs);
    // A press that leaves its tab selects nothing.
    pointer.press(tabs.tabRect(1).center());
    pointer.release(tabs.tabRect(3).center());
    EXPECT_EQ(state.selectedIndex(), 0);
    pointer.click(tabs.tabRect(2).center());
    EXPECT_EQ(state.selectedIndex(), 2);
    EXPECT_NE(panel->curveEditor(), firstEditor) << "a fresh editor for another LFO";

    const std::unique_ptr<QMimeData> item(tabs.makeConnectionItem(2));
    EXPECT_EQ(item->text(), "lfo:2");

    int disconnects = 0;
    // The connection belongs to LFO index 2, so that menu gets one entry, which runs the callback
    // when triggered. Index 0 has no connection and gets a single disabled placeholder instead of
    // an empty menu.
    state.setConnections({ { 2, "1", "EQ", "Gain", 7, [&] { ++disconnects; } } });
    const std::unique_ptr<QMenu> menu = tabs.makeConnectionMenu(2);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "1  EQ  Gain");
    menu->actions()[0]->trigger();
    EXPECT_EQ(disconnects, 1);
    const std::unique_ptr<QMenu> empty = tabs.makeConnectionMenu(0);
    ASSERT_EQ(empty->actions().size(), 1);
    EXPECT_EQ(empty->actions()[0]->text(), "No connections");
    EXPECT_FALSE(empty->actions()[0]->isEnabled());
}

TEST_F(LFOPanelViewTest, ASelectionBeyondTheTabsLightsTheTabOfTheCurveShown)
{
    // A document saved with LFO5 selected and no connections left.
    state.setSelectedIndex(4);
    ASSERT_NO_FATAL_FAILURE(show(QSize(520, 330)));
    LFOTabRow& tabs = *panel->tabRow();
    // An index without a tab yields a null rectangle. The selected index 4 has no tab to light, so
    // the raised face is expected on index 3, the last one.
    ASSERT_EQ(tabs.tabRect(4), QRect()) << "four tabs";
    const QImage shown = tabs.grab().toImage();
    // Inside each tab's face, clear of its label.
    const auto face = [&shown, &tabs](int index) {
        const QRect tab = tabs.tabRect(index);
        return shown.pixelColor(tab.left() + 3, tab.center().y());
    };
    EXPECT_EQ(face(3), ThemePalette::controlRaised);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(face(index), ThemePalette::control) << index;
}

TEST_F(LFOPanelViewTest, TheSpeedBlockFollowsTheRateModeAndThePreference)
{
    ASSERT_NO_FATAL_FAILURE(show(QSize(520, 330)));
    EXPECT_EQ(panel->unitButton()->text(), "BPM");
    EXPECT_TRUE(panel->noteValueToggles()->isVisible());
    panel->tripletToggle()->click();
    EXPECT_TRUE(state.curves()[0].tripletOn);
    EXPECT_TRUE(panel->tripletToggle()->isChecked());

    panel->unitButton()->click();
    EXPECT_EQ(state.curves()[0].rateMode, LFORateMode::hz);
    EXPECT_EQ(panel->unitButton()->text(), "Hz");
    // In hz mode the toggles are gone and take no clicks; nothing below them moves.
    const QRect shapes = panel->shapeButton()->geometry();
    EXPECT_FALSE(panel->noteValueToggles()->isVisible());
    // The click goes to the panel at the toggle's place, as a real pointer would. Calling click()
    // on the toggle would fire it even while hidden, and a click that got through would turn
    // tripletOn back to false.
    Pointer(*panel).click(panel->tripletToggle()->mapTo(panel.get(), panel->tripletToggle()->rect().center()));
    EXPECT_TRUE(state.curves()[0].tripletOn);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->shapeButton()->geometry(), shapes);

    // The knob writes hz = 100·g³; at its bottom, in seconds, one run never ends.
    KnobView& knob = *panel->speedKnob();
    knob.bindings().value.set(0.5);
    EXPECT_DOUBLE_EQ(state.curves()[0].hz, 12.5);
    EXPECT_EQ(knob.shownValueText(), "12.5 Hz");
    // A position of 0 gives 0 Hz, whose period of 1 / 0 seconds has to read as the infinity sign.
    knob.bindings().value.set(0);
    preferences.store().setValue("lfoRateInSeconds", true);
    EXPECT_EQ(panel->unitButton()->text(), "Sec") << "the preference is followed live";
    EXPECT_EQ(knob.shownValueText(), "\u221e s");
}

TEST_F(LFOPanelViewTest, ModesAndShapesWriteTheShownCurve)
{
    // Selecting index 1 tells a write to the shown curve from one that falls on the first curve by
    // default.
    state.setSelectedIndex(1);
    ASSERT_NO_FATAL_FAILURE(show(QSize(520, 330)));
    panel->modeButton(LFOMode::envelope)->click();
    EXPECT_EQ(state.curves()[1].mode, LFOMode::envelope);
    EXPECT_TRUE(panel->modeButton(LFOMode::envelope)->isChecked());
    EXPECT_FALSE(panel->modeButton(LFOMode::lfo)->isChecked());
    const QList<QAction*> shapes = panel->shapeMenu()->actions();
    ASSERT_EQ(shapes.size(), 9);
    EXPECT_EQ(shapes[2]->text(), "Sine");
    shapes[2]->trigger();
    EXPECT_EQ(state.curves()[1].points, preset(LFOShape::sine).points);
    // The envelope mode was chosen before the shape, so this shows that a shape replaces the
    // points and leaves the mode alone.
    EXPECT_EQ(state.curves()[1].mode, LFOMode::envelope);
    EXPECT_EQ(panel->curveEditor()->curve(), state.curves()[1]);
}

TEST_F(LFOPanelViewTest, TheEditorsEditsReachTheState)
{
    ASSERT_NO_FATAL_FAILURE(show(QSize(520, 330)));
    LFOCurveEditor& editor = *panel->curveEditor();
    const LFOCurveGeometry geometry = editor.geometry();
    ASSERT_TRUE(geometry.hasArea());
    // The first point (top left) dragged halfway down.
    Pointer pointer(editor);
    pointer.press(geometry.viewPosition(0, 1));
    pointer.move(geometry.viewPosition(0, 0.75));
    pointer.move(geometry.viewPosition(0.3, 0.5));
    pointer.release(geometry.viewPosition(0.3, 0.5));
    EXPECT_NEAR(state.curves()[0].points[0].y, 0.5, 0.02);
    // The drag ended at x = 0.3, yet the first point keeps x = 0 and takes over only the height.
    EXPECT_EQ(state.curves()[0].points[0].x, 0);

    // Two clicks 0.2 s apart on the clock given to the panel: a point is added.
    const QPointF empty = geometry.viewPosition(0.75, 0.8);
    pointer.click(empty);
    // The editor sees only this clock, so the double click needs no real waiting and does not
    // depend on how fast the test runs.
    now += 0.2;
    pointer.click(empty);
    ASSERT_EQ(state.curves()[0].points.size(), 3U);
    EXPECT_NEAR(state.curves()[0].points[1].x, 0.75, 0.02);
}

} // namespace
