/*
 * Checks that the evolve panel, the Evolve menu, the keyboard and the progress card of a main
 * window agree with the state behind them. The tests change that state through `state()`, or put
 * their own handlers into the command registry, then read what the widgets show or send keys to
 * the window. Before keys are sent the window is shown and made active, since Qt matches shortcuts
 * against the active window. The handlers' rules read plain flags owned by the test, so a flipped
 * flag reaches the menu items through `commands.refresh()`. One test needs no window and calls the
 * card's static functions directly.
 */
#include "MainWindowTestSupport.h"

#include "app/keyboard/KeyboardNavigation.h"
#include "app/project/ProjectBinding.h"
#include "engine/EvolveProgress.h"
#include "ui/evolve/AnimatedValue.h"
#include "ui/evolve/EvolveButton.h"
#include "ui/evolve/EvolveControlsView.h"
#include "ui/evolve/EvolveProgressOverlay.h"
#include "ui/layout/PanelColumns.h"
#include "ui/main/MainMenus.h"
#include "ui/theme/ThemeButton.h"
#include "ui/commands/CommandAction.h"
#include "support/KeyPresses.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

class EvolveStripTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The switch is static and goes off before the base set-up, so whatever that creates
        // starts without animation. The tests read values such as a fraction of 0.425 right after
        // the change, with no wait for a transition.
        AnimatedValue::setAnimated(false);
        MainWindowFixture::SetUp();
    }
    void TearDown() override
    {
        // The reverse order of `SetUp`: the base is taken down while animation is still off, then
        // the static switch goes back on for later tests in the same process.
        MainWindowFixture::TearDown();
        AnimatedValue::setAnimated(true);
    }

    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop their own test as well.
    void showActive()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Replaces `id`'s registration: `run` runs while `allowed` is true.
    void fake(CommandID id, std::function<void()> run, const bool& allowed)
    {
        // The rule keeps a reference to the flag, so a test can change the answer later without
        // registering again. Pass a named variable: a literal would bind to a temporary that is
        // gone after the call.
        commands.add(id, std::move(run), [&allowed] { return allowed; });
    }

    // Leaves separators out, so an index such as `items().at(1)` counts real entries and does not
    // shift when a separator is added.
    std::vector<QAction*> items() const
    {
        std::vector<QAction*> found;
        for (QAction* action : window->menus().evolveMenu()->actions()) {
            if (!action->isSeparator())
                found.push_back(action);
        }
        return found;
    }
};

TEST(EvolveProgressOverlayTitle, RoundsHalvesAwayFromZeroAndNamesTheRun)
{
    // 0.125 is 12.5 %, which rounding halves to even would show as 12. In binary 0.07 * 100 comes
    // out a hair above 7, so rounding up would show 8. The last row sets both flags: cancelling
    // wins over the preview and drops the percentage.
    const struct {
        double fraction;
        bool isPreview;
        bool isCancelling;
        const char* title;
    } rows[] = {
        { 0.425, false, false, "Evolving… 43%" },
        { 0.125, false, false, "Evolving… 13%" },
        { 0.005, false, false, "Evolving… 1%" },
        { 0, false, false, "Evolving… 0%" },
        { 1, false, false, "Evolving… 100%" },
        { 0.07, true, false, "Previewing… 7%" },
        { 0.5, true, true, "Cancelling…" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(EvolveProgressOverlay::title(row.fraction, row.isPreview, row.isCancelling), QString::fromUtf8(row.title));
    // Centred across, (1000 - 200) / 2 = 400. Downwards the card's centre sits at three quarters
    // of the height, 800 * 0.75 = 600, less half the card's 60, which gives 570.
    EXPECT_EQ(EvolveProgressOverlay::cardRect(QSizeF(1000, 800), QSizeF(200, 60)), QRectF(400, 570, 200, 60));
}

TEST_F(EvolveStripTest, TheEvolvePanelShowsTheControlsBoundToTheWindow)
{
    EXPECT_EQ(window->panels().panel(Panel::evolve), &window->evolveControls());
    EvolveControlsView& controls = window->evolveControls();
    EXPECT_EQ(controls.flags(), (EvolveControls::Flags {})) << "no source, no render";
    state().renderColumns().setColumns(SilentMainState::madeUpColumns(1, 2));
    state().renderColumns().setSelectedSoundID(state().renderColumns().columns()[0][1].id);
    // There is still no source, so the selected render turns on the first and fourth flags and
    // leaves the second and third off.
    EXPECT_EQ(controls.flags(), (EvolveControls::Flags { true, false, false, true }));
    // The selection stays as it was; the run alone clears the flags and fixes the mode.
    state().runState().setIsEvolving(true);
    EXPECT_EQ(controls.flags(), (EvolveControls::Flags {}));
    EXPECT_TRUE(controls.isModeFixed());
}

// While a document is applied no run may start: the button greys with the
// menu's items, and the E key passes on.
TEST_F(EvolveStripTest, TheButtonTheMenuAndTheKeyAgreeWhileADocumentIsApplied)
{
    ASSERT_NO_FATAL_FAILURE(showActive());
    state().renderColumns().setColumns(SilentMainState::madeUpColumns(1, 2));
    state().renderColumns().setSelectedSoundID(state().renderColumns().columns()[0][1].id);
    state().keyboardFocus().setPanel(FocusedPanel::renders);
    QAction* evolveCreature = items().at(1);
    // Guards the index: if the menu's order changes, the test stops here instead of checking a
    // different item.
    ASSERT_EQ(CommandAction::shownText(evolveCreature->text()), "Evolve Creature");
    EvolveButton& button = window->evolveControls().button();

    const struct {
        const char* phase;
        bool applying;
        bool evolving;
        bool canStart;
    } rows[] = {
        { "idle", false, false, true },
        { "applying a document", true, false, false },
        { "evolving", false, true, false },
        { "idle again", false, false, true },
    };
    // The rows run in order on one window, so the last one shows that everything comes back after
    // both kinds of block. `commands.refresh()` is not called: the item has to follow the state's
    // own changes.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.phase);
        state().projectBinding().setApplyingDocument(row.applying);
        state().runState().setIsEvolving(row.evolving);
        EXPECT_EQ(button.isActionEnabled(), row.canStart);
        EXPECT_EQ(evolveCreature->isEnabled(), row.canStart);
        EXPECT_EQ(window->evolveControls().flags().canPreviewSelected, row.canStart);
        // The key is tried only where it must be refused. The real command is still registered
        // here, so a press in an allowed row could start a run.
        if (!row.canStart) {
            EXPECT_FALSE(KeyPresses(state().commands()).evolve()) << "the key is not taken";
        }
    }
}

TEST_F(EvolveStripTest, TheProgressCardFollowsTheRunAndEscapeCancelsOnce)
{
    ASSERT_NO_FATAL_FAILURE(showActive());
    EvolveProgressOverlay& overlay = window->progressOverlay();
    EvolveProgress& progress = state().evolveProgress();
    EXPECT_FALSE(overlay.isVisible());

    // The second number is the width of the card's rows at that window width. The card adds 24 to
    // it, so it is 444 wide in the wide window and 344 in the narrow one.
    for (const auto& [width, rows] : { std::pair { 1400, 420.0 }, { 800, 320.0 } }) {
        window->resize(width, 900);
        progress.start(1000);
        // 425 of 1000 steps is 42.5 %, so the fraction stays 0.425 while the title rounds to 43.
        progress.advance(425);
        QWidget& area = *overlay.parentWidget();
        ASSERT_TRUE(overlay.isVisible());
        EXPECT_EQ(overlay.shownTitle(), "Evolving… 43%");
        EXPECT_DOUBLE_EQ(overlay.shownFraction(), 0.425);
        EXPECT_EQ(overlay.width(), static_cast<int>(rows) + 24) << width;
        // Widget geometry is in whole pixels, so the centre can miss the exact point by a
        // fraction; hence the tolerance of 1.
        EXPECT_NEAR(QRectF(overlay.geometry()).center().x(), area.width() / 2.0, 1);
        EXPECT_NEAR(QRectF(overlay.geometry()).center().y(), area.height() * 0.75, 1);
        EXPECT_EQ(overlay.cancelButton().toolTip(), "Stop evolving (esc)");
        progress.finish(true);
        EXPECT_FALSE(overlay.isVisible());
    }

    progress.setIsPreview(true);
    progress.start(100);
    progress.advance(42);
    EXPECT_EQ(overlay.shownTitle(), "Previewing… 42%");
    EXPECT_EQ(overlay.cancelButton().toolTip(), "Stop the preview (esc)");
    // Made after the run has started, so it counts only what the two Escapes cause: one change for
    // the first, none for the second.
    QSignalSpy cancelling(&progress, &EvolveProgress::isCancellingChanged);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Cancelling is a request. The run counts as cancelled at once, but the card stays up, with
    // its button off, until `finish` is called.
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_EQ(overlay.shownTitle(), "Cancelling…");
    EXPECT_FALSE(overlay.cancelButton().isEnabled());
    EXPECT_EQ(overlay.cancelButton().toolTip(), "Stop the preview (esc)");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(cancelling.count(), 1) << "a second Escape does nothing";
    EXPECT_TRUE(overlay.isVisible()) << "until the run has ended";
    progress.finish(true);
    EXPECT_FALSE(overlay.isVisible());
}

TEST_F(EvolveStripTest, MenuItemsAreIdleBeforeTheWindowInstallsThemAndAfterItIsGone)
{
    for (QAction* action : items())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    // The command exists while its menu item is still disabled, so the idle items above do not
    // come from an empty registry.
    EXPECT_TRUE(commands.has(CommandID::evolveSource)) << "registered with the window's state";

    ASSERT_NO_FATAL_FAILURE(showActive());
    // Without a source everything stays off, and the keys find nothing to run.
    for (QAction* action : items())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    int evolves = 0;
    bool canEvolve = false;
    fake(CommandID::evolveSource, [&evolves] { ++evolves; }, canEvolve);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(evolves, 0);
    canEvolve = true;
    // The flag is a plain bool that announces nothing, so the item stays disabled until the
    // registry is told to ask its rules again.
    commands.refresh();
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(evolves, 1);

    // The window's own handlers do nothing once it is gone, and their rules say no.
    state().evolveSession().registerCommands(commands);
    // Registering again just before this replaced the counting handler, so the loop below meets
    // the session's own `evolveSource`. The registry belongs to the fixture and outlives the
    // window.
    window.reset();
    for (CommandID id : { CommandID::evolveSource, CommandID::evolveCreature, CommandID::evolvePreviewWithoutLoops,
             CommandID::clearColumns, CommandID::restoreStartingPoint, CommandID::evolve }) {
        commands.run(id);
        EXPECT_FALSE(commands.canRun(id));
    }
}

TEST_F(EvolveStripTest, PreviewKeysReachTheirItemsAndPlainETypesInATextField)
{
    ASSERT_NO_FATAL_FAILURE(showActive());
    // Each entry is the pair (from the selected creature, without loops), recorded by the handler
    // that ran. Comparing whole lists also catches a key that triggers two items.
    std::vector<std::pair<bool, bool>> previews;
    int creatures = 0;
    const bool canPreview = true;
    bool canPreviewCreature = false;
    bool canEvolveCreature = false;
    const auto previewing = [&previews](bool fromSelected, bool withoutLoops) {
        // The two flags are copied because the handler runs long after `previewing` has returned;
        // the list is shared by reference.
        return [&previews, fromSelected, withoutLoops] { previews.emplace_back(fromSelected, withoutLoops); };
    };
    fake(CommandID::evolvePreview, previewing(false, false), canPreview);
    fake(CommandID::evolvePreviewWithoutLoops, previewing(false, true), canPreview);
    fake(CommandID::evolveCreaturePreview, previewing(true, false), canPreviewCreature);
    fake(CommandID::evolveCreaturePreviewWithoutLoops, previewing(true, true), canPreviewCreature);
    fake(CommandID::evolveCreature, [&creatures] { ++creatures; }, canEvolveCreature);

    const struct {
        Qt::KeyboardModifiers modifiers;
        std::vector<std::pair<bool, bool>> previews;
    } rows[] = {
        { Qt::ControlModifier | Qt::AltModifier, { { false, false } } },
        { Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, { { false, true } } },
        { Qt::AltModifier, {} },
    };
    // No refresh comes before these presses, so registering alone has to enable the items. Alt+E
    // records nothing because `canPreviewCreature` is still false.
    for (const auto& row : rows) {
        previews.clear();
        QTest::keyClick(window.get(), Qt::Key_E, row.modifiers);
        EXPECT_EQ(previews, row.previews) << row.modifiers.toInt();
    }
    canPreviewCreature = true;
    commands.refresh();
    previews.clear();
    QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(previews, (std::vector<std::pair<bool, bool>> { { true, false }, { true, true } }));

    // Plain E is shown on Evolve Creature, but a text field gets its letter.
    canEvolveCreature = true;
    commands.refresh();
    EXPECT_EQ(items().at(1)->shortcut(), QKeySequence(Qt::Key_E));
    // Outside a text field, E is the keyboard controller's, never the item's too.
    QTest::keyClick(window.get(), Qt::Key_E);
    EXPECT_EQ(creatures, 0);
    // The panel owns the field, so it goes away with the window. The item is enabled by now, so a
    // count still at 0 shows that the field took the key before the shortcut could.
    auto* field = new QLineEdit(&window->evolveControls());
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_E);
    EXPECT_EQ(field->text(), "e");
    EXPECT_EQ(creatures, 0);
}

} // namespace
