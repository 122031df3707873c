// Gallery pages of the Settings window: the General, Audio, Export,
// Appearance and Dev tabs, the tab bar with the Dev tab's gear, and the
// Defaults confirmation.

#include "app/services/MessageBoxAlertPresenter.h"
#include "app/settings/CreatureSettings.h"
#include "app/settings/SettingsModel.h"
#include "app/theme/ThemeColors.h"
#include "audio/AudioDevices.h"
#include "core/PreferenceStore.h"
#include "core/RandomSource.h"
#include "gallery/GalleryPage.h"
#include "support/SeededRandomSource.h"
#include "ui/settings/DevSettingsPage.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>

#include <functional>

namespace SettingsPages {

// The picture of a widget as its own window shows it, at its full size (the
// gallery's adjustSize would hold a page to two thirds of the offscreen
// screen, cutting a tall window).
std::unique_ptr<QWidget> pictureOf(QWidget& widget)
{
    // Events are processed between show and grab so that the layout has settled. The label
    // returned holds only pixels, which lets settingsOnTab destroy its window on return.
    widget.show();
    QApplication::processEvents();
    auto label = std::make_unique<QLabel>();
    const QPixmap picture = widget.grab();
    label->setPixmap(picture);
    label->setFixedSize(picture.deviceIndependentSize().toSize());
    return label;
}

// Answers from two public fields instead of asking the system. Changing them has no effect on an
// AudioDevices object until that object reads the source again.
class GalleryDeviceSource : public AudioDeviceSource {
public:
    std::vector<Output> list;
    QString defaultUID;
    std::vector<Output> outputs() override { return list; }
    QString defaultOutputUID() override { return defaultUID; }
};

// A device list of the gallery's own: the machine's devices never show.
struct GalleryDevices {
    // The raw pointer is only for reaching the fields; devices owns the object. Members are
    // initialised in declaration order, so source must stay above devices, whose initialiser uses
    // it.
    GalleryDeviceSource* source = new GalleryDeviceSource;
    AudioDevices devices { std::unique_ptr<AudioDeviceSource>(source) };

    explicit GalleryDevices(std::vector<AudioDeviceSource::Output> list, QString defaultUID)
    {
        source->list = std::move(list);
        source->defaultUID = std::move(defaultUID);
        // The list is filled in after devices was constructed over a still empty source, so it has
        // to be read again here.
        devices.refresh();
    }
};

// Common path of the tab pages: build the devices, open the window on the tab, let adjust change
// it, take the picture. Callers store their preferences before the call and remove them after it.
// The default list has a single made-up output.
std::unique_ptr<QWidget> settingsOnTab(GalleryContext& context, SettingsModel::Tab tab, bool devTabVisible,
    const std::function<void(SettingsWindow&)>& adjust = {},
    std::vector<AudioDeviceSource::Output> list = { { "tidewhelk_null", "Null Output", 44100, 2 } },
    QString defaultUID = QStringLiteral("tidewhelk_null"))
{
    // The devices and the creature settings are declared ahead of the window, which holds pointers
    // to them, so that they are destroyed after it.
    GalleryDevices devices(std::move(list), std::move(defaultUID));
    // Stored before the window is built, so that it is there when the tabs are made.
    if (devTabVisible)
        context.preferences.setValue("devTabVisible", true);
    CreatureSettings creatures;
    creatures.setCanRandomize(true);
    SettingsWindow window(context.colors, { .devices = &devices.devices, .creatures = &creatures });
    window.view().selectTab(tab);
    // An empty function tests false, so pages without an adjustment skip this. The window is shown
    // first because scroll bars get their real range only with the layout; before that, scrolling
    // to the maximum could go nowhere.
    if (adjust) {
        window.show();
        adjust(window);
    }
    std::unique_ptr<QWidget> picture = pictureOf(window);
    // Later pages use the same preferences, so the key must not stay behind. This also runs for
    // pages that never set it.
    context.preferences.remove("devTabVisible");
    return picture;
}

// Chosen: "Null Output".
std::unique_ptr<QWidget> makeAudioPage(GalleryContext& context)
{
    // The same UID as the only device in settingsOnTab's default list, so the stored choice is a
    // connected one.
    context.preferences.setValue("outputDeviceUID", "tidewhelk_null");
    context.preferences.setValue("outputDeviceName", "Null Output");
    context.preferences.setValue("mainVolumeDB", -6.5);
    std::unique_ptr<QWidget> picture = settingsOnTab(context, SettingsModel::Tab::audio, false);
    // Must name the same keys as the calls that set them above; one left out would carry over into
    // the following pages.
    for (const char* key : { "outputDeviceUID", "outputDeviceName", "mainVolumeDB" })
        context.preferences.remove(key);
    return picture;
}

// Twenty devices and a stored one that is not connected, scrolled to the end.
std::unique_ptr<QWidget> makeAudioManyPage(GalleryContext& context)
{
    std::vector<AudioDeviceSource::Output> list;
    // The UID counts from 0 and the name from 1: index 0 is "dev0", "Audio Interface 1" at 48000,
    // and index 1 is "dev1", "Audio Interface 2" at 44100. The default passed below, "dev2", is
    // therefore Audio Interface 3.
    for (int index = 0; index < 20; ++index)
        list.push_back({ QStringLiteral("dev%1").arg(index), QStringLiteral("Audio Interface %1").arg(index + 1),
            index % 2 ? 44100.0 : 48000.0, 2 });
    // None of the UIDs dev0 to dev19 matches "studio", which is what makes the stored device count
    // as not connected.
    context.preferences.setValue("outputDeviceUID", "studio");
    context.preferences.setValue("outputDeviceName", "Studio Monitor Controller");
    context.preferences.setValue("mainVolumeDB", -60);
    std::unique_ptr<QWidget> picture = settingsOnTab(
        context, SettingsModel::Tab::audio, false,
        [](SettingsWindow& window) {
            // Takes the first scroll area found in the audio page and uses it unchecked, so the
            // page needs to contain one, and the device list has to be the first.
            auto* box = window.page(SettingsModel::Tab::audio)->findChild<QAbstractScrollArea*>();
            box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        },
        std::move(list), QStringLiteral("dev2"));
    for (const char* key : { "outputDeviceUID", "outputDeviceName", "mainVolumeDB" })
        context.preferences.remove(key);
    return picture;
}

// Random colours: the preset picker shows "(custom)".
std::unique_ptr<QWidget> makeAppearancePage(GalleryContext& context)
{
    // The fixed seed makes the colours the same in every run. The source is declared before the
    // scope that refers to it and so outlives it.
    SeededRandomSource random(5);
    ScopedRandomSource scoped(random);
    context.colors.randomize(3);
    std::unique_ptr<QWidget> picture = settingsOnTab(context, SettingsModel::Tab::appearance, false);
    // The colours belong to the context that the pages share, so they are reset once the picture
    // exists.
    context.colors.resetToDefaults();
    return picture;
}

std::unique_ptr<QWidget> makeDevTopPage(GalleryContext& context)
{
    return settingsOnTab(context, SettingsModel::Tab::dev, true);
}

std::unique_ptr<QWidget> makeDevBottomPage(GalleryContext& context)
{
    return settingsOnTab(context, SettingsModel::Tab::dev, true, [](SettingsWindow& window) {
        // The cast is not checked at run time: it holds only while the page behind Tab::dev is a
        // DevSettingsPage.
        auto* page = static_cast<DevSettingsPage*>(window.page(SettingsModel::Tab::dev));
        // Lets the layout finish after the show, so that the maximum read next is that of the full
        // page.
        QApplication::processEvents();
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    });
}

std::unique_ptr<QWidget> makeGeneralPage(GalleryContext& context)
{
    return settingsOnTab(context, SettingsModel::Tab::general, false);
}

std::unique_ptr<QWidget> makeExportPage(GalleryContext& context)
{
    return settingsOnTab(context, SettingsModel::Tab::export_, false);
}

// After the access code: the gear follows the other tabs, not selected.
std::unique_ptr<QWidget> makeDevTabPage(GalleryContext& context)
{
    // Differs from makeGeneralPage only in the last argument, so comparing the two pictures
    // isolates the Dev tab's gear.
    return settingsOnTab(context, SettingsModel::Tab::general, true);
}

std::unique_ptr<QWidget> makeConfirmationPage(GalleryContext&)
{
    // Shown without exec(), so no answer is awaited and the defaults are not applied.
    const std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::makeMessageBox(SettingsModel::defaultsAlert());
    return pictureOf(*box);
}

// The page functions are passed by address, not called here. The registration itself happens while
// these constants are initialised, before main's work begins.
const bool generalRegistered = registerGalleryPage(QStringLiteral("settings-general"), &makeGeneralPage);
const bool audioRegistered = registerGalleryPage(QStringLiteral("settings-audio"), &makeAudioPage);
const bool audioManyRegistered = registerGalleryPage(QStringLiteral("settings-audio-many"), &makeAudioManyPage);
const bool appearanceRegistered = registerGalleryPage(QStringLiteral("settings-appearance-custom"), &makeAppearancePage);
const bool devTopRegistered = registerGalleryPage(QStringLiteral("settings-dev-top"), &makeDevTopPage);
const bool devBottomRegistered = registerGalleryPage(QStringLiteral("settings-dev-bottom"), &makeDevBottomPage);
const bool exportRegistered = registerGalleryPage(QStringLiteral("settings-export"), &makeExportPage);
const bool devTabRegistered = registerGalleryPage(QStringLiteral("settings-dev-tab"), &makeDevTabPage);
const bool confirmationRegistered
    = registerGalleryPage(QStringLiteral("settings-defaults-confirmation"), &makeConfirmationPage);

} // namespace SettingsPages
