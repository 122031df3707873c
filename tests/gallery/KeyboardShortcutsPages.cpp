// Gallery page of the Keyboard Shortcuts window: its top, and scrolled down
// to the MIDI editor's long key texts.

#include "gallery/GalleryPage.h"
#include "ui/help/KeyboardShortcutsWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace KeyboardShortcutsPages {

// The window is shown and its events handled before scrolling, because a scroll bar clamps its
// value to a range that follows from the laid-out content. The label comes back without a parent;
// the page's grid takes it over.
QLabel* pictureOf(KeyboardShortcutsWindow& window, int scrolledBy)
{
    window.show();
    QApplication::processEvents();
    window.scrollArea()->verticalScrollBar()->setValue(scrolledBy);
    auto* label = new QLabel;
    label->setPixmap(window.grab());
    return label;
}

std::unique_ptr<QWidget> makeShortcutsPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    KeyboardShortcutsWindow window;
    page.grid->addWidget(galleryCaption(QStringLiteral("The top")), 0, 0);
    page.grid->addWidget(pictureOf(window, 0), 1, 0);
    page.grid->addWidget(galleryCaption(QStringLiteral("Scrolled to the MIDI editor")), 0, 1);
    // The same window serves both pictures, so each call sets its own scroll position instead of
    // relying on the previous one.
    page.grid->addWidget(pictureOf(window, 1450), 1, 1);
    return std::move(page.page);
}

const bool registered = registerGalleryPage(QStringLiteral("keyboard-shortcuts"), &makeShortcutsPage);

} // namespace KeyboardShortcutsPages
