#pragma once

#include <QString>

#include <memory>
#include <vector>

class QGridLayout;
class QLabel;
class QMenu;
class QWidget;
class PreferenceStore;
class ThemeColors;

// The fake state every gallery page may show, made once by the gallery.
struct GalleryContext {
    PreferenceStore& preferences; // in memory only
    ThemeColors& colors;
};

using GalleryPageMaker = std::unique_ptr<QWidget> (*)(GalleryContext& context);

// One picture of the gallery: a widget showing a view in all its states.
struct GalleryPage {
    QString name; // the picture's file name, without ".png"
    GalleryPageMaker make;
};

// Adds a page. A page's file registers itself at namespace scope, in one line:
//     const bool registered = registerGalleryPage("theme-buttons", &makeButtonsPage);
bool registerGalleryPage(const QString& name, GalleryPageMaker make);
// Every registered page, sorted by name.
std::vector<GalleryPage> galleryPages();

// Helpers for pages: a panel-coloured page with a grid, and captions in the
// secondary text colour.
struct GalleryGrid {
    std::unique_ptr<QWidget> page;
    QGridLayout* grid;
};
GalleryGrid makeGalleryGrid();
QLabel* galleryCaption(const QString& text);
// A menu as it opens, pictured.
QLabel* galleryMenuPicture(QMenu& menu);
