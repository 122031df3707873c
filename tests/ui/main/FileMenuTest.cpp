#include "MainWindowTestSupport.h"

#include "core/Tempo.h"
#include "support/HeldDocumentReading.h"
#include "support/RecordingAlertPresenter.h"
#include "support/WaitForTask.h"
#include "support/ScriptedFileDialogs.h"
#include "ui/commands/ProjectCommands.h"
#include "ui/main/MainMenus.h"
#include "ui/main/OpeningDocumentCard.h"

#include <QAction>
#include <QMenu>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QTest>
#include <QTimer>

namespace {

using Command = ProjectCommands::Command;
using FileMenuTest = MainWindowFixture;

// Sent back by the change question: Save, Don't Save, Cancel.
constexpr int dontSave = 1;

TEST_F(FileMenuTest, NewGivesTheDocumentOfAFreshWindowThatReopensTheSame)
{
    window->show();
    const auto document = [this] { return state().projectBinding().projectHooks().make(false, std::nullopt); };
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
    ProjectCommands& fileItems = window->menus().projectCommands();

    change();
    ASSERT_NE(current(), fresh);
    {
        RecordingAlertPresenter alerts({ dontSave });
        fileItems.action(Command::newDocument)->trigger();
        ASSERT_TRUE(waitForApply());
        EXPECT_EQ(alerts.alerts.size(), 1u);
    }
    EXPECT_EQ(current(), fresh);
    EXPECT_EQ(controller.currentURL(), std::nullopt);

    const QString path = temporary.filePath("New.evosys");
    {
        ScriptedFileDialogs dialogs({ path });
        fileItems.action(Command::saveAs)->trigger();
    }
    ASSERT_EQ(controller.currentURL(), QUrl::fromLocalFile(path));
    const CreaturesData savedCreatures = document().creatures;
    change();
    // Saving noted it as the first recent document.
    QAction* recent = fileItems.openRecentMenu()->actions().at(0);
    ASSERT_EQ(recent->text(), QStringLiteral("New.evosys"));
    RecordingAlertPresenter alerts({ dontSave });
    recent->trigger();
    ASSERT_TRUE(waitForApply());
    EXPECT_EQ(current(), fresh);
    EXPECT_EQ(document().creatures, savedCreatures) << "the saved start creature comes back";
}

// The items stay enabled during a save, and what is chosen then is carried
// out once the save has ended: New with its question, and Quit, which ends
// the application with the file written. A test hook holds the writer until
// the items have been chosen.
TEST_F(FileMenuTest, NewAndQuitChosenDuringASaveAreCarriedOutAfterIt)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller.hasHooks(); }));
    ProjectController::Hooks hooks = state().projectBinding().projectHooks();
    QPromise<void> gate;
    gate.start();
    const QFuture<void> released = gate.future();
    const auto makeForWriting = hooks.makeForWriting;
    hooks.makeForWriting = [makeForWriting, released](const std::optional<QUrl>& url) {
        std::function<ProjectFile()> make = makeForWriting(url);
        return std::function<ProjectFile()>([make, released] {
            QFuture<void>(released).waitForFinished();
            return make();
        });
    };
    controller.installHooks(std::move(hooks));
    ProjectCommands& fileItems = window->menus().projectCommands();
    const QString path = temporary.filePath("Held.evosys");
    state().evolveSession().setDeviation(0.4);

    int quitsDuringSave = -1;
    ScriptedFileDialogs dialogs({ path });
    RecordingAlertPresenter alerts({ dontSave });
    QTimer::singleShot(0, window.get(), [&] {
        for (const Command command : { Command::newDocument, Command::save })
            EXPECT_TRUE(fileItems.action(command)->isEnabled());
        fileItems.action(Command::newDocument)->trigger();
        window->menus().quitAction()->trigger();
        quitsDuringSave = quits;
        EXPECT_TRUE(window->isVisible());
        gate.finish();
    });
    fileItems.action(Command::save)->trigger();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(quitsDuringSave, 0);
    // New goes first: nothing changed since the save, so it asks nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(controller.currentURL(), std::nullopt) << "New was applied before the quit";
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_NEAR(ProjectFile::read(path).evolve.deviation, 0.4, 1e-9);
}

// While a document is being opened the window says so, with the busy cursor
// and a card naming the document, until it is in place. A sample dropped
// meanwhile is refused with a word; Quit says that it waits, and is carried
// out when the read ends.
TEST_F(FileMenuTest, WhileADocumentIsOpenedTheWindowSaysSoAndQuitWaits)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller.hasHooks(); }));
    for (const char* name : { "Song.evosys", "Take.evosys" }) {
        QFile file(temporary.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ProjectFile {}.encoded());
    }
    const QString sample = temporary.filePath("Kick.wav");
    {
        QFile file(sample);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    const OpeningDocumentCard& card = window->openingCard();
    EXPECT_FALSE(card.isVisible());

    for (const bool quitDuringRead : { false, true }) {
        SCOPED_TRACE(quitDuringRead ? "Quit during the read" : "an open");
        const QString name = quitDuringRead ? QStringLiteral("Take") : QStringLiteral("Song");
        const QString path = temporary.filePath(name + ".evosys");
        RecordingAlertPresenter alerts;
        HeldDocumentReading held;
        QCoro::Task<> opening = controller.open(QUrl::fromLocalFile(path), false);
        EXPECT_TRUE(card.isVisible());
        EXPECT_EQ(card.shownTitle(), QStringLiteral("Opening \u201c%1\u201d\u2026").arg(name));
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
        EXPECT_FALSE(card.showsLeaveWaiting());

        state().sourcePanel().dropSampleFiles({ QUrl::fromLocalFile(sample) });
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, QStringLiteral("The sample was not loaded"));
        EXPECT_EQ(alerts.alerts[0].informativeText,
            QStringLiteral("Kick.wav was not loaded because a document is being opened. Try again once it is open."));

        if (quitDuringRead) {
            window->menus().quitAction()->trigger();
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(card.showsLeaveWaiting());
            EXPECT_EQ(quits, 0);
        }
        held.release();
        waitForTask(std::move(opening));
        EXPECT_FALSE(card.isVisible());
        EXPECT_NE(window->cursor().shape(), Qt::BusyCursor);
        if (quitDuringRead) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return quits == 1; }));
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(temporary.filePath("Song.evosys")))
                << "left before the read document was applied";
        } else {
            EXPECT_EQ(controller.currentURL(), QUrl::fromLocalFile(path));
        }
        EXPECT_EQ(alerts.alerts.size(), 1u) << "nothing to ask: no changes";
    }
}

TEST_F(FileMenuTest, ItemsChosenAfterTheWindowIsGoneDoNothing)
{
    window->show();
    ASSERT_TRUE(commands.has(CommandID::exportAll)) << "the window registered its commands";
    window.reset();

    // The registry outlives the window; so may a menu over it, its items
    // enabled as a stale announcement would leave them.
    QMenu menu;
    ProjectCommands items(menu, controller, commands);
    RecordingAlertPresenter alerts;
    for (Command command : { Command::importMIDI, Command::exportMIDI, Command::exportSelected, Command::exportColumn,
             Command::exportAll, Command::exportPreset }) {
        if (command != Command::importMIDI && command != Command::exportMIDI) {
            EXPECT_FALSE(commands.canRun(command)) << "the rule of a window that is gone";
        }
        items.action(command)->setEnabled(true);
        items.action(command)->trigger();
    }
    EXPECT_TRUE(alerts.alerts.empty());
}

} // namespace
