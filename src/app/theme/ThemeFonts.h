#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QWidget;

// The three weights of the theme family, lightest first in use: everyday texts
// (Light), button labels and tab titles (Medium), headings and alert texts
// (Regular: lighter than medium, never bold).
enum class ThemeFontWeight { everyday, medium, emphasis };

inline constexpr std::array allThemeFontWeights { ThemeFontWeight::everyday, ThemeFontWeight::medium,
    ThemeFontWeight::emphasis };

// The case name, as written into the font cache's keys.
QString caseName(ThemeFontWeight weight);

// The family every text is drawn in unless the developer tab chooses another.
inline const QString defaultThemeFontFamily = QStringLiteral("Figtree");

// The font files that ship with the application and the family in use.
//
// Sizes are the interface's points, which are logical pixels: a 13 pt request
// draws text 13 px high on the screen, whatever the screen's font DPI. The
// conversion happens here alone; nothing else calls setPointSizeF with a theme
// size.
//
// The family list and the family in use are decided at their first use and
// kept for the life of the object; the font cache only grows. Main thread only.
class ThemeFonts {
public:
    // The folder of the application's font resources.
    static QString defaultResourceFolder();
    // Base names of the default family's files in that folder, extension "ttf":
    // the Light, Regular and Medium cuts.
    static QStringList defaultThemeFontFiles();

    // `resourceFolder`: the folder whose top-level "ttf" files ship with the
    // application; `defaultFiles`: base names of the default family's files in it.
    explicit ThemeFonts(QString resourceFolder = defaultResourceFolder(),
        QStringList defaultFiles = defaultThemeFontFiles());

    // The application's fonts, over the compiled-in resources.
    static ThemeFonts& shared();

    // Registers the default files for this process; while the developer tab is
    // visible, also every other top-level font file that does not hold the
    // default family. Files that cannot be read or registered are passed over
    // without a word. Call once, before the first window.
    void registerFonts();

    // "Figtree" first, then the families of the other font files, sorted
    // without regard to letter case. A file that also holds the default family
    // (a renamed or extra cut of it, whose other names such as "Figtree Light"
    // are the default family's) is left out: such a file is never registered.
    const QStringList& families();

    // The developer tab's family when the tab is visible and the preference
    // "devFontFamily" names a listed family exactly; "Figtree" otherwise. Read
    // once: a change takes effect at the next launch.
    const QString& family();

    // The theme family's font at `weight` and `size`, made once per key and
    // cached.
    QFont font(ThemeFontWeight weight, double size);

    // A fresh font of `family`; the system font at that weight and size when no
    // font of the family is installed or registered.
    static QFont makeFont(const QString& family, ThemeFontWeight weight, double size);

    // The cache key: the weight's case name, a hyphen and the size in its
    // shortest round-tripping decimal form, always with a fractional part
    // ("everyday-12.0", "everyday-12.5").
    static QString fontKey(ThemeFontWeight weight, double size);

    // The files registerFonts registered, in order.
    const QStringList& registeredFiles() const { return registeredFiles_; }
    qsizetype cachedFontCount() const { return cache_.size(); }

private:
    // Top-level "ttf" files of the resource folder, sorted by name.
    QStringList resourceFontFiles() const;
    bool isDefaultFile(const QString& path) const;
    // fontFileFamilies of `path`, read once per file.
    const QStringList& familiesOf(const QString& path);
    bool holdsDefaultFamily(const QString& path);

    QString resourceFolder_;
    QStringList defaultFiles_;
    QStringList registeredFiles_;
    QHash<QString, QStringList> fileFamilies_;
    std::optional<QStringList> families_;
    std::optional<QString> family_;
    QHash<QString, QFont> cache_;
};

// The family names that the font file at `path` holds, in its faces' order,
// duplicates kept; empty when it holds none or cannot be read. Registers the
// file for a moment to read them.
QStringList fontFileFamilies(const QString& path);

// The application's fonts (ThemeFonts::shared()).
void registerThemeFonts();
QFont themeFont(ThemeFontWeight weight, double size);
const QString& themeFontFamily();
const QStringList& themeFontFamilies();

// Puts the theme family on `root` and every widget below it, depth first, each
// widget before its children: buttons get medium 13; read-only labels get
// emphasis 13 when bold or when they hold a message box's message, else
// emphasis 12; every other widget (combo boxes, editable fields, …) keeps its
// font. The fonts are made afresh, outside the cache. Run it on an alert after
// it is built and before it is shown.
void applyThemeFont(QWidget* root);
