/*
 * Checks the File menu: its items and shortcuts, when they are enabled, what a click runs, and how
 * New and Open Recent treat unsaved changes. A click goes from the menu item through the command
 * registry, and for document commands on to the project controller, which reads and replaces the
 * document through hooks over a WorkingDocument. RecordingAlertPresenter notes the questions asked
 * and answers them with the button numbers it was given. Hooks and presenter must be in place
 * before the click that needs them.
 */
#include "app/commands/CommandRegistry.h"
#include "app/project/FileCommands.h"
#include "app/project/ProjectController.h"
#include "core/PreferenceStore.h"
#include "support/HeldDocumentReading.h"
#include "support/RecordingAlertPresenter.h"
#include "support/WaitForTask.h"
#include "ui/commands/CommandAction.h"
#include "ui/commands/ProjectCommands.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMenu>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoro/QCoroFuture>

#include <map>

namespace ProjectCommandsTest {

using Command = ProjectCommands::Command;

// The window's side of documents in its smallest form: the working document
// itself. A restore may be held at a gate to keep an apply running.
struct WorkingDocument {
    ProjectFile document;
    std::optional<QFuture<void>> gate;
    // Counts restores that have finished. One that waits at the gate is not counted yet.
    int restores = 0;
};

// The document is taken by value so that it lives in the coroutine's frame while the restore is
// suspended. `working` is only pointed to and must outlive the task.
QCoro::Task<QStringList> restore(WorkingDocument* working, ProjectFile document)
{
    if (working->gate) {
        // Waits on a copy, so `gate` may be cleared or replaced while this restore is held.
        const QFuture<void> gate = *working->gate;
        co_await gate;
    }
    // Both changes come after the wait, so a test that sees the count rise also sees the new
    // document.
    working->document = std::move(document);
    ++working->restores;
    co_return QStringList();
}

// The hooks are positional: the first hands out a copy of the current document, the second
// installs a new one. They keep a reference to `working`, which must therefore outlive the
// controller; the tests declare it first.
ProjectController::Hooks hooksOver(WorkingDocument& working)
{
    return { [&working](bool, const std::optional<QUrl>&) { return working.document; },
        [&working](ProjectFile document, std::optional<QUrl>) { return restore(&working, std::move(document)); },
        [] { return false; }, [] {} };
}

// The titles in menu order with a dash for each separator, so one comparison covers both entries
// and grouping.
QStringList titles(const QList<QAction*>& actions)
{
    QStringList list;
    for (const QAction* action : actions)
        list.append(action->isSeparator() ? QStringLiteral("—") : CommandAction::shownText(action->text()));
    return list;
}

// Sent back by the change question: Save, Don't Save, Cancel.
constexpr int dontSave = 1;
constexpr int cancel = 2;

class ProjectCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // As the window registers them: the controller's document commands,
        // and the MIDI items, which may always run.
        FileCommands::registerIn(registry, controller, nullptr);
        // Registered with an empty handler and no rule: the items are enabled, but a click does
        // nothing until a test adds a handler.
        for (Command command : { Command::importMIDI, Command::exportMIDI })
            registry.add(command, {});
    }

    QAction* item(Command command) const { return commands->action(command); }

    // A document as a file, under `subfolder` when given.
    QUrl writeDocument(const QString& name, double deviation = 0.3, const QString& subfolder = {}) const
    {
        // With the subfolder "One", Take.evosys becomes One/Take.evosys in the temporary folder,
        // so that two files can share a name.
        const QString path = QDir(folder.path()).filePath(subfolder.isEmpty() ? name : subfolder + "/" + name);
        // Opening a file for writing does not create missing folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        ProjectFile document;
        document.evolve.deviation = deviation;
        QFile file(path);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is flushed when `file` is destroyed on return, so it is complete before a
        // caller opens it.
        file.write(document.encoded());
        return QUrl::fromLocalFile(path);
    }

    // Changes the working document away from what was last opened or saved.
    void makeUnsavedChange() { working.document.evolve.bpm = 97; }

    // The order of these members matters. The store exists before the controller and outlives it,
    // and so does `working`, which the hooks refer to.
    ScopedPreferenceStore preferences;
    QTemporaryDir folder;
    WorkingDocument working;
    ProjectController controller;
    CommandRegistry registry;
    QMenu menu;
    // Comes last because it is built from the three members above. The items thus exist before
    // SetUp registers their commands.
    ProjectCommands* commands = new ProjectCommands(menu, controller, registry);
};

TEST_F(ProjectCommandsTest, TheItemsInMenuOrderWithTheirKeys)
{
    EXPECT_EQ(titles(menu.actions()),
        (QStringList { "New Dodiviriv Udiror", "Open System…", "Open Recent", "—", "Save System", "Save As System…", "—",
            "Import MIDI File…", "Export MIDI File…", "—", "Export Selected", "Export Column", "Export All", "—",
            "Export Plugin Preset…" }));
    // The third entry must be the submenu's own action, not just an item with the same title.
    EXPECT_EQ(menu.actions().at(2), commands->openRecentMenu()->menuAction());
    // An empty sequence stands for an item that must have no shortcut.
    const std::pair<Command, QKeySequence> keys[] = {
        { Command::newDocument, QKeySequence(Qt::CTRL | Qt::Key_N) },
        { Command::open, QKeySequence(Qt::CTRL | Qt::Key_O) },
        { Command::save, QKeySequence(Qt::CTRL | Qt::Key_S) },
        { Command::saveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) },
        { Command::importMIDI, QKeySequence() },
        { Command::exportMIDI, QKeySequence() },
        { Command::exportSelected, QKeySequence(Qt::CTRL | Qt::Key_R) },
        { Command::exportColumn, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R) },
        { Command::exportAll, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R) },
        { Command::exportPreset, QKeySequence() },
    };
    for (const auto& [command, sequence] : keys)
        EXPECT_EQ(item(command)->shortcut(), sequence) << item(command)->text().toStdString();
}

TEST_F(ProjectCommandsTest, EachRuleEnablesExactlyItsItem)
{
    const Command ruled[] = { Command::exportSelected, Command::exportColumn, Command::exportAll, Command::exportPreset };
    // Lists the enabled items in a fixed order with the MIDI items first, so the expected list is
    // those two plus the one item whose rule is true.
    const auto enabled = [this] {
        std::vector<Command> on;
        for (Command command : { Command::importMIDI, Command::exportMIDI, Command::exportSelected,
                 Command::exportColumn, Command::exportAll, Command::exportPreset }) {
            if (item(command)->isEnabled())
                on.push_back(command);
        }
        return on;
    };
    const std::vector<Command> midiOnly { Command::importMIDI, Command::exportMIDI };
    EXPECT_EQ(enabled(), midiOnly) << "at start";
    std::map<Command, bool> allowed;
    // Each rule looks up its own entry, and a missing entry reads as false, so the items stay
    // disabled after being registered.
    for (Command command : ruled)
        registry.add(command, {}, [&allowed, command] { return allowed[command]; });
    EXPECT_EQ(enabled(), midiOnly) << "registered, each rule false";
    for (Command command : ruled) {
        SCOPED_TRACE(item(command)->text().toStdString());
        // A new spy for each command starts the count at zero.
        QSignalSpy changes(&registry, &CommandRegistry::canRunChanged);
        allowed[command] = true;
        registry.refresh();
        std::vector<Command> expected = midiOnly;
        expected.push_back(command);
        EXPECT_EQ(enabled(), expected);
        registry.refresh();
        // One signal for two refreshes: the first changed the answer from false to true, the
        // second found it true again.
        EXPECT_EQ(changes.count(), 1) << "the same answer again announces nothing";
        // Turned off again so that the next command starts with only the MIDI items enabled.
        allowed[command] = false;
        registry.refresh();
        EXPECT_EQ(enabled(), midiOnly);
    }
}

TEST_F(ProjectCommandsTest, AnItemRunsWhatIsRegisteredAtTheMomentOfTheClick)
{
    const Command all[] = { Command::importMIDI, Command::exportMIDI, Command::exportSelected, Command::exportColumn,
        Command::exportAll, Command::exportPreset };
    // Before the window registered its handlers: nothing happens.
    for (Command command : all)
        registry.add(command, {}, [] { return true; });
    // The rules are true, so the items are enabled and the clicks do get through to the empty
    // handlers.
    for (Command command : all)
        item(command)->trigger();

    QStringList calls;
    for (Command command : all) {
        const QString title = CommandAction::shownText(item(command)->text());
        // Adding a command again replaces its handler and rule, while the menu items stay the same
        // objects.
        registry.add(command, [&calls, title] { calls.append(title); }, [] { return true; });
    }
    for (Command command : all)
        item(command)->trigger();
    // Six entries, one per click of the second round: the clicks made while the handlers were
    // empty were not saved up.
    EXPECT_EQ(calls,
        (QStringList { "Import MIDI File…", "Export MIDI File…", "Export Selected", "Export Column", "Export All",
            "Export Plugin Preset…" }));

    // A window made again registers anew: the next click runs that.
    calls.clear();
    registry.add(Command::exportAll, [&calls] { calls.append("the new window's export"); }, [] { return true; });
    item(Command::exportAll)->trigger();
    // Only the newest handler ran; the earlier one for this command would have added its title.
    EXPECT_EQ(calls, QStringList { "the new window's export" });
}

// With nothing to list, the menu still holds Clear Menu, but disabled. Both the start and the
// state after clearing are checked for that.
TEST_F(ProjectCommandsTest, OpenRecentListsEveryEntryByFileNameAndClearMenuEmptiesIt)
{
    QMenu& recent = *commands->openRecentMenu();
    EXPECT_EQ(titles(recent.actions()), QStringList { "Clear Menu" });
    EXPECT_FALSE(recent.actions().at(0)->isEnabled());

    // Newest first; two of the same name in different folders.
    controller.noteRecentDocument(writeDocument("Take.evosys", 0.3, "One"));
    controller.noteRecentDocument(writeDocument("Take.evosys", 0.3, "Two"));
    controller.noteRecentDocument(writeDocument("Drums & Bass.evosys"));
    // Entries are told apart by path, so the two Take.evosys files both stay although their titles
    // are equal.
    EXPECT_EQ(titles(recent.actions()),
        (QStringList { "Drums & Bass.evosys", "Take.evosys", "Take.evosys", "—", "Clear Menu" }));
    // The title as the menu shows it: the "&" is no mnemonic.
    EXPECT_EQ(recent.actions().at(0)->iconText(), QStringLiteral("Drums & Bass.evosys"));
    // Three entries and a separator come first, which puts Clear Menu at index 4.
    EXPECT_TRUE(recent.actions().at(4)->isEnabled());

    recent.actions().at(4)->trigger();
    EXPECT_TRUE(controller.recentURLs().isEmpty());
    EXPECT_EQ(titles(recent.actions()), QStringList { "Clear Menu" });
    EXPECT_FALSE(recent.actions().at(0)->isEnabled());
    // Clearing removes the preference altogether and does not leave an empty list behind.
    EXPECT_FALSE(PreferenceStore::shared().value(ProjectController::recentDocumentsKey).has_value());
}

TEST_F(ProjectCommandsTest, ChoosingARecentEntryOpensItAfterAsking)
{
    controller.installHooks(hooksOver(working));
    const QUrl take = writeDocument("Take.evosys", 0.42);
    controller.noteRecentDocument(take);
    controller.noteRecentDocument(writeDocument("Other.evosys"));
    makeUnsavedChange();
    // Other.evosys was noted last and is at index 0, so Take.evosys is at 1.
    QAction* entry = commands->openRecentMenu()->actions().at(1);
    ASSERT_EQ(entry->text(), QStringLiteral("Take.evosys"));

    {
        // The inner scope ends this presenter before the next one is made, so each click has its
        // own answers and its own count.
        RecordingAlertPresenter alerts({ cancel });
        entry->trigger();
        EXPECT_EQ(alerts.alerts.size(), 1u);
        // Cancel stops before anything is restored, and the same entry can be chosen again below.
        EXPECT_EQ(working.restores, 0);
    }
    RecordingAlertPresenter alerts({ dontSave });
    entry->trigger();
    // Opening (the file is read on a thread of its own) notes the document as
    // recent, which rebuilds the menu under the item just chosen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return working.restores == 1 && !controller.isApplying(); }));
    // Lets events that are still queued run before the state is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(working.restores, 1);
    EXPECT_EQ(working.document.evolve.deviation, 0.42);
    EXPECT_EQ(controller.currentURL(), take);
    // Opening moved Take.evosys from second place to the front without listing it twice.
    EXPECT_EQ(titles(commands->openRecentMenu()->actions()),
        (QStringList { "Take.evosys", "Other.evosys", "—", "Clear Menu" }));
}

TEST_F(ProjectCommandsTest, NewAsksFirstThenInstallsTheDefaultDocumentWithoutAFile)
{
    controller.installHooks(hooksOver(working));
    const QUrl take = writeDocument("Take.evosys");
    waitForTask(controller.open(take, false));
    makeUnsavedChange();
    // Kept to show that Cancel leaves the unsaved document exactly as it was.
    const ProjectFile changed = working.document;

    {
        RecordingAlertPresenter alerts({ cancel });
        item(Command::newDocument)->trigger();
        EXPECT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(working.document, changed);
        EXPECT_EQ(controller.currentURL(), take);
    }
    RecordingAlertPresenter alerts({ dontSave });
    item(Command::newDocument)->trigger();
    EXPECT_EQ(alerts.alerts.size(), 1u);
    // Can be checked without waiting: no file is read, and with no gate set the restore finishes
    // without suspending.
    EXPECT_EQ(working.document, FileCommands::newDocument());
    EXPECT_EQ(controller.currentURL(), std::nullopt);
    EXPECT_EQ(controller.displayName(), QStringLiteral("Untitled"));
    EXPECT_EQ(controller.title(), QStringLiteral("Tidewhelk"));
}

// New chosen while a document is being opened waits for the open's end, then
// asks about the document the window shows then, as always: the one opened,
// or, after a read that failed, the one that stayed.
TEST_F(ProjectCommandsTest, NewChosenWhileADocumentIsOpenedRunsWhenTheOpenEnds)
{
    // Each pass builds its own controller, registry and menu in place of the fixture's, so the
    // second starts with no file open and nothing queued from the first.
    for (const bool readFails : { false, true }) {
        SCOPED_TRACE(readFails ? "the read fails" : "the document is in place");
        ScopedPreferenceStore scopedPreferences;
        WorkingDocument shown;
        ProjectController project;
        CommandRegistry projectCommands;
        FileCommands::registerIn(projectCommands, project, nullptr);
        QMenu fileMenu;
        auto* items = new ProjectCommands(fileMenu, project, projectCommands);
        project.installHooks(hooksOver(shown));
        shown.document.evolve.bpm = 97; // unsaved
        const QUrl take = writeDocument("Take.evosys", 0.5);
        if (readFails) {
            QFile file(take.toLocalFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file can still be opened and read, but its content does not parse as a document.
            file.write("not json");
        }

        // The failed read's alert first, then the change question.
        RecordingAlertPresenter alerts(readFails ? std::deque<int> { 0, dontSave } : std::deque<int> { dontSave });
        // Must exist before the open starts, so that the read stops until release() and New is
        // chosen in the middle of it.
        HeldDocumentReading held;
        // A QCoro task starts running at the call, so the open is already under way when New is
        // triggered on the next line.
        QCoro::Task<> opening = project.open(take, false);
        items->action(Command::newDocument)->trigger();
        EXPECT_TRUE(alerts.alerts.empty()) << "nothing is asked during the read";
        held.release();
        waitForTask(std::move(opening));
        // The end of the open is not yet the end of New, which runs after it, so the test waits
        // for the default document to appear.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.document == FileCommands::newDocument(); }));
        // A successful open restores once and New once more, which makes two. After a failed read
        // only New restores.
        EXPECT_EQ(shown.restores, readFails ? 1 : 2);
        EXPECT_EQ(project.currentURL(), std::nullopt);
        QStringList messages;
        for (const Alert& alert : alerts.alerts)
            messages.append(alert.message);
        const QStringList expected = readFails
            ? QStringList { QStringLiteral("Could not open Take.evosys"),
                  QStringLiteral("Do you want to save the changes to \"Untitled\"?") }
            : QStringList {};
        // After a failed read the changed document is still shown, so its loss is asked about
        // under the name Untitled. After a successful open the document has no changes, so nothing
        // is asked and the prepared answer is not used.
        EXPECT_EQ(messages, expected) << "asked about the document shown when New ran";
    }
}

} // namespace ProjectCommandsTest
