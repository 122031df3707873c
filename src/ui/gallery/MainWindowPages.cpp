// Gallery pages of the main window: the whole window with two columns of
// renders and a panel hidden, and its File, Evolve and Help menus.

#include "app/AppUpdater.h"
#include "app/CreatureSettings.h"
#include "app/EvolveMenu.h"
#include "app/ExportMenu.h"
#include "app/PanelLayout.h"
#include "app/ProjectController.h"
#include "support/SilentMainState.h"
#include "ui/gallery/GalleryPage.h"
#include "ui/gallery/GalleryWindowHolder.h"
#include "ui/main/MainMenus.h"
#include "ui/main/MainWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>

namespace {

std::unique_ptr<QWidget> makeWindowPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    // Made with new because the live window, not a picture of it, goes on the page. Adding it to
    // the grid gives it a parent, which then deletes it.
    auto* holder = new WindowHolder(context);
    holder->layout.hide(QStringLiteral("lfo"));
    MainState& state = holder->window->state();
    // Two columns of six renders; the indices used below must stay within these counts.
    MainState::Columns columns = SilentMainState::madeUpColumns(2, 6);
    columns[0][2].isChosen = true;
    columns[1][0].isExported = true;
    state.setSelectedSoundID(columns[1][3].id);
    state.setSelectedSoundIDs({ columns[1][3].id });
    state.setColumns(columns);
    state.setKeyFocus(KeyboardFocus::renders);
    holder->window->resize(1280, 800);
    holder->setFixedSize(1280, 800);
    page.grid->addWidget(galleryCaption(QStringLiteral("1280 × 800: two columns of renders, the LFO panel hidden")), 0, 0);
    page.grid->addWidget(holder, 1, 0);
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeMenusPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    // A local holder is enough here, since the page keeps pictures of the menus. They must all be
    // taken before the function returns.
    WindowHolder holder(context);
    // Switches the commands on first, so that the menus are pictured with them available.
    holder.exportMenu.setCanExportAll(true);
    holder.evolveMenu.setCanEvolve(true);
    holder.evolveMenu.setCanPreview(true);
    MainMenus& menus = holder.window->menus();
    int column = 0;
    // Each menu takes one grid column, its title in row 0 and its picture below.
    for (QMenu* menu : { menus.fileMenu(), menus.evolveMenu(), menus.viewMenu(), menus.helpMenu() }) {
        page.grid->addWidget(galleryCaption(menu->title()), 0, column);
        page.grid->addWidget(galleryMenuPicture(*menu), 1, column, Qt::AlignTop | Qt::AlignLeft);
        ++column;
    }
    // The move is written out because a member of a local is not moved implicitly on return.
    return std::move(page.page);
}

// Initialising these constants registers the pages before main runs.
const bool windowRegistered = registerGalleryPage(QStringLiteral("main-window"), &makeWindowPage);
const bool menusRegistered = registerGalleryPage(QStringLiteral("main-window-menus"), &makeMenusPage);

} // namespace
