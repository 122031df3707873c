// tidewhelk-gallery OUT_DIR: renders every gallery page to OUT_DIR/<page>.png
// offscreen, for a developer to look at; CI runs it so that every page at least
// paints. Exits non-zero when a page fails to paint or save.

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "core/PreferenceStore.h"
#include "gallery/GalleryPage.h"
#include "ui/main/AppIdentity.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdio>

namespace {

// A page that painted shows more than one colour.
bool hasPainted(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tidewhelk-gallery OUT_DIR\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The real names and icon: the About page shows them.
    AppIdentity::apply();
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "tidewhelk-gallery: cannot make %s\n", argv[1]);
        return 1;
    }

    // The pages read fake state only: the user's preferences stay untouched.
    ScopedPreferenceStore preferences;
    registerThemeFonts();
    ThemePalette::applyDarkScheme();
    ThemeColors colors(preferences.store());
    GalleryContext context { preferences.store(), colors };

    int failures = 0;
    const std::vector<GalleryPage> pages = galleryPages();
    for (const GalleryPage& page : pages) {
        const std::unique_ptr<QWidget> widget = page.make(context);
        widget->adjustSize();
        widget->show();
        QApplication::processEvents();
        const QImage image = widget->grab().toImage();
        const QString path = output.filePath(page.name + QStringLiteral(".png"));
        if (!hasPainted(image) || !image.save(path)) {
            std::fprintf(stderr, "tidewhelk-gallery: page %s did not paint or save\n", qPrintable(page.name));
            ++failures;
            continue;
        }
        std::printf("%s (%d x %d)\n", qPrintable(path), image.width(), image.height());
    }
    return failures == 0 && !pages.empty() ? 0 : 1;
}
