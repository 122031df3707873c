// Gallery pages of the manual's window: Quick Start, the Instrument subpage
// at its top and scrolled to the MIDI Editor, the symbol rows of Modules, the
// Creatures subpage, and Quick Start 620 wide, its overview picture shrunk
// with its markers.

#include "gallery/GalleryPage.h"
#include "ui/help/LearnView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace LearnWindowPages {

// Takes still pictures of a LearnView: each page function passes indices, a size and at times a
// scroll fraction to pictureOf, which shows a temporary view, scrolls it and grabs it. Only a
// label with the pixmap is returned; the view dies with the call, so nothing on these pages is
// live. Initialising the constants at the end registers the functions by name.
std::unique_ptr<QWidget> pictureOf(GalleryContext& context, int page, int subpage, QSize size,
    double scrolled = 0)
{
    LearnView view(context.colors, LearnPage::all());
    view.resize(size);
    view.selectPage(page);
    view.selectSubpage(subpage);
    view.show();
    // Lets the layout settle first: the scroll bar's maximum depends on it, and the next step
    // takes a fraction of that maximum.
    QApplication::processEvents();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    // With a maximum of 1000, 0.55 scrolls to 550 and 1 to the very end. Content that fits has a
    // maximum of 0 and stays at the top.
    bar->setValue(static_cast<int>(bar->maximum() * scrolled));
    QApplication::processEvents();
    auto label = std::make_unique<QLabel>();
    const QPixmap picture = view.grab();
    label->setPixmap(picture);
    // At a device pixel ratio of 2 an 860 × 680 view grabs as 1720 × 1360 pixels; the label keeps
    // 860 × 680.
    label->setFixedSize(picture.deviceIndependentSize().toSize());
    return label;
}

std::unique_ptr<QWidget> makeQuickStartPage(GalleryContext& context)
{
    return pictureOf(context, 0, 0, { 860, 680 });
}

std::unique_ptr<QWidget> makeInstrumentTopPage(GalleryContext& context)
{
    return pictureOf(context, 1, 1, { 860, 680 });
}

std::unique_ptr<QWidget> makeInstrumentScrolledPage(GalleryContext& context)
{
    return pictureOf(context, 1, 1, { 860, 680 }, 0.55);
}

std::unique_ptr<QWidget> makeSymbolRowsPage(GalleryContext& context)
{
    return pictureOf(context, 2, 2, { 860, 680 });
}

std::unique_ptr<QWidget> makeCreaturesPage(GalleryContext& context)
{
    return pictureOf(context, 4, 1, { 860, 680 });
}

std::unique_ptr<QWidget> makeNarrowPage(GalleryContext& context)
{
    return pictureOf(context, 0, 0, { 620, 680 }, 1);
}

const bool quickStartRegistered = registerGalleryPage(QStringLiteral("learn-quick-start"), &makeQuickStartPage);
const bool instrumentRegistered = registerGalleryPage(QStringLiteral("learn-instrument-top"), &makeInstrumentTopPage);
const bool scrolledRegistered
    = registerGalleryPage(QStringLiteral("learn-instrument-scrolled"), &makeInstrumentScrolledPage);
const bool symbolsRegistered = registerGalleryPage(QStringLiteral("learn-symbol-rows"), &makeSymbolRowsPage);
const bool creaturesRegistered = registerGalleryPage(QStringLiteral("learn-creatures"), &makeCreaturesPage);
const bool narrowRegistered = registerGalleryPage(QStringLiteral("learn-620-wide"), &makeNarrowPage);

} // namespace LearnWindowPages
