/*
 * Checks how a folder path is cut down to a given width in a given font. leastReadable() yields
 * the fixed form that still names the last folder, and fit() picks the longest text that the width
 * allows, going below that form when it must. The expected widths are measured at run time with
 * the same metrics that fit() receives, so the cases do not depend on a font's exact figures.
 */
#include "app/layout/ShortenedPath.h"
#include "app/theme/ThemeFonts.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

namespace {

const QString sessionPath = QStringLiteral("/home/ada/Music/Sessions/generation 12");

TEST(ShortenedPath, TheLeastReadableFormNamesTheLastFolder)
{
    // A trailing slash is kept, and a path without folders before its last name, or the bare root,
    // comes back unchanged.
    const struct {
        QString path;
        QString form;
    } cases[] = {
        { sessionPath, QStringLiteral("/…/generation 12") },
        { QStringLiteral("/home/ada/Kick/"), QStringLiteral("/…/Kick/") },
        { QStringLiteral("/tmp/Kick"), QStringLiteral("/…/Kick") },
        { QStringLiteral("Desktop"), QStringLiteral("Desktop") },
        { QStringLiteral("/"), QStringLiteral("/") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenedPath::leastReadable(c.path), c.form) << c.path.toStdString();
}

// Narrowing, the path gives up its middle, then its beginning, the last
// folder's name last, and never shows nothing.
TEST(ShortenedPath, TheLastFolderIsTheLastToGo)
{
    // Comes before themeFont(), so that the metrics below are those of the registered font.
    registerThemeFonts();
    const QFontMetricsF metrics(themeFont(ThemeFontWeight::medium, 12));
    const auto width = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    const QString named = QStringLiteral("/…/generation 12");
    const QString nameOnly = QStringLiteral("…/generation 12");
    // The case half a point below the named form expects the form without its leading slash, which
    // makes sense only if that one is narrower.
    ASSERT_LT(width(nameOnly), width(named));
    const struct {
        double width;
        QString shown; // empty: only its shape is checked
    } cases[] = {
        { width(sessionPath) + 10, sessionPath },
        { width(sessionPath), sessionPath },
        { width(named), named },
        { width(named) - 0.5, nameOnly },
        { width(nameOnly), nameOnly },
        { width(nameOnly) - 0.5, {} },
        { 20, {} },
        { 0, QStringLiteral("…") },
    };
    // Between the whole path and the named form, the folders in between give way.
    const QString between = ShortenedPath::fit(sessionPath, metrics, (width(sessionPath) + width(named)) / 2);
    EXPECT_TRUE(between.startsWith(QStringLiteral("/home/"))) << between.toStdString();
    EXPECT_TRUE(between.endsWith(QStringLiteral("…/generation 12"))) << between.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const QString shown = ShortenedPath::fit(sessionPath, metrics, c.width);
        EXPECT_FALSE(shown.isEmpty());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, c.shown);
        } else {
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            // Below the width of a lone ellipsis the text may overflow, because the ellipsis is
            // the least that is shown.
            EXPECT_LE(width(shown), std::max(c.width, width(QStringLiteral("…"))));
        }
    }
}

} // namespace
