// Gallery page of the sign that a document is being opened: its card over the
// window's columns, with a short and a long name, and with a Quit waiting.

#include "gallery/GalleryPage.h"
#include "ui/main/OpeningDocumentCard.h"

#include <QGridLayout>
#include <QLabel>

namespace OpeningCardPages {

std::unique_ptr<QWidget> makeOpeningCardPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    struct Shown {
        QString caption;
        QString name;
        bool leaveWaiting;
        int width;
    };
    const Shown cases[] {
        { QStringLiteral("opening, wide columns"), QStringLiteral("Song"), false, 900 },
        { QStringLiteral("a long name, narrow columns"),
            QStringLiteral("Bells through the granular cloud, take 14 (final, really)"), false, 520 },
        { QStringLiteral("a Quit waits for the open"), QStringLiteral("Song"), true, 900 },
    };
    int row = 0;
    for (const Shown& shown : cases) {
        auto* area = new QWidget;
        area->setFixedSize(shown.width, 140);
        auto* card = new OpeningDocumentCard(area);
        area->resize(shown.width, 140);
        card->setOpening(shown.name, shown.leaveWaiting);
        page.grid->addWidget(galleryCaption(shown.caption), row++, 0);
        page.grid->addWidget(area, row++, 0);
    }
    return std::move(page.page);
}

const bool registered = registerGalleryPage(QStringLiteral("opening-card"), &makeOpeningCardPage);

} // namespace OpeningCardPages
