#include "MainWindowTestSupport.h"

#include "app/commands/CommandTable.h"
#include "app/keyboard/KeyboardNavigation.h"
#include "app/project/ProjectBinding.h"
#include "core/DetachedTask.h"
#include "support/ScriptedFileDialogs.h"
#include "support/TestSignals.h"
#include "ui/commands/CommandAction.h"
#include "ui/evolve/EvolveButton.h"
#include "ui/evolve/EvolveControlsView.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/main/MainMenus.h"
#include "ui/theme/ThemeButton.h"
#include "support/KeyPresses.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The commands whose rules the window registers, with the menu items, the
// E key and the buttons that offer them.
const CommandID ruled[] = {
    CommandID::evolveSource,
    CommandID::evolveCreature,
    CommandID::clearColumns,
    CommandID::restoreStartingPoint,
    CommandID::evolvePreview,
    CommandID::evolvePreviewWithoutLoops,
    CommandID::evolveCreaturePreview,
    CommandID::evolveCreaturePreviewWithoutLoops,
    CommandID::evolve,
    CommandID::importMIDI,
    CommandID::exportMIDI,
    CommandID::exportSelected,
    CommandID::exportColumn,
    CommandID::exportAll,
    CommandID::exportPreset,
};

// The window's own rules, read from a second registry the window's objects
// registered into as well; the window's registry runs counters instead of
// the real handlers, so pressing a key or an item starts no run.
class CommandAgreementTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        state().evolveSession().registerCommands(rules);
        state().renderExport().registerCommands(rules);
        state().sourcePanel().registerCommands(rules);
        for (CommandID id : ruled)
            commands.add(id, [this, id] { ++runs[id]; }, [this, id] { return rules.canRun(id); });
        for (QAction* item : window->menuBar()->actions()) {
            for (QAction* action : item->menu()->actions()) {
                if (const std::optional<CommandID> id = CommandAction::commandOf(*action))
                    menuItems.emplace(*id, action);
            }
        }
    }

    // The E key in `focus`: whether it was taken, and whether it ran `id`.
    std::pair<bool, bool> pressE(FocusedPanel focus, CommandID id)
    {
        state().keyboardFocus().setPanel(focus);
        const int before = runs[id];
        const bool taken = KeyPresses(state().commands()).evolve();
        return { taken, runs[id] == before + 1 };
    }

    // The Evolve button enabled with these keys held over it.
    bool buttonEnabled(Qt::KeyboardModifiers held)
    {
        EvolveButton& button = window->evolveControls().button();
        button.setButtonHover(held != Qt::NoModifier);
        button.updateHeldKeys(held);
        const bool enabled = button.isActionEnabled();
        button.setButtonHover(false);
        button.updateHeldKeys(Qt::NoModifier);
        return enabled;
    }

    // Every offer of every command agrees with its rule.
    void expectAgreement()
    {
        for (CommandID id : ruled) {
            SCOPED_TRACE(static_cast<int>(id));
            // The plain Evolve is the button's and the key's alone.
            if (id == CommandID::evolve)
                continue;
            ASSERT_TRUE(menuItems.contains(id));
            EXPECT_EQ(menuItems.at(id)->isEnabled(), commands.canRun(id)) << "the menu item";
        }
        const bool fromRender = commands.canRun(CommandID::evolveCreaturePreview);
        const bool fromSource = commands.canRun(CommandID::evolvePreview);
        EXPECT_EQ(buttonEnabled(Qt::NoModifier), commands.canRun(CommandID::evolve)) << "Evolve";
        EXPECT_EQ(buttonEnabled(Qt::ControlModifier), commands.canRun(CommandID::evolveSource)) << "Evolve Source";
        EXPECT_EQ(buttonEnabled(Qt::AltModifier), fromRender || fromSource) << "Evolve Preview";
        EXPECT_EQ(buttonEnabled(Qt::ControlModifier | Qt::AltModifier), fromSource) << "Source Preview";
        EXPECT_EQ(window->outputBar().exportSelectedButton()->isEnabled(), commands.canRun(CommandID::exportSelected))
            << "the output bar's Export Selected";

        const bool creature = commands.canRun(CommandID::evolveCreature);
        EXPECT_EQ(pressE(FocusedPanel::renders, CommandID::evolveCreature), std::pair(creature, creature))
            << "E over the renders";
        const bool evolve = commands.canRun(CommandID::evolve);
        EXPECT_EQ(pressE(FocusedPanel::effectChain, CommandID::evolve), std::pair(evolve, evolve))
            << "E over the effect chain";
    }

    std::map<CommandID, bool> answers() const
    {
        std::map<CommandID, bool> read;
        for (CommandID id : ruled)
            read[id] = commands.canRun(id);
        return read;
    }

    SourceSample kick() const
    {
        return SourceSample::make(TestSignals::sine(2, 4000, 8000, 440, 0.5f), "kick.wav", temporary.filePath("kick.wav"));
    }

    CommandRegistry rules;
    std::map<CommandID, int> runs;
    std::map<CommandID, QAction*> menuItems;
};

TEST_F(CommandAgreementTest, MenusKeysAndButtonsFollowOneRuleInEveryStateOfTheWindow)
{
    using C = CommandID;
    // Each state and the commands that may run in it: the enabled columns of
    // the Evolve menu's items and of the File menu's MIDI and export items. Then
    // the same while a document is saved and while one is read.
    const struct {
        const char* state;
        std::function<void()> enter;
        std::vector<CommandID> enabled;
    } rows[] = {
        { "idle, no source", [] {}, { C::importMIDI, C::exportMIDI } },
        { "idle, a sample loaded", [this] { state().sourcePanel().setSource(kick()); },
            { C::evolveSource, C::evolvePreview, C::evolvePreviewWithoutLoops, C::evolve, C::importMIDI,
                C::exportMIDI } },
        { "renders, one selected, a starting point",
            [this] {
                RenderColumns& columns = state().renderColumns();
                columns.setColumns(SilentMainState::madeUpColumns(2, 2));
                columns.setSelectedSoundID(columns.columns()[1][0].id);
                columns.setSelectedSoundIDs({ columns.columns()[1][0].id });
                state().evolveSession().setStartingPoint(StartingPoint {});
            },
            { C::evolveSource, C::evolveCreature, C::clearColumns, C::restoreStartingPoint, C::evolvePreview,
                C::evolvePreviewWithoutLoops, C::evolveCreaturePreview, C::evolveCreaturePreviewWithoutLoops, C::evolve,
                C::importMIDI, C::exportMIDI, C::exportSelected, C::exportColumn, C::exportAll } },
        { "evolving", [this] { state().runState().setIsEvolving(true); },
            { C::importMIDI, C::exportMIDI, C::exportSelected, C::exportColumn, C::exportAll } },
        { "idle again", [this] { state().runState().setIsEvolving(false); },
            { C::evolveSource, C::evolveCreature, C::clearColumns, C::restoreStartingPoint, C::evolvePreview,
                C::evolvePreviewWithoutLoops, C::evolveCreaturePreview, C::evolveCreaturePreviewWithoutLoops, C::evolve,
                C::importMIDI, C::exportMIDI, C::exportSelected, C::exportColumn, C::exportAll } },
        // No run starts while a document is applied; the columns may still be cleared.
        { "applying a document", [this] { state().projectBinding().setApplyingDocument(true); },
            { C::clearColumns, C::restoreStartingPoint, C::importMIDI, C::exportMIDI, C::exportSelected,
                C::exportColumn, C::exportAll } },
        { "exporting",
            [this] {
                state().projectBinding().setApplyingDocument(false);
                state().renderExport().setIsExporting(true);
            },
            { C::evolveSource, C::evolveCreature, C::clearColumns, C::restoreStartingPoint, C::evolvePreview,
                C::evolvePreviewWithoutLoops, C::evolveCreaturePreview, C::evolveCreaturePreviewWithoutLoops, C::evolve,
                C::importMIDI, C::exportMIDI } },
        { "the selection gone, the export over",
            [this] {
                state().renderExport().setIsExporting(false);
                state().renderColumns().setSelectedSoundID(std::nullopt);
                state().renderColumns().setSelectedSoundIDs({});
            },
            { C::evolveSource, C::clearColumns, C::restoreStartingPoint, C::evolvePreview,
                C::evolvePreviewWithoutLoops, C::evolve, C::importMIDI, C::exportMIDI, C::exportAll } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        row.enter();
        std::map<CommandID, bool> expected;
        for (CommandID id : ruled)
            expected[id] = std::find(row.enabled.begin(), row.enabled.end(), id) != row.enabled.end();
        EXPECT_EQ(answers(), expected);
        expectAgreement();
    }

    // Saving reads no rule: while the file is written every command stays as it was.
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller.canSave(); })) << "the document hooks never came";
    const std::map<CommandID, bool> beforeSaving = answers();
    const QString saved = temporary.filePath(QStringLiteral("Take.evosys"));
    {
        SCOPED_TRACE("saving");
        ScriptedFileDialogs dialogs({ saved });
        int checks = 0;
        const QMetaObject::Connection during = QObject::connect(&controller, &ProjectController::canSaveChanged, [&] {
            if (!controller.isSaving())
                return;
            ++checks;
            EXPECT_EQ(answers(), beforeSaving);
            expectAgreement();
        });
        EXPECT_TRUE(controller.save());
        QObject::disconnect(during);
        EXPECT_EQ(checks, 1);
    }
    // Reading a document is applying it: no run starts until it is in place.
    {
        SCOPED_TRACE("reading a document");
        startDetached(controller.open(QUrl::fromLocalFile(saved), false), QStringLiteral("opening"));
        ASSERT_TRUE(controller.isApplying());
        std::map<CommandID, bool> expected = beforeSaving;
        for (CommandID id : { C::evolveSource, C::evolveCreature, C::evolve, C::evolvePreview,
                 C::evolvePreviewWithoutLoops, C::evolveCreaturePreview, C::evolveCreaturePreviewWithoutLoops })
            expected[id] = false;
        EXPECT_EQ(answers(), expected);
        expectAgreement();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !controller.isApplying(); }));
    }
}

// Every command of the table is registered once the window stands, and every
// menu item offers its command as the registry has it: enabled, checkable and
// checked as it answers, running what is registered when chosen. The keys are
// the registry's too: the keyboard controller hands each press there.
TEST_F(CommandAgreementTest, EveryCommandIsRegisteredAndEveryItemOffersItFromTheRegistry)
{
    // Settings and the manual are registered by their windows, which the
    // application makes beside the main window; Open Recent is a submenu of
    // documents, each entry opening its own.
    const std::vector<CommandID> notTheWindows { CommandID::openRecent, CommandID::settings, CommandID::learn };
    for (const CommandEntry& entry : CommandTable::entries()) {
        const CommandID id = entry.id;
        SCOPED_TRACE(entry.title.isEmpty() ? std::to_string(static_cast<int>(id)) : entry.title.toStdString());
        const bool byTheWindow = std::find(notTheWindows.begin(), notTheWindows.end(), id) == notTheWindows.end();
        EXPECT_EQ(commands.has(id), byTheWindow);
        EXPECT_EQ(menuItems.contains(id), entry.menu != CommandMenu::none);
        if (!menuItems.contains(id) || id == CommandID::openRecent)
            continue;
        const QAction& item = *menuItems.at(id);
        EXPECT_EQ(item.isEnabled(), commands.canRun(id));
        EXPECT_EQ(item.isCheckable(), commands.isCheckable(id));
        EXPECT_EQ(item.isChecked(), commands.isChecked(id));
    }

    for (const auto& [id, item] : menuItems) {
        if (id == CommandID::openRecent)
            continue;
        SCOPED_TRACE(CommandAction::shownText(item->text()).toStdString());
        const CommandID command = id;
        commands.add(command, [this, command] { ++runs[command]; });
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(runs[command], 1);
    }
}

} // namespace
