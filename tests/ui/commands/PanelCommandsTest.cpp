/*
 * Checks the View menu's items for showing panels and choosing the LFO unit. An item's trigger
 * goes through the command registry to the panel layout or the preference store, and the item's
 * check must then follow what the layout or store holds, also when something other than the item
 * changed it. Each test makes its preference store first, then the layout, then the items over
 * both.
 */
#include "app/commands/CommandRegistry.h"
#include "app/commands/PreferenceCommands.h"
#include "core/PreferenceStore.h"
#include "support/PanelColumnsFixture.h"
#include "ui/commands/CommandAction.h"
#include "ui/commands/PanelCommands.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace {

// The View items over a registry the panel layout and the preference
// commands registered in, as the main window has them.
struct ViewItems {
    explicit ViewItems(PanelLayout& layout)
    {
        // The items are already built when this body runs, because members are initialized first.
        // They therefore have to pick up commands that are registered after them.
        layout.registerCommands(registry);
        PreferenceCommands::registerIn(registry);
    }

    // Must stay above `commands`, which is built from it and has to be destroyed before it.
    CommandRegistry registry;
    PanelCommands commands { registry };
};

// The check of each panel's item, gathered in one map so that a test compares all panels and also
// notices a change in one it did not touch.
std::map<Panel, bool> checks(const PanelCommands& commands)
{
    std::map<Panel, bool> checked;
    for (Panel panel : allPanels)
        checked[panel] = commands.panelAction(panel)->isChecked();
    return checked;
}

// The expected counterpart of checks(): allChecked({ Panel::lfo }) is false for the LFO panel and
// true for the others.
std::map<Panel, bool> allChecked(std::initializer_list<Panel> except = {})
{
    std::map<Panel, bool> checked;
    for (Panel panel : allPanels)
        checked[panel] = std::find(except.begin(), except.end(), panel) == except.end();
    return checked;
}

TEST(PanelCommands, ItemsInPanelOrderThenTheLFOUnit)
{
    ScopedPreferenceStore preferences;
    PanelLayout layout;
    ViewItems view(layout);
    PanelCommands& commands = view.commands;
    QMenu menu;
    commands.addTo(menu);
    QStringList titles;
    for (const QAction* action : menu.actions()) {
        // A separator is written as a dash, so the comparison below covers where the groups begin
        // and end as well as the titles.
        titles.push_back(action->isSeparator() ? QStringLiteral("—") : CommandAction::shownText(action->text()));
        EXPECT_TRUE(action->shortcut().isEmpty());
        if (!action->isSeparator()) {
            EXPECT_TRUE(action->isCheckable());
        }
    }
    EXPECT_EQ(titles,
        (QStringList { "—", "Source", "Effect Chain", "Evolve", "Parameters", "LFO", "Creatures", "Columns", "—",
            "LFO in Hertz", "LFO in Seconds", "—" }));
    EXPECT_EQ(checks(commands), allChecked());
    // Nothing has been stored yet, so a missing preference counts as hertz.
    EXPECT_TRUE(commands.lfoInHertzAction()->isChecked());
    EXPECT_FALSE(commands.lfoInSecondsAction()->isChecked());
}

TEST(PanelCommands, ChoosingAPanelShowsOrHidesItAndTheChecksFollowTheLayout)
{
    ScopedPreferenceStore preferences;
    PanelLayout layout;
    ViewItems view(layout);
    PanelCommands& commands = view.commands;
    // The same item works both ways: this trigger hides the visible panel, the next one shows it
    // again.
    commands.panelAction(Panel::lfo)->trigger();
    EXPECT_FALSE(layout.visiblePanels().contains(Panel::lfo));
    EXPECT_EQ(checks(commands), allChecked({ Panel::lfo }));
    commands.panelAction(Panel::lfo)->trigger();
    EXPECT_TRUE(layout.visiblePanels().contains(Panel::lfo));
    EXPECT_EQ(checks(commands), allChecked());
    // A change made elsewhere shows at once.
    layout.hide(PanelStackItems::middleColumn);
    // The middle column holds the parameters and LFO panels, so hiding the column takes both
    // checks.
    EXPECT_EQ(checks(commands), allChecked({ Panel::parameters, Panel::lfo }));
}

// Hidden by dragging in the window: alone, or with its whole column.
TEST(PanelCommands, APanelHiddenByDraggingLosesItsCheck)
{
    ScopedPreferenceStore preferences;
    PanelLayout layout;
    PanelColumnsFixture window(layout);
    ViewItems view(layout);
    PanelCommands& commands = view.commands;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    // Drags a divider from its center by the given offset. The events go to the native window, so
    // Qt itself finds the widget under the pointer, and positions must be mapped to window
    // coordinates first.
    const auto dragDivider = [&](PanelDivider* divider, QPoint by) {
        const QPoint start = divider->mapTo(&window, divider->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Moves in two steps, so the divider sees movement on the way and not just a jump to the
        // end.
        QTest::mouseMove(handle, start + by / 2);
        QTest::mouseMove(handle, start + by);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + by);
    };

    // The divider under the evolve panel's top pushed down to 60 points.
    dragDivider(window.stack(PanelStackItems::leftColumn)->dividers().back(), { 0, 105 });
    EXPECT_EQ(checks(commands), allChecked({ Panel::evolve }));
    commands.panelAction(Panel::evolve)->trigger();
    EXPECT_EQ(checks(commands), allChecked());
    // 165 less the 105 dragged is the 60 named above, so the panel returns at its height from
    // before the drag.
    EXPECT_EQ(layout.size(QStringLiteral("evolve")), 165);

    // The left column narrowed below 255.
    dragDivider(window.columns->dividers().front(), { -20, 0 });
    EXPECT_EQ(checks(commands), allChecked({ Panel::source, Panel::effectChain, Panel::evolve }));
    commands.panelAction(Panel::source)->trigger();
    // Showing one panel brings the column back, but the two others hidden with it stay hidden.
    EXPECT_EQ(checks(commands), allChecked({ Panel::effectChain, Panel::evolve }));
    EXPECT_TRUE(layout.isColumnVisible(PanelStackItems::leftColumn));
}

TEST(PanelCommands, ChoosingTheCheckedLFOUnitWritesNothing)
{
    ScopedPreferenceStore preferences;
    PanelLayout layout;
    ViewItems view(layout);
    PanelCommands& commands = view.commands;
    // Counts the store's change signals, which shows a write even if it would leave the value as
    // it was.
    QSignalSpy writes(&preferences.store(), &PreferenceStore::valueChanged);

    commands.lfoInHertzAction()->trigger();
    EXPECT_EQ(writes.count(), 0);
    // The key must still be absent, not merely hold false: choosing the default must not store it.
    EXPECT_FALSE(preferences.store().contains("lfoRateInSeconds"));
    EXPECT_TRUE(commands.lfoInHertzAction()->isChecked());

    commands.lfoInSecondsAction()->trigger();
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(preferences.store().value("lfoRateInSeconds"), nlohmann::json(true));
    EXPECT_TRUE(commands.lfoInSecondsAction()->isChecked());
    // The two units exclude each other, so checking one clears the other.
    EXPECT_FALSE(commands.lfoInHertzAction()->isChecked());

    commands.lfoInSecondsAction()->trigger();
    EXPECT_EQ(writes.count(), 1);

    // The Settings window's reset removes the key: back to hertz.
    preferences.store().remove("lfoRateInSeconds");
    EXPECT_TRUE(commands.lfoInHertzAction()->isChecked());
    EXPECT_FALSE(commands.lfoInSecondsAction()->isChecked());
}

} // namespace
