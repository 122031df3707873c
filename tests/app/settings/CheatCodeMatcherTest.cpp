/*
 * Feeds key presses with explicit times to a CheatCodeMatcher and checks at which presses it
 * reports the code. Key lists come from typed and joined, so no case depends on a real clock. The
 * table test builds one matcher for each case and compares the indexes of the matching presses;
 * the second test changes the code of a matcher that already holds an entry.
 */
#include "app/settings/CheatCodeMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Key {
    QString text;
    double time;
};

struct TypingCase {
    const char* name;
    QString code;
    std::vector<Key> keys;
    // The keys (by index) at which feed answers true.
    std::vector<size_t> matches;
};

// Keys one second apart from `start`.
std::vector<Key> typed(const QString& text, double start = 0)
{
    std::vector<Key> keys;
    // Each key is one UTF-16 code unit, so a letter made of several units can't come from here;
    // the table's last case spells its keys out instead.
    for (qsizetype index = 0; index < text.size(); ++index)
        keys.push_back({ text.mid(index, 1), start + static_cast<double>(index) });
    return keys;
}

// Takes first by value and extends that copy. Times are kept as they are, so the second part needs
// its own start time.
std::vector<Key> joined(std::vector<Key> first, const std::vector<Key>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

TEST(CheatCodeMatcher, findsTheCodeAtTheEndOfWhatWasTyped)
{
    const QString code = QStringLiteral("vextrum");
    // The timeout is 3 seconds: "vex" ends at 2, so a key at 5.0 is exactly 3 later and continues
    // the entry, while 5.001 starts a new one.
    const std::vector<TypingCase> cases {
        { "the code alone", code, typed(code), { 6 } },
        { "junk then the code", code, typed(QStringLiteral("qzxvextrum")), { 9 } },
        { "upper case counts as lower case", code, typed(QStringLiteral("VexTRUM")), { 6 } },
        { "a code given in upper case", QStringLiteral("VEXTRUM"), typed(code), { 6 } },
        { "a pause of exactly the timeout keeps the entry", code,
            joined(typed(QStringLiteral("vex")), typed(QStringLiteral("trum"), 5.0)), { 6 } },
        { "a longer pause starts a fresh entry", code,
            joined(typed(QStringLiteral("vex")), typed(QStringLiteral("trum"), 5.001)), {} },
        { "after a pause, the whole code again", code,
            joined(typed(QStringLiteral("vex")), typed(QStringLiteral("vextrum"), 5.001)), { 9 } },
        { "a non-letter breaks the entry", code,
            joined(typed(QStringLiteral("vex")), joined({ { QString(QChar::ReplacementCharacter), 3 } },
                typed(QStringLiteral("trum"), 4))), {} },
        { "each match needs a complete new entry", code, typed(QStringLiteral("vextrumvextrumtrum")), { 6, 13 } },
        { "overlapping start", QStringLiteral("aab"), typed(QStringLiteral("aaab")), { 3 } },
        { "an empty code never matches", QString(), typed(QStringLiteral("abc")), {} },
        { "a letter of several code units counts as one", QStringLiteral("e\u0301x"),
            { { QStringLiteral("q"), 0 }, { QStringLiteral("e\u0301"), 1 }, { QStringLiteral("x"), 2 } }, { 2 } },
    };
    for (const TypingCase& test : cases) {
        CheatCodeMatcher matcher(test.code, 3.0);
        std::vector<size_t> matches;
        for (size_t index = 0; index < test.keys.size(); ++index) {
            if (matcher.feed(test.keys[index].text, test.keys[index].time))
                matches.push_back(index);
            EXPECT_LE(matcher.typed().size(), matcher.code().size()) << test.name;
        }
        EXPECT_EQ(matches, test.matches) << test.name;
    }
}

TEST(CheatCodeMatcher, aNewCodeStartsAFreshEntry)
{
    CheatCodeMatcher matcher(QStringLiteral("vextrum"), 3.0);
    for (const Key& key : typed(QStringLiteral("abc")))
        EXPECT_FALSE(matcher.feed(key.text, key.time));
    matcher.setCode(QStringLiteral("ABCD"));
    EXPECT_EQ(matcher.code(), QStringLiteral("abcd"));
    EXPECT_TRUE(matcher.typed().isEmpty());
    // Only one second after the "c", so this "d" would complete "abcd" if setCode had kept the old
    // entry.
    EXPECT_FALSE(matcher.feed(QStringLiteral("d"), 3));
    for (const Key& key : typed(QStringLiteral("abc"), 4))
        EXPECT_FALSE(matcher.feed(key.text, key.time));
    EXPECT_TRUE(matcher.feed(QStringLiteral("d"), 7));
}
