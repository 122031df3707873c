// Gallery pages of the plug-in scan: the Plugin Manager tab after a scan and
// while one runs, the scan progress window in both of its states, and the
// first-run offer.

#include "app/services/MessageBoxAlertPresenter.h"
#include "app/settings/FirstPluginScanOffer.h"
#include "audio/AudioDevices.h"
#include "core/PreferenceStore.h"
#include "gallery/GalleryPage.h"
#include "ui/settings/PluginManagerView.h"
#include "ui/settings/ScanProgressWindow.h"
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace PluginManagerPages {

// Shows the widget, lets Qt lay it out and paint it, then copies its pixels into a label. The
// label keeps no link to the widget, so a caller may destroy the widget as soon as this returns;
// pluginManagerOn and makeScanProgressPage do that with windows on the stack.
std::unique_ptr<QLabel> pictureOf(QWidget& widget)
{
    widget.show();
    QApplication::processEvents();
    auto label = std::make_unique<QLabel>();
    const QPixmap picture = widget.grab();
    label->setPixmap(picture);
    // The label takes the logical size, not the pixel count: a grab of 1600 × 1200 pixels at a
    // device pixel ratio of 2 gives a label of 800 × 600.
    label->setFixedSize(picture.deviceIndependentSize().toSize());
    return label;
}

// The id is built from the name alone, so records stay distinct only as long as their names
// differ.
PluginRecord pluginRecord(const std::string& name, const std::string& vendor, PluginRecord::Format format,
    PluginRecord::Kind kind, PluginRecord::Status status, std::optional<std::string> reason = std::nullopt)
{
    PluginRecord record;
    record.id = "vst3:/usr/lib/vst3/" + name + ".vst3";
    record.name = name;
    record.vendor = vendor;
    record.format = format;
    record.kind = kind;
    record.status = status;
    // Only a broken plug-in starts out disabled; an unchecked one is enabled. A caller that wants
    // another mix changes the returned record, as scannedRecords does for ZamSynth.
    record.isEnabled = status != PluginRecord::Status::broken;
    record.reason = std::move(reason);
    // An unchecked record keeps the default check fields, since a version here would say that a
    // check had taken place.
    if (status != PluginRecord::Status::unchecked) {
        record.checkVersion = PluginRegistry::currentCheckVersion;
        record.checkedWith = "gallery";
    }
    return record;
}

// What a scan of a few modules, zam bundles and misbehaving plug-ins leaves.
std::vector<PluginRecord> scannedRecords()
{
    using Format = PluginRecord::Format;
    using Kind = PluginRecord::Kind;
    using Status = PluginRecord::Status;
    std::vector<PluginRecord> records;
    for (const char* module : { "Delay", "EQ", "Filter", "Reverb" })
        records.push_back(pluginRecord(module, "Tidewhelk", Format::brineModule, Kind::effect, Status::ok));
    for (const char* zam : { "ZamComp", "ZamCompX2", "ZamDelay", "ZamEQ2", "ZamGate", "ZamGrains", "ZamTube" })
        records.push_back(pluginRecord(zam, "Damien Zammit", Format::vst3, Kind::effect, Status::ok));
    records.push_back(pluginRecord("ZamSynth", "Damien Zammit", Format::vst3, Kind::instrument, Status::ok));
    // This changes ZamSynth, the record just added, so it has to stay ahead of the next push_back.
    // It gives the page a plug-in that passed its check but is switched off.
    records.back().isEnabled = false;
    records.push_back(pluginRecord("CrashOnLoad", "VST3", Format::vst3, Kind::unknown, Status::broken,
        "Crashes while it is opened (signal 11)"));
    records.push_back(pluginRecord("HangOnLoad", "VST3", Format::vst3, Kind::unknown, Status::broken,
        "Does not answer while it is opened (time-out)"));
    // Name, vendor and reason all hold angle brackets, so the picture reveals any place where the
    // text is drawn as rich text instead of as typed.
    records.push_back(pluginRecord("<b>Markup</b> & Co", "<i>Vendor</i>", Format::vst3, Kind::effect, Status::broken,
        "Could not be prepared for rendering (<no bus>)"));
    // Comparing character by character puts "10" before "2", comparing by number puts it after.
    // The records arrive with 10 first, so a list showing 2 first has ordered them by number.
    records.push_back(pluginRecord("New Plugin 10", "Kelp Audio", Format::vst3, Kind::unknown, Status::unchecked));
    records.push_back(pluginRecord("New Plugin 2", "Kelp Audio", Format::vst3, Kind::unknown, Status::unchecked));
    return records;
}

// No devices: the machine's never show.
class NoDevices : public AudioDeviceSource {
public:
    std::vector<Output> outputs() override { return {}; }
    QString defaultOutputUID() override { return {}; }
};

std::unique_ptr<QWidget> pluginManagerOn(GalleryContext& context, bool scanning)
{
    // Locals are destroyed in reverse order: the window goes first, then the devices, the registry
    // and the store. Since the window is given pointers to the devices and the registry, it must
    // stay declared after them.
    PreferenceStore store;
    PluginRegistry registry(&store);
    registry.setRecords(scannedRecords());
    // The scan state is in the registry before the window is built, so the window starts out with
    // it. With 9 planned and 5 remaining, 4 plug-ins are done.
    if (scanning) {
        registry.setScanning(true);
        registry.setTotal(9);
        registry.setRemaining(5);
    }
    AudioDevices devices { std::make_unique<NoDevices>() };
    SettingsWindow window(context.colors, { .devices = &devices, .plugins = { &registry, {} } });
    window.view().selectTab(SettingsModel::Tab::plugins);
    return pictureOf(window);
}

std::unique_ptr<QWidget> makePluginManagerPage(GalleryContext& context)
{
    return pluginManagerOn(context, false);
}

std::unique_ptr<QWidget> makePluginManagerScanningPage(GalleryContext& context)
{
    return pluginManagerOn(context, true);
}

// Looking for plug-ins, then counting: 3 planned, 1 left.
std::unique_ptr<QWidget> makeScanProgressPage(GalleryContext&)
{
    // The switch is static and so applies to every progress bar. It is off while the pictures are
    // taken, so that they don't depend on the moment of the grab, and goes back on before the
    // function returns.
    ScanProgressBar::setAnimated(false);
    GalleryGrid grid = makeGalleryGrid();
    PreferenceStore store;
    PluginRegistry registry(&store);
    // The first pass leaves the registry as constructed. The second sets 3 planned and 1 left,
    // thus 2 done, before its window is created.
    for (int column = 0; column < 2; ++column) {
        if (column == 1) {
            registry.setTotal(3);
            registry.setRemaining(1);
        }
        ScanProgressWindow window(registry);
        grid.grid->addWidget(galleryCaption(column == 0 ? QStringLiteral("total 0") : QStringLiteral("3 planned, 1 left")), 0, column);
        // The label is released because a Qt parent owns it once it is in the page's layout. The
        // window itself ends with this pass of the loop.
        grid.grid->addWidget(pictureOf(window).release(), 1, column);
    }
    ScanProgressBar::setAnimated(true);
    // The move is spelled out because a member of a local object, unlike the local itself, is not
    // moved implicitly on return.
    return std::move(grid.page);
}

std::unique_ptr<QWidget> makeScanOfferPage(GalleryContext&)
{
    // The box is shown through pictureOf and not run with exec(), which would block the gallery
    // until someone answered it.
    const std::unique_ptr<QMessageBox> box = MessageBoxAlertPresenter::makeMessageBox(firstScanOfferAlert());
    return pictureOf(*box);
}

// The initialisers of these constants run during static initialisation, and that call is what
// registers each page. A new page needs a line of its own here.
const bool managerRegistered = registerGalleryPage(QStringLiteral("plugin-manager"), &makePluginManagerPage);
const bool scanningRegistered
    = registerGalleryPage(QStringLiteral("plugin-manager-scanning"), &makePluginManagerScanningPage);
const bool progressRegistered = registerGalleryPage(QStringLiteral("scan-progress"), &makeScanProgressPage);
const bool offerRegistered = registerGalleryPage(QStringLiteral("scan-offer"), &makeScanOfferPage);

} // namespace PluginManagerPages
