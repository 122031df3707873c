#include "MainWindowTestSupport.h"

#include "core/Tempo.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"
#include "ui/commands/ProjectCommands.h"
#include "ui/main/MainMenus.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

using Command = ProjectCommands::Command;
using FileMenuTest = MainWindowFixture;

// Sent back by the change question: Save, Don't Save, Cancel.
constexpr int dontSave = 1;

TEST_F(FileMenuTest, NewGivesTheDocumentOfAFreshWindowThatReopensTheSame)
{
    window->show();
    const auto document = [this] { return state().projectHooks().make(false, std::nullopt); };
    // Every new document draws a start creature of its own, as a fresh window does.
    const auto current = [&document] {
        ProjectFile file = document();
        file.creatures = {};
        return file;
    };
    const auto waitForApply = [this] { return QTest::qWaitFor([this] { return !controller.isApplying(); }); };
    const ProjectFile fresh = current();
    const auto change = [this] {
        state().evolveSession().setDeviation(0.4);
        Tempo::shared().setBpm(90);
    };
    ProjectCommands& commands = window->menus().projectCommands();

    change();
    ASSERT_NE(current(), fresh);
    {
        RecordingAlertPresenter alerts({ dontSave });
        commands.action(Command::newDocument)->trigger();
        ASSERT_TRUE(waitForApply());
        EXPECT_EQ(alerts.alerts.size(), 1u);
    }
    EXPECT_EQ(current(), fresh);
    EXPECT_EQ(controller.currentURL(), std::nullopt);

    const QString path = temporary.filePath("New.evosys");
    {
        ScriptedFileDialogs dialogs({ path });
        commands.action(Command::saveAs)->trigger();
    }
    ASSERT_EQ(controller.currentURL(), QUrl::fromLocalFile(path));
    const CreaturesData savedCreatures = document().creatures;
    change();
    // Saving noted it as the first recent document.
    QAction* recent = commands.openRecentMenu()->actions().at(0);
    ASSERT_EQ(recent->text(), QStringLiteral("New.evosys"));
    RecordingAlertPresenter alerts({ dontSave });
    recent->trigger();
    ASSERT_TRUE(waitForApply());
    EXPECT_EQ(current(), fresh);
    EXPECT_EQ(document().creatures, savedCreatures) << "the saved start creature comes back";
}

TEST_F(FileMenuTest, ItemsChosenAfterTheWindowIsGoneDoNothing)
{
    window->show();
    ASSERT_TRUE(exportMenu.exportAll) << "the window stored its closures";
    window.reset();

    // The export menu outlives the window; so may a menu over it.
    QMenu menu;
    ProjectCommands commands(menu, controller, exportMenu);
    exportMenu.setCanExportSelected(true);
    exportMenu.setCanExportColumn(true);
    exportMenu.setCanExportAll(true);
    exportMenu.setCanExportPreset(true);
    RecordingAlertPresenter alerts;
    for (Command command : { Command::importMIDI, Command::exportMIDI, Command::exportSelected, Command::exportColumn,
             Command::exportAll, Command::exportPreset })
        commands.action(command)->trigger();
    EXPECT_TRUE(alerts.alerts.empty());
}

} // namespace
