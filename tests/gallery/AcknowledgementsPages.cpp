// Gallery page of the Acknowledgements window: its top, scrolled into the
// licence texts, and at its smallest size.

#include "gallery/GalleryPage.h"
#include "ui/help/AcknowledgementsView.h"
#include "ui/help/AcknowledgementsWindowController.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>

namespace AcknowledgementsPages {

QLabel* pictureOf(AcknowledgementsView& view, QSize size, int scrolledBy)
{
    view.resize(size);
    view.show();
    QApplication::processEvents();
    view.verticalScrollBar()->setValue(scrolledBy);
    auto* label = new QLabel;
    label->setPixmap(view.grab());
    return label;
}

std::unique_ptr<QWidget> makeAcknowledgementsPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    AcknowledgementsView view;
    const QSize size = AcknowledgementsWindowController::contentSize;
    page.grid->addWidget(galleryCaption(QStringLiteral("The top")), 0, 0);
    page.grid->addWidget(pictureOf(view, size, 0), 1, 0);
    page.grid->addWidget(galleryCaption(QStringLiteral("Scrolled into the licence texts")), 0, 1);
    page.grid->addWidget(pictureOf(view, size, 1400), 1, 1);
    page.grid->addWidget(galleryCaption(QStringLiteral("Smallest, scrolled to the FFTW entry")), 0, 2);
    QLabel* smallest = pictureOf(view, AcknowledgementsWindowController::minimumContentSize, 0);
    // Scrolled so that the entry's name stands at the top.
    for (const QLabel* label : view.widget()->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("FFTW")) {
            view.verticalScrollBar()->setValue(label->mapTo(view.widget(), QPoint()).y() - 20);
            smallest->setPixmap(view.grab());
        }
    }
    page.grid->addWidget(smallest, 1, 2, Qt::AlignTop);
    return std::move(page.page);
}

const bool registered = registerGalleryPage(QStringLiteral("acknowledgements"), &makeAcknowledgementsPage);

} // namespace AcknowledgementsPages
