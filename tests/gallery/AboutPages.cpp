// Gallery page of the About window: a seeded tree 1.5 s into its growth, and
// the same tree grown.

#include "gallery/GalleryPage.h"
#include "support/SeededRandomSource.h"
#include "ui/help/AboutView.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

namespace AboutPages {

std::unique_ptr<QWidget> makeAboutPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    SeededRandomSource random(65);
    ScopedRandomSource seeded(random);
    double now = 0;
    AboutView view({ .now = [&now] { return now; }, .openURL = [](const QUrl&) { } });
    view.show();
    QApplication::processEvents();

    // The window as it stands at `seconds` of its tree's growth.
    const auto pictureAt = [&](double seconds) {
        now = seconds;
        view.treeView()->tick();
        auto* label = new QLabel;
        label->setPixmap(view.grab());
        return label;
    };
    page.grid->addWidget(galleryCaption(QStringLiteral("Growing, 1.5 s")), 0, 0);
    page.grid->addWidget(pictureAt(1.5), 1, 0);
    page.grid->addWidget(galleryCaption(QStringLiteral("Grown")), 0, 1);
    page.grid->addWidget(pictureAt(100), 1, 1);
    return std::move(page.page);
}

const bool registered = registerGalleryPage(QStringLiteral("about"), &makeAboutPage);

} // namespace AboutPages
