/*
 * Registers the font files of a resource folder, settles on one family and sets its fonts on
 * widget trees. registerFonts has to run before the first font() call: makeFont falls back to the
 * system font for a family Qt doesn't know, and font() keeps that result in its cache. The file
 * families, the family list and the chosen family are likewise worked out once and kept. The free
 * functions at the end mostly pass on to the shared instance, so they all use the same state.
 */
#include "app/theme/ThemeFonts.h"

#include "core/AppSettings.h"

#include <QAbstractButton>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <string>

namespace {

const QString fontExtension = QStringLiteral("ttf");
// The object name Qt gives a message box's message label.
const QString messageBoxMessageLabel = QStringLiteral("qt_msgbox_label");

QFont::Weight qtWeight(ThemeFontWeight weight)
{
    // The names don't follow the order of weight: emphasis (400) is lighter than medium (500), and
    // everyday (300) is the lightest.
    switch (weight) {
    case ThemeFontWeight::everyday: return QFont::Light;
    case ThemeFontWeight::medium: return QFont::Medium;
    case ThemeFontWeight::emphasis: return QFont::Normal;
    }
    return QFont::Normal;
}

// Qt turns a point size into pixels with the screen's logical DPI (rounded, as
// Qt does); a theme size is meant in pixels, so it is turned back here.
double pointSizeForPixels(double pixels)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // At 96 DPI, 13 pixels become 13 * 72 / 96 = 9.75 points. Without a screen, 96 is assumed.
    const double dpi = screen ? static_cast<double>(qRound(screen->logicalDotsPerInchY())) : 96.0;
    return pixels * 72.0 / dpi;
}

} // namespace

// The text is the first part of the font cache key, so two weights must not share a name.
QString caseName(ThemeFontWeight weight)
{
    switch (weight) {
    case ThemeFontWeight::everyday: return QStringLiteral("everyday");
    case ThemeFontWeight::medium: return QStringLiteral("medium");
    case ThemeFontWeight::emphasis: return QStringLiteral("emphasis");
    }
    return {};
}

QString ThemeFonts::defaultResourceFolder()
{
    return QStringLiteral(":/fonts");
}

QStringList ThemeFonts::defaultThemeFontFiles()
{
    // Names without the extension: registerFonts adds it, and isDefaultFile compares with the base
    // name.
    return { QStringLiteral("Figtree_300Light"), QStringLiteral("Figtree_400Regular"),
        QStringLiteral("Figtree_500Medium") };
}

ThemeFonts::ThemeFonts(QString resourceFolder, QStringList defaultFiles)
    : resourceFolder_(std::move(resourceFolder))
    , defaultFiles_(std::move(defaultFiles))
{
}

ThemeFonts& ThemeFonts::shared()
{
    static ThemeFonts fonts;
    return fonts;
}

QStringList ThemeFonts::resourceFontFiles() const
{
    const QDir folder(resourceFolder_);
    QStringList paths;
    const QFileInfoList entries = folder.entryInfoList({ QStringLiteral("*.") + fontExtension }, QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // The name filter ignores case; the extension must be exactly "ttf".
        if (entry.suffix() == fontExtension)
            paths.push_back(entry.filePath());
    }
    return paths;
}

bool ThemeFonts::isDefaultFile(const QString& path) const
{
    // Only the file name counts, not its folder. completeBaseName cuts just the last suffix, so
    // "A.b.ttf" gives "A.b".
    return defaultFiles_.contains(QFileInfo(path).completeBaseName());
}

// Finding the families means loading the font, so the answer is kept per path, also the empty one
// of a file Qt can't load. The reference points into fileFamilies_; use it before a call that may
// insert another path.
const QStringList& ThemeFonts::familiesOf(const QString& path)
{
    auto found = fileFamilies_.find(path);
    if (found == fileFamilies_.end())
        found = fileFamilies_.insert(path, fontFileFamilies(path));
    return *found;
}

// Catches a file that carries the default family under another file name, which both registerFonts
// and families() leave out.
bool ThemeFonts::holdsDefaultFamily(const QString& path)
{
    return familiesOf(path).contains(defaultThemeFontFamily);
}

void ThemeFonts::registerFonts()
{
    const auto registerFile = [this](const QString& path) {
        // Qt returns -1 for a font it can't load; such a file is passed over and not recorded.
        if (QFontDatabase::addApplicationFont(path) >= 0)
            registeredFiles_.push_back(path);
    };
    for (const QString& name : defaultFiles_) {
        const QString path = QDir(resourceFolder_).filePath(name + QLatin1Char('.') + fontExtension);
        if (QFileInfo::exists(path))
            registerFile(path);
    }
    // The default files are registered in any case, the other fonts only while the dev tab is
    // visible.
    if (!AppSettings::devTabVisible())
        return;
    for (const QString& path : resourceFontFiles()) {
        if (!isDefaultFile(path) && !holdsDefaultFamily(path))
            registerFile(path);
    }
}

const QStringList& ThemeFonts::families()
{
    if (families_)
        return *families_;
    // Several files, such as the weights of one family, can give the same name; the set keeps it
    // once. Its order is arbitrary, hence the sort.
    QSet<QString> names;
    for (const QString& path : resourceFontFiles()) {
        if (isDefaultFile(path) || holdsDefaultFamily(path))
            continue;
        for (const QString& name : familiesOf(path))
            names.insert(name);
    }
    QStringList sorted(names.begin(), names.end());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names equal but for case still get a fixed order.
    std::sort(sorted.begin(), sorted.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    // Added after sorting so that it stays first. It can't appear twice, since files holding it
    // were skipped above.
    sorted.prepend(defaultThemeFontFamily);
    families_ = std::move(sorted);
    return *families_;
}

const QString& ThemeFonts::family()
{
    if (family_)
        return *family_;
    // The default stands unless the dev tab is visible and the stored name is in families(); a
    // name whose file has gone is ignored. Once set, the preference isn't read again.
    family_ = defaultThemeFontFamily;
    if (AppSettings::devTabVisible()) {
        if (const std::optional<std::string> chosen = AppSettings::readText("devFontFamily")) {
            const QString name = QString::fromStdString(*chosen);
            if (families().contains(name))
                family_ = name;
        }
    }
    return *family_;
}

QFont ThemeFonts::font(ThemeFontWeight weight, double size)
{
    const QString key = fontKey(weight, size);
    auto found = cache_.constFind(key);
    if (found == cache_.constEnd())
        found = cache_.insert(key, makeFont(family(), weight, size));
    // Returned by value: a caller can change its QFont without touching the cached one.
    return *found;
}

QFont ThemeFonts::makeFont(const QString& family, ThemeFontWeight weight, double size)
{
    // Qt would quietly substitute some font for an unknown family, so the lookup makes the
    // fallback the system's general font.
    QFont font = QFontDatabase::families().contains(family) ? QFont(family)
                                                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(qtWeight(weight));
    font.setPointSizeF(pointSizeForPixels(size));
    return font;
}

QString ThemeFonts::fontKey(ThemeFontWeight weight, double size)
{
    std::array<char, 64> digits {};
    // Gives the shortest text that reads back as the same number, whatever the locale. So 12.5
    // gives "12.5", and 13 gives "13", which becomes "13.0" below.
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), size);
    std::string number(digits.data(), error == std::errc() ? end : digits.data());
    if (number.find_first_of(".eEn") == std::string::npos) // "nan" and "inf" stay as they are
        number += ".0";
    return caseName(weight) + QLatin1Char('-') + QString::fromStdString(number);
}

QStringList fontFileFamilies(const QString& path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    // The names must be read before the font is removed, as the id is no longer valid afterwards.
    QStringList families = QFontDatabase::applicationFontFamilies(id);
    QFontDatabase::removeApplicationFont(id);
    return families;
}

void registerThemeFonts()
{
    ThemeFonts::shared().registerFonts();
}

QFont themeFont(ThemeFontWeight weight, double size)
{
    return ThemeFonts::shared().font(weight, size);
}

const QString& themeFontFamily()
{
    return ThemeFonts::shared().family();
}

const QStringList& themeFontFamilies()
{
    return ThemeFonts::shared().families();
}

// Sets the font of a widget first and then walks down its children. Only buttons and labels get
// one; other widgets are just passed through.
void applyThemeFont(QWidget* root)
{
    if (!root)
        return;
    const QString& family = themeFontFamily();
    if (qobject_cast<QAbstractButton*>(root)) {
        root->setFont(ThemeFonts::makeFont(family, ThemeFontWeight::medium, 13));
    } else if (auto* label = qobject_cast<QLabel*>(root)) {
        // Read before setFont, because the new font is no longer bold.
        const bool large = label->font().bold() || label->objectName() == messageBoxMessageLabel;
        label->setFont(ThemeFonts::makeFont(family, ThemeFontWeight::emphasis, large ? 13 : 12));
    }
    for (QObject* child : root->children()) {
        // children() also holds objects that aren't widgets, such as layouts, for which the cast
        // gives null.
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow()) // a dialog parented to the root is a window of its own
            applyThemeFont(widget);
    }
}
