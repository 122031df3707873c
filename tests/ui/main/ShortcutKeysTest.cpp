#include "MainWindowTestSupport.h"

#include "app/commands/CommandTable.h"
#include "app/help/ShortcutList.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScriptedFileDialogs.h"
#include "ui/commands/CommandAction.h"
#include "ui/commands/KeyboardController.h"
#include "ui/main/MainMenus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The presses a line of the Keyboard Shortcuts window names: two spaces part
// alternatives, "or" only joins them, "1 … 9" stands for the digits between.
std::vector<QKeyCombination> pressesOf(const QString& keys)
{
    std::vector<QKeyCombination> presses;
    for (QString alternative : keys.split(QStringLiteral("  "), Qt::SkipEmptyParts)) {
        if (alternative == QStringLiteral("or"))
            continue;
        if (alternative == QStringLiteral("1 … 9")) {
            for (int digit = 1; digit <= 9; ++digit)
                presses.push_back(static_cast<Qt::Key>(Qt::Key_0 + digit));
            continue;
        }
        alternative.replace(QStringLiteral("←"), QStringLiteral("Left"))
            .replace(QStringLiteral("→"), QStringLiteral("Right"))
            .replace(QStringLiteral("↑"), QStringLiteral("Up"))
            .replace(QStringLiteral("↓"), QStringLiteral("Down"));
        const QKeySequence sequence(alternative, QKeySequence::PortableText);
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
            ADD_FAILURE() << "not one key: " << alternative.toStdString() << " in " << keys.toStdString();
            continue;
        }
        presses.push_back(sequence[0]);
    }
    return presses;
}

// Every item of the menu bar's menus and their submenus.
std::vector<QAction*> menuItems(const QMenuBar& bar)
{
    std::vector<QAction*> items;
    std::vector<QMenu*> menus;
    for (QAction* title : bar.actions()) {
        if (title->menu())
            menus.push_back(title->menu());
    }
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* item : menu->actions()) {
            items.push_back(item);
            if (item->menu())
                menus.push_back(item->menu());
        }
    }
    return items;
}

std::string describe(const ShortcutList::Item& item, QKeyCombination press = {})
{
    std::string text = "\"" + item.keys.toStdString() + "\" (" + item.what.left(40).toStdString() + "…)";
    if (press.key() != Qt::Key(0))
        text += ", key " + QKeySequence(press).toString(QKeySequence::PortableText).toStdString();
    return text;
}

// The real main window, shown and active, with every Evolve and export item
// enabled and quiet, and the keyboard controller's commands replaced by ones
// that note the command they stand for: whatever a key reaches, a menu item
// or the controller, lands in `fired`.
class ShortcutKeysTest : public MainWindowFixture {
protected:
    std::vector<CommandID> fired;
    std::map<CommandID, QAction*> menuItemsByCommand;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

        for (CommandID id : { CommandID::evolveSource, CommandID::evolveCreature, CommandID::clearColumns,
                 CommandID::restoreStartingPoint, CommandID::evolvePreview, CommandID::evolvePreviewWithoutLoops,
                 CommandID::evolveCreaturePreview, CommandID::evolveCreaturePreviewWithoutLoops,
                 CommandID::exportSelected, CommandID::exportColumn, CommandID::exportAll, CommandID::importMIDI,
                 CommandID::exportMIDI, CommandID::exportPreset })
            commands.add(id, [] {}, [] { return true; });
        // As the Settings window does once it exists.
        window->menus().settingsAction()->setEnabled(true);

        for (QAction* item : menuItems(*window->menuBar())) {
            if (const std::optional<CommandID> command = CommandAction::commandOf(*item)) {
                menuItemsByCommand.emplace(*command, item);
                QObject::connect(item, &QAction::triggered, item, [this, id = *command] { fired.push_back(id); });
            }
        }
        registerRecordingKeys();
        KeyboardController::shared().install(keys, window.get());
    }

    // The keyboard controller's commands, each noting the command it stands for.
    void registerRecordingKeys()
    {
        for (const CommandEntry& entry : CommandTable::entries()) {
            for (const KeyBinding& binding : entry.keys) {
                keys.addKey(binding.command.action, [this, id = entry.id](const KeyboardCommand&) {
                    fired.push_back(id);
                    return true;
                });
            }
        }
    }

    CommandRegistry keys;
};

TEST_F(ShortcutKeysTest, EveryKeyALineNamesTriggersTheCommandItDescribes)
{
    // Ctrl+O asks for a project; the panel is answered as if cancelled.
    ScriptedFileDialogs dialogs;
    RecordingAlertPresenter alerts;
    int linesWithKeys = 0;
    for (const ShortcutList::Section& section : ShortcutList::sections()) {
        for (const ShortcutList::Item& item : section.items) {
            if (item.commands.empty())
                continue;
            ++linesWithKeys;
            const std::vector<QKeyCombination> presses = pressesOf(item.keys);
            ASSERT_FALSE(presses.empty()) << describe(item);
            std::vector<CommandID> firedByLine;
            for (QKeyCombination press : presses) {
                fired.clear();
                QTest::keyClick(window.get(), press.key(), press.keyboardModifiers());
                if (fired.size() != 1) {
                    ADD_FAILURE() << describe(item, press) << " triggered " << fired.size() << " commands, not one";
                    continue;
                }
                EXPECT_NE(std::find(item.commands.begin(), item.commands.end(), fired.front()), item.commands.end())
                    << describe(item, press) << " triggered command " << static_cast<int>(fired.front());
                firedByLine.push_back(fired.front());
            }
            // A menu item the line names shows one of the line's keys, even
            // where the controller takes that key first in the window.
            for (CommandID command : item.commands) {
                const auto menuItem = menuItemsByCommand.find(command);
                if (menuItem != menuItemsByCommand.end()) {
                    const QKeySequence shown = menuItem->second->shortcut();
                    EXPECT_TRUE(shown.count() == 1
                        && std::find(presses.begin(), presses.end(), shown[0]) != presses.end())
                        << describe(item) << " names menu item \"" << menuItem->second->text().toStdString()
                        << "\", shown with " << shown.toString(QKeySequence::PortableText).toStdString();
                } else {
                    EXPECT_NE(std::find(firedByLine.begin(), firedByLine.end(), command), firedByLine.end())
                        << describe(item) << ": no key of the line triggers command " << static_cast<int>(command);
                }
            }
        }
    }
    EXPECT_EQ(linesWithKeys, 40) << "the lines of the main window's own keys";
}

} // namespace
