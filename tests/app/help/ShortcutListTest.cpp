/*
 * Checks that shortcut texts written with modifier symbols come out with spelled-out key names,
 * and that the finished list uses those names throughout. The first test drives keyNames() alone
 * with single strings. The second walks the table from sections(), whose titles, order and item
 * counts are pinned, so adding or moving a shortcut means changing the expectations here too.
 */
#include "app/help/ShortcutList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(ShortcutList, NamesTheModifierSymbolsInTheMenusOrderAndKeepsTheRest)
{
    // Modifiers come out in the order Ctrl, Alt, Shift, whatever their order among the symbols:
    // "⌥⇧⌘E" becomes "Ctrl+Alt+Shift+E". A single space between a modifier and its key gives way
    // to the plus sign, while the double spaces that separate alternatives stay, as in "Tab  ⇧
    // Tab".
    const std::vector<std::pair<QString, QString>> cases {
        { "⇧⌘R", "Ctrl+Shift+R" },
        { "⌥⌘R", "Ctrl+Alt+R" },
        { "⌥⇧⌘E", "Ctrl+Alt+Shift+E" },
        { "⌥⇧E", "Alt+Shift+E" },
        { "⌥ Space", "Alt+Space" },
        { "⇧ Space", "Shift+Space" },
        { "Tab  ⇧ Tab", "Tab  Shift+Tab" },
        { "⌘←  ⌘→", "Ctrl+←  Ctrl+→" },
        { "⇧⌘←  ⇧⌘→", "Ctrl+Shift+←  Ctrl+Shift+→" },
        { "Return  or  ⌘↓", "Return  or  Ctrl+↓" },
        { "⌘ Scroll  or  pinch", "Ctrl+Scroll  or  pinch" },
        { "⌘,", "Ctrl+," },
        { "⌘Z  ⇧⌘Z", "Ctrl+Z  Ctrl+Shift+Z" },
        { "↑  ↓", "↑  ↓" },
        { "1 … 9  0", "1 … 9  0" },
        { "Right-click instrument or effect", "Right-click instrument or effect" },
        { "", "" },
    };
    for (const auto& [symbols, named] : cases)
        EXPECT_EQ(ShortcutList::keyNames(symbols), named) << symbols.toStdString();
}

TEST(ShortcutList, HoldsElevenSectionsOfSeventyTwoLinesInThisDesktopsKeyNames)
{
    const std::vector<ShortcutList::Section>& sections = ShortcutList::sections();
    const std::vector<std::pair<QString, size_t>> expected { { "Source panel", 6 }, { "Renders", 9 },
        { "Effect chain", 7 }, { "File browser (Source panel)", 4 }, { "Choose a plugin window", 4 },
        { "Evolve menu", 9 }, { "Evolve button", 4 }, { "Playing", 2 }, { "MIDI editor", 17 },
        { "Export and files", 8 }, { "Menus", 2 } };
    // Stops here when the counts differ, since the loop indexes both vectors with the same number.
    ASSERT_EQ(sections.size(), expected.size());
    for (size_t index = 0; index < sections.size(); ++index) {
        EXPECT_EQ(sections[index].title, expected[index].first);
        EXPECT_EQ(sections[index].items.size(), expected[index].second) << sections[index].title.toStdString();
        for (const ShortcutList::Item& item : sections[index].items) {
            for (const QString& text : { item.keys, item.what }) {
                EXPECT_FALSE(text.contains(QChar(u'⌘')) || text.contains(QChar(u'⌥')) || text.contains(QChar(u'⇧'))
                    || text.contains(QChar(u'⌃')))
                    << text.toStdString();
            }
            EXPECT_FALSE(item.keys.isEmpty() || item.what.isEmpty());
        }
    }
    EXPECT_EQ(sections[5].items[4].keys, "Ctrl+Alt+E");
    EXPECT_EQ(sections[6].items[3].keys, "Ctrl+Shift+Click");
    EXPECT_EQ(sections[7].items[1].keys, "Shift+Space");
    EXPECT_EQ(sections[10].items[1].keys, "Alt+underlined letter");
    // Equal addresses mean that both calls return the same object.
    EXPECT_EQ(&ShortcutList::sections(), &sections) << "made once";
}

} // namespace
