/*
 * Checks that the main window's menus, panels, title, geometry and closing agree with the shared
 * state behind them. The fixture's SetUp makes a window without showing it, so tests that need
 * project hooks, visible widgets or a platform title call show() first, and several also wait for
 * exposure. A test changes the layout, the commands, the controller or the window's state and
 * reads the widgets, or goes the other way round. Windows made one after another in a test share
 * the fixture's controller, layout and preference store, so a later window can find what an
 * earlier one left.
 */
#include "MainWindowTestSupport.h"

#include "app/main/MainWindowFrame.h"
#include "app/layout/PanelStackItems.h"
#include "app/theme/ThemePalette.h"
#include "ui/creatures/CreaturesPanelView.h"
#include "support/RecordingAlertPresenter.h"
#include "support/TestSignals.h"
#include "ui/layout/LockablePanel.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/layout/PanelColumns.h"
#include "ui/layout/ResizableStack.h"
#include "ui/columns/SoundColumnsView.h"
#include "ui/theme/ThemeButton.h"
#include "ui/main/MainMenus.h"
#include "ui/parameters/LFOPanelView.h"
#include "ui/source/SourcePanelView.h"
#include "ui/commands/CommandAction.h"

#include <QDir>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

namespace {

// The texts a user reads, in menu order. Separators are dropped, so an index into this list can
// differ from one into actions(). shownText takes out the mnemonic markers: "C&lear Columns" is
// listed as "Clear Columns".
QStringList titles(const QList<QAction*>& actions)
{
    QStringList named;
    for (const QAction* action : actions) {
        if (!action->isSeparator())
            named.append(CommandAction::shownText(action->text()));
    }
    return named;
}

using MainWindowTest = MainWindowFixture;

TEST_F(MainWindowTest, TheMenuBarHoldsFileEvolveViewAndHelpWithTheApplicationItemsAtTheirEnds)
{
    EXPECT_EQ(titles(window->menuBar()->actions()), (QStringList { "File", "Evolve", "View", "Help" }));

    // Both ends of the File menu are pinned and the middle is left open, so items can be added
    // between "Open Recent" and "Settings…" without touching this test.
    const QStringList file = titles(window->menus().fileMenu()->actions());
    EXPECT_EQ(file.mid(0, 3), (QStringList { "New Dodiviriv Udiror", "Open System…", "Open Recent" }));
    EXPECT_EQ(file.mid(file.size() - 2), (QStringList { "Settings…", "Quit" }));
    EXPECT_EQ(window->menus().settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_FALSE(window->menus().settingsAction()->isEnabled()) << "until the Settings window connects it";
    EXPECT_EQ(window->menus().quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(window->menus().quitAction()->isEnabled());

    const QStringList evolve = titles(window->menus().evolveMenu()->actions());
    EXPECT_EQ(evolve.front(), "Evolve Source");
    // Separators are not counted here, since titles() leaves them out.
    EXPECT_EQ(evolve.size(), 8);

    const QStringList help = titles(window->menus().helpMenu()->actions());
    EXPECT_EQ(help.back(), "About Tidewhelk");
    EXPECT_TRUE(window->menus().aboutAction()->isEnabled());
    EXPECT_TRUE(help.contains("Check for Updates…"));

    // The Settings button of the output bar works exactly while the item does.
    EXPECT_FALSE(window->outputBar().settingsButton()->isEnabled());
    // Enabling the item by hand stands in for the Settings window connecting it; the button has to
    // follow without being told itself.
    window->menus().settingsAction()->setEnabled(true);
    EXPECT_TRUE(window->outputBar().settingsButton()->isEnabled());
}

// A command is registered after the window and its menus exist, so an item has to look its command
// up when it is refreshed or chosen, not when the menu is built.
TEST_F(MainWindowTest, ItemsFollowTheirCommandsAndRunWhatIsRegisteredAtTheMomentTheyAreChosen)
{
    // Found by the title shown, so the item's place in the File menu doesn't matter; the assertion
    // below stops the test before a missing item is dereferenced.
    QAction* exportSelected = nullptr;
    for (QAction* item : window->menus().fileMenu()->actions()) {
        if (CommandAction::shownText(item->text()) == "Export Selected")
            exportSelected = item;
    }
    ASSERT_NE(exportSelected, nullptr);
    bool canExport = false;
    int exports = 0;
    // The second function decides whether the command can run. It answers false at first, so
    // registering alone must leave the item disabled.
    commands.add(CommandID::exportSelected, [&exports] { ++exports; }, [&canExport] { return canExport; });
    EXPECT_FALSE(exportSelected->isEnabled());
    canExport = true;
    // The registry has no way to notice that a captured flag changed; refresh() makes it ask the
    // condition again and pass the answer to the item.
    commands.refresh();
    ASSERT_TRUE(exportSelected->isEnabled());
    exportSelected->trigger();
    EXPECT_EQ(exports, 1);

    // The index counts raw actions, separators included, unlike the list from titles(). The title
    // is asserted next, so a moved item stops the test here instead of triggering some other
    // command.
    QAction* preview = window->menus().evolveMenu()->actions().at(7);
    ASSERT_EQ(CommandAction::shownText(preview->text()), "Evolve Preview - no iterations/loops");
    std::vector<std::pair<bool, bool>> previews;
    // Four commands lie behind the preview, told apart by two flags: whether it starts from the
    // selected creature and whether it leaves out the loops. Each handler records its own pair,
    // which shows which of the four the item ran.
    const std::tuple<CommandID, bool, bool> variants[] = {
        { CommandID::evolvePreview, false, false },
        { CommandID::evolvePreviewWithoutLoops, false, true },
        { CommandID::evolveCreaturePreview, true, false },
        { CommandID::evolveCreaturePreviewWithoutLoops, true, true },
    };
    // The init captures copy both flags into the handler, which outlives the turn of the loop that
    // made it; the list is captured by reference so that the test can read it.
    for (const auto& [id, fromSelected, withoutLoops] : variants)
        commands.add(
            id, [&previews, from = fromSelected, without = withoutLoops] { previews.emplace_back(from, without); },
            [] { return true; });
    // One recorded pair means one command ran, and { false, true } means it was
    // evolvePreviewWithoutLoops, as the item's title promises.
    preview->trigger();
    EXPECT_EQ(previews, (std::vector<std::pair<bool, bool>> { { false, true } }));
}

// Compares what the mounted stacks hold with what PanelStackItems derives from the same layout,
// then hides and shows panels through the layout to see the stacks follow.
TEST_F(MainWindowTest, TheFourStacksFollowThePanelTableAndEveryPanelHasItsPlace)
{
    EXPECT_EQ(window->minimumSize(), QSize(760, 520));
    PanelColumns& panels = window->panels();
    const std::vector<StackItem> columns = panels.columns()->items();
    ASSERT_EQ(columns.size(), 3u);
    // The right column's least width is read from the window and fed back into the expected table,
    // because it depends on how wide the output bar needs to be. The check against readableWidth()
    // below keeps this from accepting just any value.
    const double rightLeast = columns.back().minSize;
    EXPECT_EQ(columns, PanelStackItems::columns(layout, rightLeast));
    EXPECT_EQ(columns.front().minSize, 255);
    EXPECT_GE(rightLeast, window->outputBar().readableWidth()) << "the bar's titles keep room to read";
    for (const QString& key : { PanelStackItems::leftColumn, PanelStackItems::rightColumn })
        EXPECT_EQ(panels.stack(key)->items(), PanelStackItems::panels(layout, key)) << key.toStdString();
    // The Parameters and LFO panels keep the heights at which they read.
    const std::vector<StackItem> middle = panels.stack(PanelStackItems::middleColumn)->items();
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_EQ(middle[0].id, "parameters");
    EXPECT_EQ(middle[1].id, "lfo");
    EXPECT_GT(middle[1].minSize, 0);

    // Mounted: the two lockable panels around their content, the columns of renders.
    EXPECT_EQ(panels.panel(Panel::source), &window->sourcePanel());
    EXPECT_EQ(panels.panel(Panel::effectChain), &window->effectChainPanel());
    EXPECT_EQ(panels.panel(Panel::soundColumns), &window->soundColumns());
    // Two steps up from the bar is the stack of columns itself, so the bar sits in the column's
    // own holder and not inside the column's panel stack.
    EXPECT_EQ(window->outputBar().parentWidget()->parentWidget(), panels.columns()) << "under the right column";
    EXPECT_NE(qobject_cast<LFOPanelView*>(panels.panel(Panel::lfo)), nullptr);
    ASSERT_NE(window->creaturesPanel(), nullptr);
    EXPECT_EQ(panels.panel(Panel::creatures), static_cast<QWidget*>(window->creaturesPanel()));
    EXPECT_NE(qobject_cast<SourcePanelView*>(window->sourcePanel().content()), nullptr) << "the source panel's view";

    // Hiding the left column's three panels hides the column; its strip brings all back.
    for (const char* key : { "source", "effectChain", "evolve" })
        layout.hide(key);
    // The column itself was not hidden by anyone: it goes because no panel in it is left to show.
    // Showing it by its own key afterwards has to restore the three panels as well, or an empty
    // column would come back.
    EXPECT_FALSE(panels.columns()->items().front().isVisible);
    layout.show(PanelStackItems::leftColumn);
    EXPECT_EQ(panels.stack(PanelStackItems::leftColumn)->items(), PanelStackItems::panels(layout, PanelStackItems::leftColumn));
    EXPECT_TRUE(panels.columns()->items().front().isVisible);
}

// The output bar names exactly the folder the next export writes to, also
// when only the source tab moves it.
TEST_F(MainWindowTest, TheOutputBarNamesTheFolderExportsGoTo)
{
    // A folder chosen by the user needs both calls, the path and the flag that says it is a custom
    // one.
    RenderExport& exports = state().renderExport();
    const QString chosen = temporary.filePath("Chosen");
    exports.setOutputFolderURL(chosen);
    exports.setHasCustomOutputFolder(true);
    state().sourcePanel().setSource(SourceSample::make(
        TestSignals::sine(1, 800, 8000, 440, 0.5f), QStringLiteral("Long.wav"), temporary.filePath("Long.wav")));
    // With a sample as the source, exports go to a subfolder named after the file without its
    // extension: "Long.wav" gives Chosen/Long.
    EXPECT_EQ(window->outputBar().outputFolder(), QDir(chosen).filePath("Long"));
    // Nothing but the mode changes within the loop, so a bar that refreshed just on folder or
    // sample changes would still show the previous tab's folder.
    for (const SourceMode mode : { SourceMode::instrument, SourceMode::browser, SourceMode::sample }) {
        state().sourcePanel().setSourceMode(mode);
        EXPECT_EQ(window->outputBar().outputFolder(), exports.exportFolder());
    }
    state().sourcePanel().setSourceMode(SourceMode::instrument);
    // The instrument has no sample name to add, so the chosen folder is named as it is.
    EXPECT_EQ(window->outputBar().outputFolder(), chosen);
}

// Goes through columns, output folder, selection, export, locks and source file in one window,
// changing the state and reading the widget right after, without turning the event loop in
// between.
TEST_F(MainWindowTest, ThePanelsShowTheWindowState)
{
    // isVisible() is true for a child widget just when its window is shown too, so the lock mark
    // below could not be checked in a hidden window.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    RenderColumns::Columns columns = SilentMainState::madeUpColumns(2, 3);
    state().renderColumns().setColumns(columns);
    EXPECT_EQ(window->soundColumns().columnCount(), 2);

    EXPECT_EQ(window->outputBar().outputFolder(), state().renderExport().exportFolder());
    state().renderExport().setOutputFolderURL(temporary.filePath("Chosen"));
    state().renderExport().setHasCustomOutputFolder(true);
    EXPECT_EQ(window->outputBar().outputFolder(), state().renderExport().exportFolder());

    EXPECT_FALSE(window->outputBar().exportSelectedButton()->isEnabled());
    // columns[1][2] is the third sound of the second column, the last of the two by three made up
    // above.
    state().renderColumns().setSelectedSoundIDs({ columns[1][2].id });
    EXPECT_TRUE(window->outputBar().exportSelectedButton()->isEnabled());
    // A running export disables the button although the selection is still there: it needs both a
    // selection and no export under way.
    state().renderExport().setIsExporting(true);
    EXPECT_FALSE(window->outputBar().exportSelectedButton()->isEnabled());
    state().renderExport().setIsExporting(false);

    // The lock marks follow the window's flags, set from either side.
    state().sourcePanel().setSourcePanelLocked(true);
    EXPECT_TRUE(window->sourcePanel().lockMark()->isVisible());
    // This time the view is changed and the state read, the opposite direction from the source
    // panel's lock above.
    window->effectChainPanel().setLocked(true);
    EXPECT_TRUE(state().chainPanel().isEffectChainLocked());

    // The source panel offers its sample's file only in the Sample tab.
    state().sourcePanel().setSourceSample(SourceSample::make(TestSignals::sine(2, 800, 8000, 440, 0.5f), "Kick.wav", temporary.filePath("Kick.wav")));
    EXPECT_EQ(window->sourcePanel().fileToShow(), temporary.filePath("Kick.wav"));
    state().sourcePanel().setSourceMode(SourceMode::browser);
    // The sample is still loaded; changing the tab alone withdraws its file.
    EXPECT_EQ(window->sourcePanel().fileToShow(), std::nullopt);
}

TEST_F(MainWindowTest, EveryPanelLiesOnThePanelBackground)
{
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The whole window is painted into one image, so a view that is transparent or draws its own
    // background shows up as the colour a user would see.
    const QImage shown = window->grab().toImage();
    // The panels' views leave their bottom trailing corners empty; the
    // creatures' scene fills its panel and is left out.
    for (const Panel panel : { Panel::source, Panel::effectChain, Panel::evolve, Panel::parameters, Panel::lfo,
             Panel::soundColumns }) {
        const QWidget& view = *window->panels().panel(panel);
        // QRect's bottomRight() is the last point inside the rectangle. For a view of 300 by 200
        // it is (299, 199), and the point read is (297, 197), clear of an edge line. The position
        // is in window coordinates and used as an image pixel, which match at a device pixel ratio
        // of 1.
        const QPoint corner = view.mapTo(window.get(), view.rect().bottomRight() - QPoint(2, 2));
        EXPECT_EQ(shown.pixelColor(corner), ThemePalette::panel) << rawValue(panel).toStdString();
    }
}

TEST_F(MainWindowTest, ShowingTheWindowInstallsItsProjectHooks)
{
    // SetUp has already made the window, so this shows that construction alone leaves the
    // controller without hooks. Without them it has no way to get a document from the window's
    // state.
    EXPECT_FALSE(controller.hasHooks());
    window->show();
    ASSERT_TRUE(controller.hasHooks());
    state().evolveSession().setDeviation(0.4);
    const QString path = temporary.filePath("Song.evosys");
    ASSERT_TRUE(controller.write(QUrl::fromLocalFile(path)));
    // The value read back from the file was set on the state after the hooks came in, so the
    // written document was gathered at the time of writing.
    EXPECT_EQ(ProjectFile::read(path).evolve.deviation, 0.4);
}

TEST_F(MainWindowTest, ASavedDocumentChangedAfterwardsShowsTheEditedMark)
{
    // The title is checked on windowHandle(), which exists once the window has been shown and
    // carries the text given to the platform, with the star already put in or left out.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(controller.write(QUrl::fromLocalFile(temporary.filePath("Song.evosys"))));
    // The fixture sets the state's intervals to an hour, so the test asks for the comparison with
    // the saved document itself and does not wait for a timer.
    controller.refreshDirtyState();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Song \u2014 Tidewhelk"));

    // Picks a value on the other side of 0.5, so that the edit is a real change whatever the
    // default is: 0.4 becomes 0.7, and 0.6 becomes 0.2.
    state().evolveSession().setDeviation(state().evolveSession().deviation() < 0.5 ? 0.7 : 0.2);
    controller.refreshDirtyState();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Song* \u2014 Tidewhelk"));

    // Saving clears the mark by itself, with no refreshDirtyState() in between.
    ASSERT_TRUE(controller.save());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Song \u2014 Tidewhelk"));
}

// The edited mark follows an edit on the next turn of the event loop, not on
// the once-a-second check: a change of the Deviation marks the title at once,
// and changing it back reads clean again as promptly.
TEST_F(MainWindowTest, TheEditedMarkFollowsAnEditOnTheNextTurnOfTheEventLoop)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(controller.write(QUrl::fromLocalFile(temporary.filePath("Song.evosys"))));
    // One turn lets work queued by showing and writing finish, so that the mark seen later comes
    // from the edit.
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->isWindowModified());

    // Kept so that the exact number can be put back: the mark goes when the state equals the saved
    // document again, not when something is saved.
    const double saved = state().evolveSession().deviation();
    state().evolveSession().setDeviation(saved < 0.5 ? 0.7 : 0.2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Song* \u2014 Tidewhelk"));

    state().evolveSession().setDeviation(saved);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->windowHandle()->title(), QStringLiteral("Song \u2014 Tidewhelk"));
}

TEST_F(MainWindowTest, TheFirstWindowUsesMostOfTheScreenAndLaterOnesOpenWhereTheUserLeftIt)
{
    // The available geometry leaves out docks and task bars, which a first window must not cover.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->geometry()));
    // Integer arithmetic: an available width of 1920 asks for at least 1728, an available height
    // of 1080 for at least 972.
    EXPECT_GE(window->width(), std::min(screen.width() * 9 / 10, screen.width()));
    EXPECT_GE(window->height(), screen.height() * 9 / 10);

    // Closed somewhere else, at another size: the next window opens so.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Slightly above the window's minimum of 760 by 520, so the size is kept as set, and well
    // below the default size, so a window that ignored the stored frame would be noticed.
    const QRect left(screen.left() + 12, screen.top() + 16, 770, 530);
    window->setGeometry(left);
    ASSERT_TRUE(window->close());
    // makeWindow() builds the new window before the pointer lets go of the old one. Without this
    // reset both would exist for a moment on the same controller.
    window.reset();
    makeWindow(quietOptions());
    EXPECT_EQ(window->geometry(), left);

    // Maximised stays maximised; a frame on a screen that is gone comes back.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->showMaximized();
    {
        // A second window on the same controller finds the first one's
        // document changed; its question is not what this test is about.
        RecordingAlertPresenter dontSave({ 1 });
        ASSERT_TRUE(window->close());
    }
    window.reset();
    makeWindow(quietOptions());
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));
    // While maximised, geometry() is the filled screen; normalGeometry() is the frame to return
    // to, which has to survive the round trip as well.
    EXPECT_EQ(window->normalGeometry(), left);

    // Written straight into the store, as no window here can be dragged to a missing screen. On a
    // screen whose right edge is 1919 the frame starts at 5919.
    MainWindowFrame { QRect(screen.right() + 4000, 0, 900, 600), false }.store(PreferenceStore::shared());
    window.reset();
    makeWindow(quietOptions());
    EXPECT_TRUE(screen.contains(window->geometry()));
}

// Documents that make the state count as changed.
ProjectController::Hooks changingHooks(int& makes, int& shutDowns)
{
    // The hooks in order: make the document, apply a loaded one, a condition that answers false,
    // and shut down. Both counters are captured by reference, so they must outlive the
    // controller's use of these hooks.
    return {
        [&makes](bool, const std::optional<QUrl>&) {
            ProjectFile document;
            // The first document has a bpm of 100, the next 101, and so on. Two documents made one
            // after the other differ, so the controller finds unsaved changes each time it
            // compares.
            document.evolve.bpm = 100 + makes++;
            return document;
        },
        [](ProjectFile, std::optional<QUrl>) -> QCoro::Task<QStringList> { co_return QStringList {}; },
        [] { return false; },
        [&shutDowns] { ++shutDowns; },
    };
}

// Follows one window through three attempts to leave: Quit cancelled, the close button confirmed,
// and Quit confirmed after the window came back. The counters run on across the blocks, so the
// last one expects 2.
TEST_F(MainWindowTest, QuitAndTheCloseButtonAskOnceAndEndTheApplicationWithEveryWindow)
{
    int makes = 0;
    int shutDowns = 0;
    // After the window's own hooks, which showing it installs.
    window->show();
    controller.installHooks(changingHooks(makes, shutDowns));
    // A plain top-level widget plays the application's other window.
    QWidget shortcuts;
    shortcuts.show();

    // Unsaved changes: Quit asks; Cancel keeps everything running.
    {
        // The number is the button the presenter answers with: 2 is Cancel, 1 is Don't Save.
        RecordingAlertPresenter alerts({ 2 });
        window->menus().quitAction()->trigger();
        // Asserted, not expected, because the next line reads the first alert.
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_TRUE(alerts.alerts.front().message.startsWith("Do you want to save the changes"));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(shortcuts.isVisible());
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(shutDowns, 0);
    }
    // Don't Save: the other window closes first, the window closes, the
    // controller shuts down once and the application is asked to end.
    {
        RecordingAlertPresenter alerts({ 1 });
        window->close();
        // Closing goes on to end the application, and the question must not come a second time on
        // that way.
        EXPECT_EQ(alerts.alerts.size(), 1u);
        EXPECT_FALSE(shortcuts.isVisible());
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(shutDowns, 1);
    }
    // The window shown again means that quit did not end the process: the
    // next one asks again and shuts the slots down again.
    {
        RecordingAlertPresenter alerts({ 1 });
        window->show();
        // Showing the window takes back the earlier consent to leave. Were it kept, the next Quit
        // would skip the question.
        EXPECT_FALSE(controller.leaveConfirmed());
        // Showing the window has put its own hooks back, so the counting ones are installed again
        // before Quit.
        controller.installHooks(changingHooks(makes, shutDowns));
        window->menus().quitAction()->trigger();
        EXPECT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(quits, 2);
        EXPECT_EQ(shutDowns, 2);
    }
}

} // namespace
