/*
 * Keeps the list of gallery pages and the few widgets they share. Pages add themselves while the
 * program starts, and the gallery later asks for a sorted copy. A page maker usually takes a grid
 * from here, fills it with captions and views, and hands the page widget back.
 */
#include "gallery/GalleryPage.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace {

// A local static is made on first use, so pages can register from other files' initialisers, whose
// order across files is not fixed.
std::vector<GalleryPage>& registry()
{
    static std::vector<GalleryPage> pages;
    return pages;
}

} // namespace

// The result is always true, so calls can be chained with && and none is skipped.
bool registerGalleryPage(const QString& name, GalleryPageMaker make)
{
    registry().push_back({ name, make });
    return true;
}

std::vector<GalleryPage> galleryPages()
{
    // Sorts a copy, which leaves the registry itself in the order of registration.
    std::vector<GalleryPage> pages = registry();
    std::sort(pages.begin(), pages.end(), [](const GalleryPage& a, const GalleryPage& b) { return a.name < b.name; });
    return pages;
}

GalleryGrid makeGalleryGrid()
{
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ThemePalette::panel);
    page->setPalette(palette);
    page->setFont(themeFont(ThemeFontWeight::everyday, 13));
    auto* grid = new QGridLayout(page.get());
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    // The layout belongs to the page, so `grid` is valid only as long as the page lives.
    return { std::move(page), grid };
}

QLabel* galleryCaption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(themeFont(ThemeFontWeight::everyday, 12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemePalette::secondaryText);
    label->setPalette(palette);
    return label;
}

QLabel* galleryMenuPicture(QMenu& menu)
{
    // A menu that was never popped up has not been given its size yet, so it is fitted to its
    // entries before the grab.
    menu.adjustSize();
    auto* picture = new QLabel;
    picture->setPixmap(menu.grab());
    return picture;
}
