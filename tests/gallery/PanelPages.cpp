// Gallery pages of the window's frame: the panel stacks at the default sizes
// and with panels hidden, the View menu, a locked panel and the output bar.

#include "app/commands/CommandRegistry.h"
#include "app/commands/PreferenceCommands.h"
#include "app/layout/PanelLayout.h"
#include "app/theme/ThemePalette.h"
#include "core/PreferenceStore.h"
#include "gallery/GalleryPage.h"
#include "support/PanelColumnsFixture.h"
#include "ui/commands/PanelCommands.h"
#include "ui/layout/LockablePanel.h"
#include "ui/layout/OutputPanelView.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>

namespace PanelPages {

// Shows the frame around the panels: the columns of stacks, the View menu, lockable panels and the
// output bar. Helpers that must outlive the building of a page, such as layouts, command
// registries and lock flags, are children of the page widget, while menus are locals of which just
// a picture stays. The preference store is shared through the context, so a page that writes to it
// takes its value out again.
const QString longPath = QStringLiteral(
    "/home/ada/Music/Sound Design/Libraries/Tidewhelk Sessions/2024 Autumn/Granular Experiments/Tidewhelk - Kick "
    "Drum Deep/generation 12");

// A window of the four stacks at 1280 × 800 over a layout the page owns.
std::unique_ptr<QWidget> columnsPage(const QString& caption, const std::function<void(PanelLayout&)>& change)
{
    GalleryGrid page = makeGalleryGrid();
    auto* layout = new PanelLayout(page.page.get());
    // The change is made before the window is built, so the stacks start from the finished layout.
    change(*layout);
    auto* window = new PanelColumnsFixture(*layout);
    window->setFixedSize(1280, 800);
    page.grid->addWidget(galleryCaption(caption), 0, 0);
    page.grid->addWidget(window, 1, 0);
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeDefaultColumnsPage(GalleryContext&)
{
    // The empty change keeps the layout as it was constructed.
    return columnsPage(QStringLiteral("1280 × 800, every panel at its default size"), [](PanelLayout&) {});
}

std::unique_ptr<QWidget> makeHiddenColumnsPage(GalleryContext&)
{
    return columnsPage(QStringLiteral("Evolve and the middle column hidden: their strips"), [](PanelLayout& layout) {
        layout.hide(QStringLiteral("evolve"));
        layout.hide(PanelStackItems::middleColumn);
    });
}

std::unique_ptr<QWidget> makeViewMenuPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    auto* layout = new PanelLayout(page.page.get());
    layout->hide(QStringLiteral("evolve"));
    // Set before the commands and menu are made, so that the picture shows the state its caption
    // names.
    context.preferences.setValue("lfoRateInSeconds", true);
    auto* commands = new CommandRegistry(page.page.get());
    layout->registerCommands(*commands);
    PreferenceCommands::registerIn(*commands);
    // Built from the registry after both groups of commands are registered in it.
    PanelCommands items(*commands);
    QMenu menu;
    menu.addAction(QStringLiteral("Enter Full Screen"));
    items.addTo(menu);
    page.grid->addWidget(galleryCaption(QStringLiteral("Evolve hidden, LFO rates in seconds")), 0, 0);
    page.grid->addWidget(galleryMenuPicture(menu), 1, 0);
    // Removed once the picture is taken: the store belongs to the context, and a value left behind
    // would reach pages made later.
    context.preferences.remove("lfoRateInSeconds");
    return std::move(page.page);
}

// The lock flags, owned by the page as the window owns its own.
struct LockFlags : QObject {
    // The names tell the starting values: each flag holds whether its panels are locked.
    bool unlocked = false;
    bool locked = true;
};

// Both functions keep a reference to the flag, so it must outlive each panel bound to it. A local
// bool in the page function would dangle as soon as the page is returned.
PanelLockBinding binding(bool& flag)
{
    return { [&flag] { return flag; }, [&flag](bool value) { flag = value; } };
}

std::unique_ptr<QWidget> makeLockPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    // The window's colour around the panels shows their edges.
    QPalette colours = page.page->palette();
    colours.setColor(QPalette::Window, ThemePalette::window);
    page.page->setPalette(colours);
    auto* flags = new LockFlags;
    flags->setParent(page.page.get());
    // Pairs each caption with its flag's address, so one loop builds both panels on live flags.
    const std::pair<const char*, bool*> states[] = { { "unlocked", &flags->unlocked }, { "locked", &flags->locked } };
    int column = 0;
    for (const auto& [name, flag] : states) {
        auto* panel = new LockablePanel(new PlaceholderPanel(QStringLiteral("Effect Chain")), binding(*flag));
        panel->setFixedSize(255, 180);
        page.grid->addWidget(galleryCaption(QString::fromLatin1(name)), 0, column);
        page.grid->addWidget(panel, 1, column);
        ++column;
    }
    // Only their menus are pictured.
    auto* unlockedSource
        = new LockablePanel(new PlaceholderPanel(QStringLiteral("Source")), binding(flags->unlocked), page.page.get());
    // This panel is a child of the page but in no grid cell. Unless hidden, it would show with the
    // page at its top left corner, over the first captions.
    unlockedSource->hide();
    QMenu plain;
    unlockedSource->fillContextMenu(plain);
    page.grid->addWidget(galleryCaption(QStringLiteral("menu of an unlocked panel")), 2, 0);
    page.grid->addWidget(galleryMenuPicture(plain), 3, 0, Qt::AlignTop | Qt::AlignLeft);
    auto* source
        = new LockablePanel(new PlaceholderPanel(QStringLiteral("Source")), binding(flags->locked), page.page.get());
    source->hide();
    // The file is set before the menu is filled, since the menu is to show what a panel with a
    // file offers.
    source->setFileToShow(QStringLiteral("/home/ada/Samples/Kick.wav"));
    QMenu withFile;
    source->fillContextMenu(withFile);
    page.grid->addWidget(galleryCaption(QStringLiteral("menu of a locked panel with a file")), 2, 1);
    page.grid->addWidget(galleryMenuPicture(withFile), 3, 1, Qt::AlignTop | Qt::AlignLeft);
    QMenu nested;
    nested.addAction(QStringLiteral("Remove Plugin"));
    nested.addSeparator();
    // Given the panel's content, not the panel, as a menu opened from a widget inside would have
    // it; the item lands below that menu's own entries.
    addPanelLockItem(nested, source->content());
    page.grid->addWidget(galleryCaption(QStringLiteral("a menu inside it")), 2, 2);
    page.grid->addWidget(galleryMenuPicture(nested), 3, 2, Qt::AlignTop | Qt::AlignLeft);
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeOutputBarPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    // Widths fall from 1280 to 300 to show how the same long path fits, with the export states
    // varied along the way.
    const struct {
        const char* caption;
        int width;
        bool canExportSelected;
        bool isExporting;
        QString folder;
    } bars[] = {
        { "1280, long path, a render selected", 1280, true, false, longPath },
        { "760, long path, nothing selected", 760, false, false, longPath },
        { "760, exporting", 760, true, true, longPath },
        { "503: the right column of a 1280 window at the default sizes", 503, true, false,
            QStringLiteral("/home/ada/Desktop/Tidewhelk - Kick") },
        { "300", 300, true, false, longPath },
    };
    int row = 0;
    for (const auto& bar : bars) {
        auto* view = new OutputPanelView({});
        view->setOutputFolder(bar.folder);
        view->setCanExportSelected(bar.canExportSelected);
        view->setExporting(bar.isExporting);
        // The height is asked for after the folder and states are set, so it is the hint for the
        // bar as pictured.
        view->setFixedSize(bar.width, view->sizeHint().height());
        page.grid->addWidget(galleryCaption(QString::fromLatin1(bar.caption)), row++, 0);
        // The grid's column is as wide as the widest bar, 1280; without the alignment the narrower
        // ones would be centred in it.
        page.grid->addWidget(view, row++, 0, Qt::AlignLeft);
    }
    // Never shown: it only fills the menu. Declared before the menu, it is also destroyed after
    // it.
    OutputPanelView menuOwner({});
    QMenu menu;
    menuOwner.fillFolderMenu(menu);
    page.grid->addWidget(galleryCaption(QStringLiteral("the folder's menu")), row++, 0);
    page.grid->addWidget(galleryMenuPicture(menu), row++, 0, Qt::AlignLeft);
    return std::move(page.page);
}

const bool defaultColumnsRegistered = registerGalleryPage(QStringLiteral("panels-columns-default"), &makeDefaultColumnsPage);
const bool hiddenColumnsRegistered = registerGalleryPage(QStringLiteral("panels-columns-hidden"), &makeHiddenColumnsPage);
const bool viewMenuRegistered = registerGalleryPage(QStringLiteral("panels-view-menu"), &makeViewMenuPage);
const bool lockRegistered = registerGalleryPage(QStringLiteral("panels-lock"), &makeLockPage);
const bool outputBarRegistered = registerGalleryPage(QStringLiteral("panels-output-bar"), &makeOutputBarPage);

} // namespace PanelPages
