// Gallery page of the notices that tell what failed: a plug-in that failed in
// the renders of a run, and failures of several kinds with more lines than the
// notice shows.

#include "app/services/FailureNotices.h"
#include "app/services/MessageBoxAlertPresenter.h"
#include "gallery/GalleryPage.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace FailureNoticePages {

// Turns an alert into a still picture. The message box lives only inside this function; the label
// keeps the grabbed pixels and needs nothing from the box afterwards.
std::unique_ptr<QLabel> pictureOf(const Alert& alert)
{
    const std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::makeMessageBox(alert);
    // Shown rather than executed, so the call returns at once instead of waiting for a button to
    // be pressed.
    box->show();
    QApplication::processEvents();
    auto label = std::make_unique<QLabel>();
    const QPixmap picture = box->grab();
    label->setPixmap(picture);
    // The size is in device-independent units: at a pixel ratio of 2, a picture 800 pixels wide
    // gets a label 400 wide.
    label->setFixedSize(picture.deviceIndependentSize().toSize());
    return label;
}

std::unique_ptr<QWidget> makeFailureNoticesPage(GalleryContext&)
{
    GalleryGrid grid = makeGalleryGrid();
    const std::vector<FailureNotices::Entry> renderFailure { { FailureNotices::renderHeading(),
        "Plugin render failed for NaN Effect; passing audio through unchanged (NaN or Inf in the output)" } };
    std::vector<FailureNotices::Entry> several { { FailureNotices::renderHeading(),
        "Plugin render failed for Huge Latency; passing audio through unchanged (it reports a latency of 2147483647 "
        "samples, longer than any render)" } };
    // Adds fourteen entries after the render failure, fifteen in all under two headings. The
    // number in each makes every text different, from 1.1.Kick to 14.1.Kick.
    for (int render = 1; render <= 14; ++render)
        several.push_back({ FailureNotices::exportHeading(),
            "Auto export failed for " + std::to_string(render) + ".1.Kick: the folder cannot be written" });
    grid.grid->addWidget(galleryCaption(QStringLiteral("a run's render failure")), 0, 0);
    // The layout hands the label to the page as its parent, so the unique_ptr must let go of it.
    grid.grid->addWidget(pictureOf(FailureNotices::alert(renderFailure)).release(), 1, 0);
    grid.grid->addWidget(galleryCaption(QStringLiteral("failures of two kinds, more than shown")), 0, 1);
    grid.grid->addWidget(pictureOf(FailureNotices::alert(several)).release(), 1, 1);
    return std::move(grid.page);
}

const bool registered = registerGalleryPage(QStringLiteral("failure-notices"), &makeFailureNoticesPage);

} // namespace FailureNoticePages
