// Gallery pages of the main window: the whole window with two columns of
// renders and a panel hidden, its File, Evolve and Help menus, and the File
// menu at start with Open Recent full and empty.

#include "app/commands/CommandRegistry.h"
#include "app/layout/PanelLayout.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/settings/CreatureSettings.h"
#include "gallery/GalleryPage.h"
#include "gallery/GalleryWindowHolder.h"
#include "support/SilentMainState.h"
#include "ui/commands/ProjectCommands.h"
#include "ui/main/MainMenus.h"
#include "ui/main/MainWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>

namespace MainWindowPages {

// Pictures the main window and its menus by way of a WindowHolder, which brings the window
// together with its layout, commands and project controller. The window page puts the holder
// itself into the grid, filled with made-up renders, so the window lives on with the page. The two
// menu pages keep the holder on the stack and leave only pictures of its menus in the grid, so
// each picture must be taken before the function returns.
std::unique_ptr<QWidget> makeWindowPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    auto* holder = new WindowHolder(context);
    holder->layout.hide(QStringLiteral("lfo"));
    MainState& state = holder->window->state();
    RenderColumns::Columns columns = SilentMainState::madeUpColumns(2, 6);
    // The marks go on the local copy before setColumns passes it on. Chosen, exported and selected
    // fall on three different renders, so each look can be seen alone. The indices need two
    // columns, the second with at least four renders.
    columns[0][2].isChosen = true;
    columns[1][0].isExported = true;
    // Selection is by id, so the ids must come from the same columns that are set below.
    state.renderColumns().setSelectedSoundID(columns[1][3].id);
    state.renderColumns().setSelectedSoundIDs({ columns[1][3].id });
    state.renderColumns().setColumns(columns);
    state.keyboardFocus().setPanel(FocusedPanel::renders);
    holder->window->resize(1280, 800);
    holder->setFixedSize(1280, 800);
    page.grid->addWidget(galleryCaption(QStringLiteral("1280 × 800: two columns of renders, the LFO panel hidden")), 0, 0);
    page.grid->addWidget(holder, 1, 0);
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeMenusPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    WindowHolder holder(context);
    // Only pictures are taken, so these four commands get no action, just a predicate that returns
    // true.
    for (CommandID id : { CommandID::exportAll, CommandID::evolveSource, CommandID::evolvePreview,
             CommandID::evolvePreviewWithoutLoops })
        holder.commands.add(id, {}, [] { return true; });
    MainMenus& menus = holder.window->menus();
    int column = 0;
    for (QMenu* menu : { menus.fileMenu(), menus.evolveMenu(), menus.viewMenu(), menus.helpMenu() }) {
        page.grid->addWidget(galleryCaption(menu->title()), 0, column);
        page.grid->addWidget(galleryMenuPicture(*menu), 1, column, Qt::AlignTop | Qt::AlignLeft);
        ++column;
    }
    return std::move(page.page);
}

// Before the window computed any state: the four export items are disabled.
std::unique_ptr<QWidget> makeFileMenuPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    WindowHolder holder(context);
    MainMenus& menus = holder.window->menus();
    page.grid->addWidget(galleryCaption(QStringLiteral("File at start")), 0, 0);
    page.grid->addWidget(galleryMenuPicture(*menus.fileMenu()), 1, 0, Qt::AlignTop | Qt::AlignLeft);

    // One menu is pictured twice, full and then empty, so the order of the steps from here on
    // matters.
    QMenu& recent = *menus.projectCommands().openRecentMenu();
    // Two documents share the file name Take.evosys in different folders, and the third has an
    // ampersand, which Qt menus read as a shortcut mark unless it is doubled.
    for (const char* path : { "/home/ada/Sounds/Take.evosys", "/home/ada/Sounds/Old/Take.evosys",
             "/home/ada/Sounds/Drums & Bass.evosys" })
        holder.controller.noteRecentDocument(QUrl::fromLocalFile(QString::fromUtf8(path)));
    page.grid->addWidget(galleryCaption(QStringLiteral("Open Recent, three documents")), 0, 1);
    page.grid->addWidget(galleryMenuPicture(recent), 1, 1, Qt::AlignTop | Qt::AlignLeft);

    // Must follow the picture of the full menu above.
    holder.controller.clearRecentDocuments();
    page.grid->addWidget(galleryCaption(QStringLiteral("Open Recent, empty")), 0, 2);
    page.grid->addWidget(galleryMenuPicture(recent), 1, 2, Qt::AlignTop | Qt::AlignLeft);
    return std::move(page.page);
}

const bool windowRegistered = registerGalleryPage(QStringLiteral("main-window"), &makeWindowPage);
const bool menusRegistered = registerGalleryPage(QStringLiteral("main-window-menus"), &makeMenusPage);
const bool fileMenuRegistered = registerGalleryPage(QStringLiteral("main-window-file-menu"), &makeFileMenuPage);

} // namespace MainWindowPages
