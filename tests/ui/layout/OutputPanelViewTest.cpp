/*
 * Checks the bar that pairs an output folder's path with the two export buttons, the folder button
 * and the settings button. Each test sets the bar's state through a BarFixture, whose callbacks
 * write their names to a list, then reads back enabled flags, geometry, titles and the path as
 * shown. Much of the checking is about width: what shortens first as the bar narrows, and what
 * must stay readable. The last test follows the folder menu to the request it makes of the file
 * manager.
 */
#include "support/RecordingRevealService.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/theme/ThemeButton.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The two literals join inside one folder name, "Tidewhelk - Kick Drum Deep". The tests look for
// the last folder, "generation 12", at the end of the shortened text.
const QString longPath = QStringLiteral(
    "/home/ada/Music/Sound Design/Libraries/Tidewhelk Sessions/2024 Autumn/Granular Experiments/Tidewhelk - Kick "
    "Drum Deep/generation 12");

// The callbacks hold `this`, so a fixture must stay where it was built. `called` is declared
// before `bar` and so outlives it.
struct BarFixture {
    QStringList called;
    OutputPanelView bar { {
        [this] { called.push_back(QStringLiteral("exportSelected")); },
        [this] { called.push_back(QStringLiteral("exportAll")); },
        [this] { called.push_back(QStringLiteral("chooseFolder")); },
        [this] { called.push_back(QStringLiteral("openSettings")); },
    } };

    // A visible widget gets its resize event at once, so tests can resize the bar and read the
    // result on the next line.
    BarFixture() { bar.show(); }

    // The order matters: EnablingAndActions pairs the buttons by index with its flags and names,
    // and LongPathsAndNarrowBars expects them from left to right.
    std::vector<ThemeButton*> buttons() const
    {
        return { bar.exportSelectedButton(), bar.exportAllButton(), bar.outputFolderButton(), bar.settingsButton() };
    }
};

TEST(OutputPanelView, EnablingAndActions)
{
    // Export Selected needs a selection and no running export, Export All only the latter. The
    // folder and settings buttons stay enabled throughout.
    const struct {
        bool canExportSelected;
        bool isExporting;
        std::array<bool, 4> enabled;
    } cases[] = {
        { false, false, { false, true, true, true } },
        { true, false, { true, true, true, true } },
        { true, true, { false, false, true, true } },
        { false, true, { false, false, true, true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.canExportSelected << ", exporting " << c.isExporting);
        // A new fixture for each case starts with an empty call list, so clicks from one case
        // can't count in the next.
        BarFixture fixture;
        fixture.bar.setCanExportSelected(c.canExportSelected);
        fixture.bar.setExporting(c.isExporting);
        fixture.bar.resize(1280, fixture.bar.sizeHint().height());
        QStringList expected;
        const QStringList names { "exportSelected", "exportAll", "chooseFolder", "openSettings" };
        for (std::size_t i = 0; i < 4; ++i) {
            ThemeButton* button = fixture.buttons()[i];
            EXPECT_EQ(button->isEnabled(), c.enabled[i]) << button->text().toStdString();
            // Disabled buttons are clicked too: a callback that ran anyway would show up as an
            // extra name in `called`.
            QTest::mouseClick(button, Qt::LeftButton);
            if (c.enabled[i])
                expected.push_back(names[static_cast<qsizetype>(i)]);
        }
        // Comparing whole lists also catches a button wired to the wrong callback or calling
        // twice. The first case expects exportAll, chooseFolder, openSettings.
        EXPECT_EQ(fixture.called, expected);
    }
}

TEST(OutputPanelView, TitlesAndLooks)
{
    BarFixture fixture;
    QStringList titles;
    for (const ThemeButton* button : fixture.buttons()) {
        titles.push_back(button->text());
        EXPECT_EQ(button->buttonStyle().kind, ThemeButtonStyle::Kind::normal);
    }
    EXPECT_EQ(titles, (QStringList { "Export Selected", "Export All", "Output Folder", "Settings" }));
    fixture.bar.setOutputFolder(QStringLiteral("/home/ada/Desktop"));
    // The size hint is read after the folder is set, and at that width the path is expected whole.
    fixture.bar.resize(fixture.bar.sizeHint());
    // Padded 10 above and below the buttons, which stand at the trailing edge,
    // 12 points apart and 12 from the edge.
    const QRect settings = fixture.bar.settingsButton()->geometry();
    EXPECT_EQ(fixture.bar.height(), settings.height() + 20);
    // QRect::right() is the last pixel inside, so a gap of 12 reads as 13: in a bar 500 wide the
    // button ends at pixel 487, leaving 488 to 499 free.
    EXPECT_EQ(settings.right(), fixture.bar.width() - 13);
    EXPECT_EQ(fixture.bar.outputFolderButton()->geometry().right() + 13, settings.left());
    EXPECT_EQ(fixture.bar.shownPath(), QStringLiteral("/home/ada/Desktop"));
    // Pixel (2, 2) lies in the padding, clear of the buttons, so it shows the bar's own
    // background.
    const QImage image = fixture.bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), ThemePalette::control);
}

// A long path shortened in the middle keeps its beginning and its end; in a
// narrow bar the titles shorten, never to nothing, and everything stays inside.
TEST(OutputPanelView, LongPathsAndNarrowBars)
{
    for (const int width : { 1280, 760, 503, 300 }) {
        SCOPED_TRACE(width);
        BarFixture fixture;
        fixture.bar.setOutputFolder(longPath);
        fixture.bar.resize(width, fixture.bar.sizeHint().height());
        const QString shown = fixture.bar.shownPath();
        // Whole at 1280 in some fonts, shortened in others; never at 760.
        if (width < 1280) {
            EXPECT_NE(shown, longPath);
        }
        if (width >= 760 && shown != longPath) {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/ada/"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("generation 12"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026)));
        }
        // Carries the previous button's right edge along, so an overlap or a swapped order fails.
        // After the loop it is the last button's edge.
        int right = 0;
        for (const ThemeButton* button : fixture.buttons()) {
            EXPECT_FALSE(button->shownTitle().isEmpty());
            if (width >= 760) {
                EXPECT_EQ(button->shownTitle(), button->text());
            }
            EXPECT_GE(button->x(), right);
            right = button->geometry().right();
        }
        EXPECT_LE(right, width - 12);
        if (width == 300) {
            EXPECT_NE(fixture.bar.exportSelectedButton()->shownTitle(), QStringLiteral("Export Selected"));
        }
    }
}

// As the bar narrows, the path gives way first but keeps its last folder's
// name; then titles read as their last word, as few as must; then the path
// gives up its beginning, the folder's name last; only in a very narrow bar do
// the titles go further, and nothing ever goes to nothing.
TEST(OutputPanelView, ThePathKeepsItsLastFolderWhileTheTitlesRead)
{
    BarFixture fixture;
    fixture.bar.setOutputFolder(longPath);
    // Both limits depend on the font, so they are asked of the bar instead of written as numbers.
    const int wholeWidth = fixture.bar.wholeTitlesWidth();
    const int readableWidth = fixture.bar.readableWidth();
    // The cases below need readable < whole < hint. With limits of 400 and 600, say, the middle
    // case would be 500, strictly between them.
    ASSERT_LT(wholeWidth, fixture.bar.sizeHint().width());
    ASSERT_LT(readableWidth, wholeWidth);
    // `someWhole` lets each title be whole or cut to its last word; `lastWords` demands the cut
    // for all of them.
    enum class Titles { whole, someWhole, lastWords, any };
    enum class Path { namedWithItsBeginning, named, any };
    const struct {
        int width;
        Titles titles;
        Path path;
    } cases[] = {
        { wholeWidth + 200, Titles::whole, Path::namedWithItsBeginning },
        { wholeWidth, Titles::whole, Path::namedWithItsBeginning },
        { wholeWidth - 1, Titles::someWhole, Path::namedWithItsBeginning },
        { (wholeWidth + readableWidth) / 2, Titles::someWhole, Path::namedWithItsBeginning },
        { readableWidth, Titles::lastWords, Path::namedWithItsBeginning },
        { readableWidth - 2, Titles::lastWords, Path::named },
        { 300, Titles::any, Path::any },
        { 200, Titles::any, Path::any },
    };
    // One bar passes through all the widths, from wide to narrow, keeping the same folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        fixture.bar.resize(c.width, fixture.bar.sizeHint().height());
        const QString shown = fixture.bar.shownPath();
        EXPECT_FALSE(shown.isEmpty());
        if (c.path != Path::any) {
            EXPECT_TRUE(shown.endsWith(QStringLiteral("/generation 12"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        }
        if (c.path == Path::namedWithItsBeginning) {
            EXPECT_TRUE(shown.startsWith(QLatin1Char('/'))) << shown.toStdString();
        }
        int wholeTitles = 0;
        for (const ThemeButton* button : fixture.buttons()) {
            const QString title = button->shownTitle();
            // "Export Selected" gives "Selected", but "Settings" is its own last word and so
            // counts as whole even when the others are cut.
            const QString lastWord = button->text().split(QLatin1Char(' ')).back();
            EXPECT_FALSE(title.isEmpty());
            wholeTitles += title == button->text();
            switch (c.titles) {
            case Titles::whole: EXPECT_EQ(title, button->text()); break;
            case Titles::someWhole:
                EXPECT_TRUE(title == button->text() || title == lastWord) << title.toStdString();
                break;
            case Titles::lastWords: EXPECT_EQ(title, lastWord); break;
            case Titles::any: break;
            }
        }
        if (c.titles == Titles::someWhole) {
            // Since "Settings" always counts here, more than one means that at least one two-word
            // title is still whole; fewer than four means that at least one was cut.
            EXPECT_GT(wholeTitles, 1) << "as many titles whole as fit";
            EXPECT_LT(wholeTitles, 4);
        }
        EXPECT_LE(fixture.bar.settingsButton()->geometry().right(), c.width - 13);
        EXPECT_LE(fixture.bar.shownPath().size(), longPath.size());
    }
}

TEST(OutputPanelView, ShowInFileManagerOpensTheNearestExistingFolder)
{
    QTemporaryDir desktop;
    RecordingRevealService fileManager;
    BarFixture fixture;
    // Neither folder of this path is created, so the nearest one that exists is the temporary
    // directory itself.
    fixture.bar.setOutputFolder(desktop.filePath(QStringLiteral("Tidewhelk - Kick/generation 2")));
    QMenu menu;
    fixture.bar.fillFolderMenu(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().front()->text(), QStringLiteral("Show in File Manager"));
    menu.actions().front()->trigger();
    ASSERT_EQ(fileManager.requests.size(), 1u);
    EXPECT_EQ(fileManager.requests.front().kind, RecordingRevealService::Request::Kind::openFolder);
    // cleanPath puts the expected path in normal form, as the comparison is of text.
    EXPECT_EQ(fileManager.requests.front().path, QDir::cleanPath(desktop.path()));
}

} // namespace
