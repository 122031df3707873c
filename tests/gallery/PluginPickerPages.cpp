// Gallery pages of the plug-in picker sheet over the real main window: the
// effect picker on "All" with its badges, a renamed favourite tab with a row's
// menu, the instrument picker with nothing to offer, and the rename dialog.
// Each sheet is a window of its own; the page draws it centred over the main
// window, where the window manager puts it.

#include "catalogue/FavoritesStore.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/ModuleStore.h"
#include "core/PreferenceStore.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "ui/chain/PluginPickerPresenter.h"
#include "ui/chain/PluginPickerView.h"
#include "ui/chain/RenameTabDialog.h"

#include "app/theme/ThemePalette.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include <functional>
#include <memory>
#include <vector>

namespace PluginPickerPages {

using Tab = PluginPickerModel::Tab;

// The same name gives the same id on every call. makeFavouriteTabPage relies on this: it marks
// favourites from its own call of effects(), and the picker finds them in the list from another
// call.
PluginDescriptor vst3Effect(const std::string& name, const std::string& maker)
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:effect:/usr/lib/vst3/" + name + ".vst3";
    descriptor.name = name;
    descriptor.manufacturer = maker;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile(QString::fromStdString(descriptor.id)), std::nullopt };
    return descriptor;
}

// The built-in modules and effects named as the zam collection names them, with
// a maker's name that holds markup and an ampersand, shown as typed.
std::vector<PluginDescriptor> effects(PluginDescriptor::Kind kind)
{
    // With no instruments at all, makeEmptyInstrumentPage gets its empty picker from this branch.
    if (kind == PluginDescriptor::Kind::instrument)
        return {};
    std::vector<PluginDescriptor> plugins = builtInModuleDescriptors(kind);
    for (const char* name : { "ZamComp", "ZamCompX2", "ZamDelay", "ZamEQ2", "ZamGEQ31", "ZamVerb", "ZaMultiComp",
             "ZamTube", "ZamAutoSat", "ZamDynamicEQ" })
        plugins.push_back(vst3Effect(name, "Damien Zammit"));
    // One entry tests two things at once: a name too long for an ordinary row, and markup and
    // ampersands that must come out as plain characters.
    plugins.push_back(vst3Effect("Spectral Freeze & Smear With A Very Long Name Indeed", "Atelier <b>Nord</b> & Co"));
    return plugins;
}

// The main window at 1280 × 800 with the given dialogs drawn centred over it.
QPixmap windowWithDialogs(MainWindow& window, const std::vector<QWidget*>& dialogs)
{
    // Pending layout and paint events are handled first, so that the grab shows the state the
    // caller has just set.
    QApplication::processEvents();
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    // Later dialogs are painted over earlier ones, so the list runs from back to front:
    // makeRenamePage passes the sheet first and the rename dialog second.
    for (QWidget* dialog : dialogs) {
        const QPixmap sheet = dialog->grab();
        // At a pixel ratio of 1, a sheet of 600 × 400 over the 1280 × 800 window lands at (340,
        // 200). A sheet larger than the window gets a negative offset and is cut equally on both
        // sides.
        const QPoint at((picture.width() - sheet.width()) / 2, (picture.height() - sheet.height()) / 2);
        painter.drawPixmap(at, sheet);
        painter.setPen(ThemePalette::line);
        // A one-pixel pen draws the right and bottom edges of a rectangle one pixel outside it.
        // Taking one off each keeps the whole frame on the sheet's own edge pixels.
        painter.drawRect(QRect(at, sheet.size()).adjusted(0, 0, -1, -1));
    }
    return picture;
}

// A page holding one window picture and, beside it, what else the page shows.
struct PickerPage {
    GalleryGrid page = makeGalleryGrid();
    // Owned by this struct and deleted in the destructor; it never becomes part of the page that
    // is returned.
    WindowHolder* holder;

    // The setup callback makes effects() the picker's source, so the pages show the same plug-ins
    // whatever is installed on the machine. The window is sized and shown here, before a page
    // function opens a sheet over it.
    explicit PickerPage(GalleryContext& context)
        : holder(new WindowHolder(context, [](MainState::Setup& setup) { setup.pickerDescriptors = effects; }))
    {
        holder->window->resize(1280, 800);
        holder->resize(1280, 800);
        holder->show();
        QApplication::processEvents();
    }
    // Runs when the page function returns. The page survives it because its labels hold pixmaps
    // and not live widgets of this window.
    ~PickerPage() { delete holder; }

    MainState& state() const { return holder->window->state(); }
    // Dereferences the picker's pointer unchecked, so open the picker of this kind first:
    // addPluginSlot() for effects, setShowInstrumentPicker(true) for instruments.
    PluginPickerView& sheet(PluginDescriptor::Kind kind) const { return *holder->window->pluginPicker().sheet(kind); }

    // Takes the picture at once, so the sheet must already be in its final state. It fills rows 0
    // and 1 of column 0; column 1 stays free for extras such as the menus of the favourite page.
    void addPicture(const QString& caption, const std::vector<QWidget*>& dialogs)
    {
        auto* picture = new QLabel;
        picture->setPixmap(windowWithDialogs(*holder->window, dialogs));
        page.grid->addWidget(galleryCaption(caption), 0, 0);
        page.grid->addWidget(picture, 1, 0, Qt::AlignTop | Qt::AlignLeft);
    }
};

std::unique_ptr<QWidget> makeAllTabPage(GalleryContext& context)
{
    PreferenceStore& preferences = context.preferences;
    // Forgets the remembered effect tab before the window exists; otherwise the sheet could open
    // on a tab left by an earlier page.
    preferences.remove(PluginPickerPresenter::effectTabKey);
    PickerPage page(context);
    page.state().keyboard().addPluginSlot();
    PluginPickerView& sheet = page.sheet(PluginDescriptor::Kind::effect);
    sheet.model().moveHighlight(2);
    page.addPicture(QStringLiteral("Add Plugin: the effect picker on All, with badges; Down pressed twice"), { &sheet });
    return std::move(page.page.page);
}

std::unique_ptr<QWidget> makeFavouriteTabPage(GalleryContext& context)
{
    // This store is shared beyond the page, so the names and favourites set here are undone at the
    // end. They are set before the window is built and the picker opened.
    FavoritesStore& favorites = FavoritesStore::plugins();
    const std::vector<PluginDescriptor> plugins = effects(PluginDescriptor::Kind::effect);
    // Lists are counted from 0: list 0 is the one shown under Tab::fav1 below, and makeRenamePage
    // passes 2 for the third.
    favorites.rename(0, QStringLiteral("Warm Pads"));
    favorites.rename(1, QStringLiteral("Drums & Hits"));
    for (const PluginDescriptor& plugin : plugins) {
        // toggle() flips membership, so this adds the four only if list 0 doesn't hold them yet.
        // Chorus and Reverb are not among the names effects() adds itself; they can come only from
        // the built-in modules.
        if (plugin.name == "ZamVerb" || plugin.name == "Chorus" || plugin.name == "ZamTube" || plugin.name == "Reverb")
            favorites.toggle(plugin.id, 0);
    }
    PickerPage page(context);
    page.state().keyboard().addPluginSlot();
    PluginPickerView& sheet = page.sheet(PluginDescriptor::Kind::effect);
    sheet.model().selectTab(Tab::fav1);
    page.addPicture(QStringLiteral("A renamed favourite tab, its plug-ins in catalogue order"), { &sheet });

    QMenu rowMenu;
    // Rows count from 0, so 1 is the second row. The menu can live on the stack because the page
    // keeps only its picture.
    sheet.fillRowMenu(rowMenu, 1);
    page.page.grid->addWidget(galleryCaption(QStringLiteral("The second row's menu")), 0, 1);
    page.page.grid->addWidget(galleryMenuPicture(rowMenu), 1, 1, Qt::AlignTop | Qt::AlignLeft);
    QMenu tabMenu;
    sheet.fillTabMenu(tabMenu, Tab::fav1);
    page.page.grid->addWidget(galleryCaption(QStringLiteral("A favourite chip's menu")), 2, 1);
    page.page.grid->addWidget(galleryMenuPicture(tabMenu), 3, 1, Qt::AlignTop | Qt::AlignLeft);

    // The next pages start from the default lists.
    for (const PluginDescriptor& plugin : plugins) {
        // The check matters: toggling a plug-in that is not in the list would add it.
        if (favorites.contains(plugin.id, 0))
            favorites.toggle(plugin.id, 0);
    }
    favorites.rename(0, QString());
    favorites.rename(1, QString());
    context.preferences.remove(PluginPickerPresenter::effectTabKey);
    return std::move(page.page.page);
}

std::unique_ptr<QWidget> makeEmptyInstrumentPage(GalleryContext& context)
{
    PickerPage page(context);
    // Opens the sheet that page.sheet() returns below; without it there would be nothing to
    // dereference.
    page.state().sourcePanel().setShowInstrumentPicker(true);
    page.addPicture(QStringLiteral("The instrument picker with no instrument to offer"),
        { &page.sheet(PluginDescriptor::Kind::instrument) });
    return std::move(page.page.page);
}

std::unique_ptr<QWidget> makeRenamePage(GalleryContext& context)
{
    PickerPage page(context);
    page.state().keyboard().addPluginSlot();
    PluginPickerView& sheet = page.sheet(PluginDescriptor::Kind::effect);
    // The rename has to begin before renameDialog() is asked for, since the dialog belongs to a
    // rename in progress.
    sheet.model().beginRename(2);
    RenameTabDialog* dialog = sheet.renameDialog();
    // The text is 25 characters long. Cut to the 20 named in the caption, it reads "Pads and
    // evolving dr".
    dialog->nameField()->setText(QStringLiteral("Pads and evolving drones!"));
    page.addPicture(QStringLiteral("Renaming the third favourite list: 25 characters typed, 20 kept"), { &sheet, dialog });
    // Ends the rename without confirming it, after the picture is taken and before the page's
    // destructor deletes the window.
    sheet.model().cancelRename();
    return std::move(page.page.page);
}

// Each line registers its page as a side effect of static initialisation, under the name given in
// the string.
const bool allRegistered = registerGalleryPage(QStringLiteral("plugin-picker-all"), &makeAllTabPage);
const bool favouriteRegistered = registerGalleryPage(QStringLiteral("plugin-picker-favourite-tab"), &makeFavouriteTabPage);
const bool emptyRegistered = registerGalleryPage(QStringLiteral("plugin-picker-instrument-empty"), &makeEmptyInstrumentPage);
const bool renameRegistered = registerGalleryPage(QStringLiteral("plugin-picker-rename"), &makeRenamePage);

} // namespace PluginPickerPages
