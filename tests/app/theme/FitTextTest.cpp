#include "app/theme/FitText.h"
#include "app/theme/ThemeFonts.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace {

QString cut(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(FitText, middleCutsKeepFewerCharactersEachTime)
{
    const struct {
        QString text;
        QStringList cuts;
    } cases[] = {
        { cut("abcd"), {} },
        { cut("abcde"), { cut("ab…e") } },
        { cut("abcdef"), { cut("ab…ef") } },
        { cut("abcdefg"), { cut("abc…fg"), cut("ab…g") } },
        { cut("abcdefghi"), { cut("abcd…ghi"), cut("abc…hi"), cut("ab…i") } },
        // Five letters of ten code units: an accent is never cut from its letter.
        { cut("e\u0301e\u0301e\u0301e\u0301e\u0301"), { cut("e\u0301e\u0301…e\u0301") } },
        // Four characters (a flag, a family, a thumb with its skin tone, a letter): no cut.
        { cut("\U0001F1E9\U0001F1EA\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F44D\U0001F3FDx"), {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(middleCuts(c.text), c.cuts) << c.text.toStdString();
}

TEST(FitText, formsFallBackFromTheTitleToItsLastCharacter)
{
    const struct {
        QString title;
        bool allowsEmpty;
        QStringList forms;
    } cases[] = {
        { cut("Chorus"), false, { cut("Chorus"), cut("Ch…us"), cut("s") } },
        { cut("Chorus"), true, { cut("Chorus"), cut("Ch…us"), cut("s"), QString() } },
        // The last word and the last character are one form.
        { cut("LFO 1"), false, { cut("LFO 1"), cut("LF…1"), cut("1") } },
        { cut("Amp"), false, { cut("Amp"), cut("p") } },
        { cut("Generation 12"), false,
            { cut("Generation 12"), cut("Genera…on 12"), cut("Gener…n 12"), cut("Gene… 12"), cut("Gen…12"),
                cut("Ge…2"), cut("12"), cut("2") } },
        { cut("Add Plugin"), true,
            { cut("Add Plugin"), cut("Add …ugin"), cut("Add…gin"), cut("Ad…in"), cut("Plugin"), cut("Pl…in"), cut("n"),
                QString() } },
        { QString(), false, { QString() } },
        { QString(), true, { QString() } },
        { cut("   "), false, { cut("   "), cut(" ") } },
        // Emoji stay whole: a thumb with its skin tone, a flag.
        { cut("Bass \U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA"), false,
            { cut("Bass \U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA"), cut("Bas…\U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA"),
                cut("Ba… \U0001F1E9\U0001F1EA"), cut("\U0001F1E9\U0001F1EA") } },
    };
    for (const auto& c : cases)
        EXPECT_EQ((FitText { c.title, c.allowsEmpty }.forms()), c.forms) << c.title.toStdString() << c.allowsEmpty;
}

// Word by word: a title of several words goes straight to its last word; one
// word keeps its cuts.
TEST(FitText, aTitleCanGiveWayToItsLastWordFirst)
{
    const struct {
        QString title;
        QStringList forms;
    } cases[] = {
        { cut("Output Folder"), { cut("Output Folder"), cut("Folder"), cut("Fo…er"), cut("r") } },
        { cut("Export All"), { cut("Export All"), cut("All"), cut("l") } },
        { cut("Settings"), { cut("Settings"), cut("Set…ngs"), cut("Se…gs"), cut("s") } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ((FitText { .title = c.title, .allowsEmpty = false, .lastWordFirst = true }.forms()), c.forms)
            << c.title.toStdString();
    }
}

// The choice measured in the theme's button font: a form fits when its natural
// width is at most the width offered; when none fits, the last is shown.
TEST(FitText, theChoiceIsTheFirstFormThatFits)
{
    registerThemeFonts();
    const QFontMetricsF metrics(themeFont(ThemeFontWeight::medium, 13));
    const auto width = [&metrics](const char* text) { return metrics.horizontalAdvance(cut(text)); };
    ASSERT_GT(width("Chorus"), width("Ch…us"));
    ASSERT_GT(width("Ch…us"), width("s"));
    const struct {
        bool allowsEmpty;
        double width;
        QString shown;
    } cases[] = {
        { false, 500, cut("Chorus") },
        { false, width("Chorus"), cut("Chorus") },
        { false, width("Chorus") - 0.5, cut("Ch…us") },
        { false, width("Ch…us"), cut("Ch…us") },
        { false, width("Ch…us") - 0.5, cut("s") },
        { false, width("s"), cut("s") },
        { false, 0, cut("s") },
        { true, width("s"), cut("s") },
        { true, width("s") - 0.5, QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ((FitText { cut("Chorus"), c.allowsEmpty }.choice(metrics, c.width)), c.shown) << c.width;
}

} // namespace
