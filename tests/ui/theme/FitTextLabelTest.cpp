/*
 * Resizes a FitTextLabel and checks which shortened form of its title it shows, with the widths
 * measured in the label's own font rather than written as fixed pixel counts.
 */
#include "app/theme/ThemeFonts.h"
#include "ui/theme/FitTextLabel.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The label shortens its text, never its font, and measures again when the
// font changes.
TEST(FitTextLabel, showsTheFormThatFitsItsWidth)
{
    registerThemeFonts();
    const QFont font = themeFont(ThemeFontWeight::medium, 13);
    FitTextLabel label(text("Generation 12"));
    label.setFont(font);
    const QFontMetricsF metrics(font);
    // Rounded up because widget widths are whole pixels; rounding down could leave a form slightly
    // too wide for its own case.
    const auto width = [&metrics](const char* form) { return qCeil(metrics.horizontalAdvance(text(form))); };
    EXPECT_EQ(label.sizeHint().width(), width("Generation 12"));
    EXPECT_EQ(label.minimumSizeHint().width(), width("2"));
    const struct {
        int width;
        const char* shown;
    } cases[] = {
        { width("Generation 12") + 40, "Generation 12" },
        { width("Generation 12"), "Generation 12" },
        { width("Gener…n 12"), "Gener…n 12" },
        { width("Gen…12"), "Gen…12" },
        { width("12"), "12" },
        { 1, "2" },
    };
    for (const auto& c : cases) {
        label.resize(c.width, label.sizeHint().height());
        EXPECT_EQ(label.shownText(), text(c.shown)) << c.width;
        EXPECT_EQ(label.font(), font);
    }

    label.resize(width("Generation 12"), label.sizeHint().height());
    // The width still suits size 13, so at 26 the full title cannot fit; no resize prompts the
    // change.
    label.setFont(themeFont(ThemeFontWeight::medium, 26));
    EXPECT_NE(label.shownText(), text("Generation 12"));
    label.setFont(font);
    label.setTitle(text("Amp"));
    EXPECT_EQ(label.shownText(), text("Amp"));
    // One pixel fits no character, yet the last one stays until setAllowsEmpty(true) permits an
    // empty text.
    label.resize(1, label.height());
    EXPECT_EQ(label.shownText(), text("p"));
    label.setAllowsEmpty(true);
    EXPECT_EQ(label.shownText(), QString());
}

} // namespace
