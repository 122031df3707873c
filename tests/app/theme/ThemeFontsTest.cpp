/*
 * Checks which font files are registered, which family wins, how sizes are cached and how fonts
 * reach the widgets of a window. The resource-folder tests lay out a temporary folder, write the
 * developer preferences, and only then build a ThemeFonts and register, so that the choice is made
 * with both in place. What was drawn is judged through QFontInfo, which reports the font Qt
 * matched, while a QFont holds only what was asked for. Other tests go through the free functions,
 * which take no ThemeFonts, and register first.
 */
#include "app/theme/ThemeFonts.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <optional>

namespace {

// Absolute paths: the tests that use these two files need the DejaVu fonts installed at exactly
// this place.
const QString dejaVuSans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString dejaVuSerif = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");

// Takes the name without its suffix, the form in which defaultThemeFontFiles() lists the cuts.
QString resourceFont(const QString& baseName)
{
    return ThemeFonts::defaultResourceFolder() + QLatin1Char('/') + baseName + QStringLiteral(".ttf");
}

// A resource folder as the application might ship one: the three default cuts,
// a DejaVu font, a Figtree cut under another name, a file that is no font, and
// a font one level down (not at the top level, so never looked at).
struct FontFolder {
    // Deletes the directory when destroyed, so a FontFolder has to outlive every ThemeFonts
    // reading from it.
    QTemporaryDir folder;

    FontFolder()
    {
        for (const QString& name : ThemeFonts::defaultThemeFontFiles())
            copy(resourceFont(name), name + QStringLiteral(".ttf"));
        copy(dejaVuSans, QStringLiteral("DejaVuSans.ttf"));
        // The same bytes under an unrelated name: a family can be recognised as a duplicate only
        // from the file's contents.
        copy(resourceFont(QStringLiteral("Figtree_500Medium")), QStringLiteral("Renamed.ttf"));
        // Closed, and so flushed to disk, when the constructor ends, before a test reads the
        // folder.
        QFile broken(path(QStringLiteral("broken.ttf")));
        EXPECT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a font");
        // Has to come before the copy into it, since QFile::copy creates no directories.
        EXPECT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("more")));
        copy(dejaVuSerif, QStringLiteral("more/DejaVuSerif.ttf"));
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    // QFile::copy refuses to overwrite, so a name used twice fails here as a missing source does.
    // The failure is recorded and the test goes on.
    void copy(const QString& from, const QString& name) const { EXPECT_TRUE(QFile::copy(from, path(name))) << from.toStdString(); }

    // Keeps the order of defaultThemeFontFiles(), because the lists are compared element by
    // element.
    QStringList defaultPaths() const
    {
        QStringList paths;
        for (const QString& name : ThemeFonts::defaultThemeFontFiles())
            paths.push_back(path(name + QStringLiteral(".ttf")));
        return paths;
    }
};

// With no family the key is not written at all, which is a different state from an empty string.
void setDeveloperPreferences(PreferenceStore& store, bool devTabVisible, std::optional<QString> devFontFamily)
{
    store.setValue("devTabVisible", devTabVisible);
    if (devFontFamily)
        store.setValue("devFontFamily", devFontFamily->toStdString());
}

TEST(ThemeFonts, keysWriteTheSizeInItsShortestFormWithAFraction)
{
    // A whole size gets ".0", so 12 gives "everyday-12.0". Other sizes use the fewest digits that
    // read back as the same double: a third needs sixteen 3s.
    const struct {
        ThemeFontWeight weight;
        double size;
        const char* key;
    } cases[] = {
        { ThemeFontWeight::everyday, 12, "everyday-12.0" },
        { ThemeFontWeight::everyday, 12.0, "everyday-12.0" },
        { ThemeFontWeight::everyday, 12.5, "everyday-12.5" },
        { ThemeFontWeight::medium, 13, "medium-13.0" },
        { ThemeFontWeight::emphasis, 22, "emphasis-22.0" },
        { ThemeFontWeight::everyday, 0.1, "everyday-0.1" },
        { ThemeFontWeight::everyday, 1.0 / 3.0, "everyday-0.3333333333333333" },
        { ThemeFontWeight::medium, 100, "medium-100.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThemeFonts::fontKey(c.weight, c.size), QLatin1String(c.key)) << c.size;
}

// The count follows the distinct keys: everyday 12 and 12.0 share one, everyday 12.5 adds a second
// and medium 12 a third.
TEST(ThemeFonts, aSizeIsCachedOnceUnderItsKey)
{
    ThemeFonts fonts;
    const QFont first = fonts.font(ThemeFontWeight::everyday, 12);
    EXPECT_EQ(fonts.font(ThemeFontWeight::everyday, 12.0), first);
    EXPECT_EQ(fonts.cachedFontCount(), 1);
    EXPECT_NE(fonts.font(ThemeFontWeight::everyday, 12.5), first);
    fonts.font(ThemeFontWeight::medium, 12);
    EXPECT_EQ(fonts.cachedFontCount(), 3);
}

// The interface's point is a logical pixel: 13 draws 13 px high, in the cut of
// each weight.
TEST(ThemeFonts, themeFontIsTheDefaultCutAtTheSizeInPixels)
{
    registerThemeFonts();
    const struct {
        ThemeFontWeight weight;
        const char* style;
    } cuts[] = {
        { ThemeFontWeight::everyday, "Light" },
        { ThemeFontWeight::medium, "Medium" },
        { ThemeFontWeight::emphasis, "Regular" },
    };
    for (const auto& cut : cuts) {
        for (const double size : { 12.0, 13.0, 22.0 }) {
            const QFontInfo info(themeFont(cut.weight, size));
            EXPECT_EQ(info.family(), QStringLiteral("Figtree"));
            EXPECT_EQ(info.styleName(), QLatin1String(cut.style));
            EXPECT_EQ(info.pixelSize(), qRound(size)) << cut.style << size;
        }
    }
    EXPECT_EQ(themeFontFamily(), QStringLiteral("Figtree"));
}

// The order of the names counts: the shared family comes first, then the cut's own name where it
// has one. A missing file and a file that is no font both give an empty list.
TEST(ThemeFonts, fileFamiliesAreReadFromTheFile)
{
    const struct {
        QString path;
        QStringList families;
    } cases[] = {
        { resourceFont(QStringLiteral("Figtree_300Light")), { QStringLiteral("Figtree"), QStringLiteral("Figtree Light") } },
        { resourceFont(QStringLiteral("Figtree_400Regular")), { QStringLiteral("Figtree") } },
        { resourceFont(QStringLiteral("Figtree_500Medium")), { QStringLiteral("Figtree"), QStringLiteral("Figtree Medium") } },
        { dejaVuSans, { QStringLiteral("DejaVu Sans") } },
        { QStringLiteral("/nonexistent/font.ttf"), {} },
        { QStringLiteral(TIDEWHELK_SOURCE_DIR "/resources/fonts/README.md"), {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fontFileFamilies(c.path), c.families) << c.path.toStdString();
}

// In the first row families() still offers DejaVu Sans although its file is not registered, so the
// list does not depend on what was registered. With the tab on, the files registered are the same
// whichever family is chosen, even one that is not found.
TEST(ThemeFonts, familyRulesOnAResourceFolder)
{
    const FontFolder folder;
    // Renamed.ttf is left out although it lies at the top level: it brings no family that the
    // default cuts lack.
    const QStringList withDejaVu = folder.defaultPaths() + QStringList { folder.path(QStringLiteral("DejaVuSans.ttf")) };
    const struct {
        bool devTabVisible;
        std::optional<QString> devFontFamily;
        QString family;
        QStringList registered;
    } cases[] = {
        // The developer tab off ignores the chosen family and registers the default cuts only.
        { false, QStringLiteral("DejaVu Sans"), QStringLiteral("Figtree"), folder.defaultPaths() },
        { true, QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans"), withDejaVu },
        // Letter case counts; a Figtree cut's other name is not a family of its own.
        { true, QStringLiteral("dejavu sans"), QStringLiteral("Figtree"), withDejaVu },
        { true, QStringLiteral("Figtree Medium"), QStringLiteral("Figtree"), withDejaVu },
        // A font below the top level does not ship.
        { true, QStringLiteral("DejaVu Serif"), QStringLiteral("Figtree"), withDejaVu },
        { true, std::nullopt, QStringLiteral("Figtree"), withDejaVu },
    };
    for (const auto& c : cases) {
        // Set up anew for each row, as the last row writes no family and must not meet the one
        // before it. Declared ahead of the ThemeFonts, it is also destroyed after it.
        ScopedPreferenceStore preferences;
        setDeveloperPreferences(preferences.store(), c.devTabVisible, c.devFontFamily);
        ThemeFonts fonts(folder.folder.path());
        fonts.registerFonts();
        SCOPED_TRACE(c.devFontFamily.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(fonts.registeredFiles(), c.registered);
        EXPECT_EQ(fonts.family(), c.family);
        // "Figtree" once and first; the renamed cut, the broken file and the
        // font one level down add nothing.
        EXPECT_EQ(fonts.families(), (QStringList { QStringLiteral("Figtree"), QStringLiteral("DejaVu Sans") }));
        // Reading the files' families leaves the registered cuts in place.
        const QFontInfo everyday(fonts.font(ThemeFontWeight::everyday, 13));
        EXPECT_EQ(everyday.family(), c.family);
    }
}

TEST(ThemeFonts, withoutFontFilesNothingIsRegisteredAndTheFamilyStaysFigtree)
{
    ScopedPreferenceStore preferences;
    // Asks for a family that the empty folder cannot supply. A copy among the system's fonts does
    // not count, so the family falls back to Figtree.
    setDeveloperPreferences(preferences.store(), true, QStringLiteral("DejaVu Sans"));
    const QTemporaryDir empty;
    ThemeFonts fonts(empty.path());
    fonts.registerFonts();
    EXPECT_TRUE(fonts.registeredFiles().isEmpty());
    EXPECT_EQ(fonts.families(), QStringList { QStringLiteral("Figtree") });
    EXPECT_EQ(fonts.family(), QStringLiteral("Figtree"));
}

TEST(ThemeFonts, aFamilyWithNoFontGivesTheSystemFontAtTheWeightAndSize)
{
    // The result names the system family itself, not the missing one, while weight and size are
    // kept as asked.
    const QFont font = ThemeFonts::makeFont(QStringLiteral("No Such Family Anywhere"), ThemeFontWeight::medium, 13);
    EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(font.weight(), QFont::Medium);
    EXPECT_EQ(QFontInfo(font).pixelSize(), 13);
}

// Buttons take medium 13, read-only labels emphasis (13 when bold), and combo
// boxes, editable fields, containers and separate windows keep their fonts.
TEST(ThemeFonts, applyThemeFontWalksAWidgetTree)
{
    registerThemeFonts();
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* button = new QPushButton(QStringLiteral("Remove"));
    auto* checkBox = new QCheckBox(QStringLiteral("Don't show this message again"));
    auto* label = new QLabel(QStringLiteral("Informative"));
    auto* boldLabel = new QLabel(QStringLiteral("Title"));
    // Starts from the label's own font and changes only the bold flag, which is what sets this
    // label apart from the plain one.
    QFont bold = boldLabel->font();
    bold.setBold(true);
    boldLabel->setFont(bold);
    auto* comboBox = new QComboBox;
    auto* field = new QLineEdit;
    auto* container = new QWidget;
    // Reachable only through the container, so it shows that the walk goes on below a widget whose
    // own font it leaves alone.
    auto* nestedButton = new QPushButton(QStringLiteral("Nested"), container);
    // The casts give the list a single element type. Adding to the layout makes root the parent,
    // which then deletes these widgets.
    for (QWidget* widget : { static_cast<QWidget*>(button), static_cast<QWidget*>(checkBox),
             static_cast<QWidget*>(label), static_cast<QWidget*>(boldLabel), static_cast<QWidget*>(comboBox),
             static_cast<QWidget*>(field), container })
        layout->addWidget(widget);
    // A child of root by ownership but a window of its own, which is where the walk has to stop.
    auto* dialog = new QDialog(&root);
    auto* dialogLabel = new QLabel(QStringLiteral("Elsewhere"), dialog);
    // Taken after the widgets have their parent, since a new parent can change an inherited font,
    // and before the walk.
    const QFont untouched = comboBox->font();

    applyThemeFont(&root);

    const auto expectFont = [](const QWidget* widget, const char* style, int pixels) {
        const QFontInfo info(widget->font());
        EXPECT_EQ(info.family(), QStringLiteral("Figtree")) << widget->metaObject()->className();
        EXPECT_EQ(info.styleName(), QLatin1String(style)) << widget->metaObject()->className();
        EXPECT_EQ(info.pixelSize(), pixels) << widget->metaObject()->className();
    };
    expectFont(button, "Medium", 13);
    expectFont(checkBox, "Medium", 13);
    expectFont(nestedButton, "Medium", 13);
    expectFont(label, "Regular", 12);
    expectFont(boldLabel, "Regular", 13);
    // Boldness is turned into the larger size, 13 instead of 12; the flag itself is cleared and
    // the cut stays Regular.
    EXPECT_FALSE(boldLabel->font().bold());
    EXPECT_EQ(comboBox->font(), untouched);
    EXPECT_EQ(field->font(), untouched);
    // Qt sets this attribute on a widget given a font of its own, so it would reveal even a font
    // that looks the same as the inherited one.
    EXPECT_FALSE(container->testAttribute(Qt::WA_SetFont));
    EXPECT_FALSE(root.testAttribute(Qt::WA_SetFont));
    EXPECT_FALSE(dialogLabel->testAttribute(Qt::WA_SetFont));
}

} // namespace
