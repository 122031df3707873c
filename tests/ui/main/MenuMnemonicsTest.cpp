// The menus reach the keyboard as on a Linux desktop: every menu of the bar
// and every item in the menus has an underlined letter of its own.

#include "MainWindowTestSupport.h"

#include "app/commands/CommandTable.h"
#include "ui/commands/CommandAction.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <set>

namespace {

using MenuMnemonicsTest = MainWindowFixture;

// The letter Alt takes with a menu text's mnemonic; none without one.
std::optional<int> mnemonicKey(const QString& text)
{
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    if (mnemonic.isEmpty())
        return std::nullopt;
    return mnemonic[0].key();
}

// Every letter that Alt takes as a shortcut in the command table (the menus'
// and the keyboard controller's keys), with or without Shift.
std::set<int> altShortcutLetters()
{
    std::set<int> letters;
    const auto note = [&letters](QKeyCombination key) {
        const Qt::KeyboardModifiers held = key.keyboardModifiers() & ~Qt::ShiftModifier;
        if (held == Qt::AltModifier && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
            letters.insert(key.key());
    };
    for (const CommandEntry& entry : CommandTable::entries()) {
        for (int index = 0; index < entry.shortcut.count(); ++index)
            note(entry.shortcut[index]);
        for (const KeyBinding& binding : entry.keys)
            note(binding.key);
    }
    return letters;
}

// The bar's menus keep their titles; each has a letter of its own that no
// Alt shortcut has (Alt+E and Alt+Shift+E are the Creature Previews). In
// every menu, submenus included, each item has a letter no other item of
// that menu has, and shows the title it had.
TEST_F(MenuMnemonicsTest, EveryMenuAndItemHasALetterOfItsOwn)
{
    const std::set<int> taken = altShortcutLetters();
    ASSERT_TRUE(taken.contains(Qt::Key_E));

    QStringList titles;
    std::map<int, QString> menuLetters;
    std::vector<QMenu*> menus;
    for (QAction* title : window->menuBar()->actions()) {
        titles.append(CommandAction::shownText(title->text()));
        const std::optional<int> letter = mnemonicKey(title->text());
        if (!letter) {
            ADD_FAILURE() << "menu " << title->text().toStdString() << " has no mnemonic";
            continue;
        }
        EXPECT_FALSE(taken.contains(*letter)) << title->text().toStdString() << " takes an Alt shortcut";
        const auto [other, isNew] = menuLetters.emplace(*letter, title->text());
        EXPECT_TRUE(isNew) << title->text().toStdString() << " shares its letter with " << other->second.toStdString();
        menus.push_back(title->menu());
    }
    EXPECT_EQ(titles, (QStringList { "File", "Evolve", "View", "Help" }));

    int items = 0;
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        std::map<int, QString> letters;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            ++items;
            if (item->menu())
                menus.push_back(item->menu());
            if (const std::optional<CommandID> command = CommandAction::commandOf(*item)) {
                EXPECT_EQ(CommandAction::shownText(item->text()), CommandTable::entry(*command).title);
            }
            const std::optional<int> letter = mnemonicKey(item->text());
            if (!letter) {
                ADD_FAILURE() << item->text().toStdString() << " in " << menu->title().toStdString() << " has no mnemonic";
                continue;
            }
            const auto [other, isNew] = letters.emplace(*letter, item->text());
            EXPECT_TRUE(isNew) << item->text().toStdString() << " shares its letter with " << other->second.toStdString()
                               << " in " << menu->title().toStdString();
        }
    }
    EXPECT_GE(items, 37) << "every item of the four menus and of Open Recent";
}

// A title's marker goes before the word that starts with its letter, else
// before the letter's first place; a literal ampersand stays one.
TEST(MenuText, MarksTheLetterAndKeepsAnAmpersand)
{
    const struct {
        QString title;
        QChar mnemonic;
        QString text;
    } rows[] = {
        { "Evolve Creature Preview - no iterations/loops", u'i', "Evolve Creature Preview - no &iterations/loops" },
        { "Clear Columns", u'l', "C&lear Columns" },
        { "Export All", u'A', "Export &All" },
        { "Drums & Bass.evosys", QChar(), "Drums && Bass.evosys" },
        { "Help", u'x', "Help" },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CommandAction::menuText(row.title, row.mnemonic), row.text) << row.title.toStdString();
        EXPECT_EQ(CommandAction::shownText(row.text), row.title) << row.title.toStdString();
    }
}

} // namespace
