// Gallery pages of the Settings window: the General and Export tabs, the tab
// bar with the Dev tab's gear, and the Defaults confirmation.

#include "app/MessageBoxAlertPresenter.h"
#include "app/SettingsView.h"
#include "core/PreferenceStore.h"
#include "ui/gallery/GalleryPage.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace {

// The picture of a widget as its own window shows it, at its full size (the
// gallery's adjustSize would hold a page to two thirds of the offscreen
// screen, cutting a tall window).
std::unique_ptr<QWidget> pictureOf(QWidget& widget)
{
    widget.show();
    QApplication::processEvents();
    auto label = std::make_unique<QLabel>();
    const QPixmap picture = widget.grab();
    label->setPixmap(picture);
    label->setFixedSize(picture.deviceIndependentSize().toSize());
    return label;
}

std::unique_ptr<QWidget> settingsOnTab(GalleryContext& context, SettingsView::Tab tab, bool devTabVisible)
{
    if (devTabVisible)
        context.preferences.setValue("devTabVisible", true);
    SettingsWindow window(context.colors);
    window.view().selectTab(tab);
    std::unique_ptr<QWidget> picture = pictureOf(window);
    context.preferences.remove("devTabVisible");
    return picture;
}

std::unique_ptr<QWidget> makeGeneralPage(GalleryContext& context)
{
    return settingsOnTab(context, SettingsView::Tab::general, false);
}

std::unique_ptr<QWidget> makeExportPage(GalleryContext& context)
{
    return settingsOnTab(context, SettingsView::Tab::export_, false);
}

// After the access code: the gear follows the other tabs, not selected.
std::unique_ptr<QWidget> makeDevTabPage(GalleryContext& context)
{
    return settingsOnTab(context, SettingsView::Tab::general, true);
}

std::unique_ptr<QWidget> makeConfirmationPage(GalleryContext&)
{
    const std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::makeMessageBox(SettingsView::defaultsAlert());
    return pictureOf(*box);
}

const bool generalRegistered = registerGalleryPage(QStringLiteral("settings-general"), &makeGeneralPage);
const bool exportRegistered = registerGalleryPage(QStringLiteral("settings-export"), &makeExportPage);
const bool devTabRegistered = registerGalleryPage(QStringLiteral("settings-dev-tab"), &makeDevTabPage);
const bool confirmationRegistered
    = registerGalleryPage(QStringLiteral("settings-defaults-confirmation"), &makeConfirmationPage);

} // namespace
