#include "ui/main/MainMenus.h"

#include "app/AppUpdater.h"
#include "app/EvolveMenu.h"
#include "app/ExportMenu.h"
#include "app/ProjectController.h"
#include "ui/evolve/EvolveCommands.h"
#include "ui/layout/PanelCommands.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction* addItem(QMenu& menu, const QString& title, const QKeySequence& keys, std::function<void()> action)
{
    QAction* item = menu.addAction(title);
    item->setShortcut(keys);
    QObject::connect(item, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
    return item;
}

// An item enabled by a published flag of `object`, kept current by its signal.
template <typename Object, typename Signal>
void bindEnabled(QAction* item, Object& object, Signal changed, bool (Object::*flag)() const)
{
    item->setEnabled((object.*flag)());
    QObject::connect(&object, changed, item, [item, &object, flag] { item->setEnabled((object.*flag)()); });
}

// Calls a closure of a shared menu object as it is at the moment of the click.
void call(const std::function<void()>& closure)
{
    if (closure)
        closure();
}

} // namespace

MainMenus::MainMenus(QMenuBar& bar, Shared shared, std::function<void()> quit)
    : QObject(&bar)
    , shared_(shared)
    , quitApplication_(std::move(quit))
    , file_(bar.addMenu(QStringLiteral("File")))
    , evolve_(bar.addMenu(QStringLiteral("Evolve")))
    , view_(bar.addMenu(QStringLiteral("View")))
    , help_(bar.addMenu(QStringLiteral("Help")))
    , openRecent_(file_->addMenu(QStringLiteral("Open Recent")))
{
    buildFileMenu();
    new EvolveCommands(*evolve_, shared_.evolveMenu);
    shared_.panelCommands.addTo(*view_);
    buildHelpMenu();
}

void MainMenus::buildFileMenu()
{
    ProjectController& controller = shared_.projectController;
    ExportMenu& exports = shared_.exportMenu;
    QMenu& menu = *file_;

    addItem(menu, QStringLiteral("New Dodiviriv Udiror"), QKeySequence(Qt::CTRL | Qt::Key_N), [&controller] {
        if (!controller.confirmLeave())
            return;
        QCoro::Task<bool> applying = controller.apply(ProjectFile {}, std::nullopt, {});
    });
    addItem(menu, QStringLiteral("Open System…"), QKeySequence(Qt::CTRL | Qt::Key_O),
        [&controller] { QCoro::Task<> opening = controller.openWithPanel(); });
    // Open Recent was added first, by the constructor: it goes after Open.
    menu.removeAction(openRecent_->menuAction());
    menu.addAction(openRecent_->menuAction());
    connect(&controller, &ProjectController::recentURLsChanged, this, &MainMenus::rebuildOpenRecent);
    rebuildOpenRecent();
    menu.addSeparator();
    addItem(menu, QStringLiteral("Save System"), QKeySequence(Qt::CTRL | Qt::Key_S), [&controller] { controller.save(); });
    addItem(menu, QStringLiteral("Save As System…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [&controller] { controller.saveAs(); });
    menu.addSeparator();
    addItem(menu, QStringLiteral("Import MIDI File…"), {}, [&exports] { call(exports.importMIDI); });
    addItem(menu, QStringLiteral("Export MIDI File…"), {}, [&exports] { call(exports.exportMIDI); });
    menu.addSeparator();
    bindEnabled(addItem(menu, QStringLiteral("Export Selected"), QKeySequence(Qt::CTRL | Qt::Key_R),
                    [&exports] { call(exports.exportSelected); }),
        exports, &ExportMenu::canExportSelectedChanged, &ExportMenu::canExportSelected);
    bindEnabled(addItem(menu, QStringLiteral("Export Column"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R),
                    [&exports] { call(exports.exportColumn); }),
        exports, &ExportMenu::canExportColumnChanged, &ExportMenu::canExportColumn);
    bindEnabled(addItem(menu, QStringLiteral("Export All"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                    [&exports] { call(exports.exportAll); }),
        exports, &ExportMenu::canExportAllChanged, &ExportMenu::canExportAll);
    menu.addSeparator();
    bindEnabled(addItem(menu, QStringLiteral("Export Plugin Preset…"), {}, [&exports] { call(exports.exportPreset); }),
        exports, &ExportMenu::canExportPresetChanged, &ExportMenu::canExportPreset);
    // Linux has no application menu: its two items end File.
    menu.addSeparator();
    settings_ = menu.addAction(QStringLiteral("Settings…"));
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setEnabled(false);
    quit_ = addItem(menu, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (quitApplication_)
            quitApplication_();
    });
    // Ctrl+Q quits from every window of the application.
    quit_->setShortcutContext(Qt::ApplicationShortcut);
}

void MainMenus::rebuildOpenRecent()
{
    ProjectController& controller = shared_.projectController;
    openRecent_->clear();
    const QList<QUrl>& urls = controller.recentURLs();
    for (const QUrl& url : urls) {
        addItem(*openRecent_, QFileInfo(url.toLocalFile()).fileName(), {},
            [&controller, url] { QCoro::Task<> opening = controller.open(url, true); });
    }
    if (!urls.isEmpty())
        openRecent_->addSeparator();
    QAction* clear = addItem(*openRecent_, QStringLiteral("Clear Menu"), {}, [&controller] { controller.clearRecentDocuments(); });
    clear->setEnabled(!urls.isEmpty());
}

void MainMenus::buildHelpMenu()
{
    AppUpdater& updater = shared_.updater;
    QMenu& menu = *help_;
    keyboardShortcuts_ = menu.addAction(QStringLiteral("Keyboard Shortcuts"));
    menu.addSeparator();
    learn_ = menu.addAction(QStringLiteral("Learn Tidewhelk"));
    menu.addSeparator();
    acknowledgements_ = menu.addAction(QStringLiteral("Acknowledgements…"));
    for (QAction* item : { keyboardShortcuts_, learn_, acknowledgements_ })
        item->setEnabled(false);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Check for Updates…"), {}, [&updater] { QCoro::Task<> checking = updater.checkForUpdates(); });
    QAction* automatic = addItem(menu, QStringLiteral("Check for Updates Automatically"), {},
        [&updater] { updater.setAutomaticallyChecks(!updater.automaticallyChecks()); });
    automatic->setCheckable(true);
    automatic->setChecked(updater.automaticallyChecks());
    // The mark follows the setting, never the item's own toggling.
    connect(automatic, &QAction::triggered, automatic, [automatic, &updater] { automatic->setChecked(updater.automaticallyChecks()); });
    connect(&updater, &AppUpdater::automaticallyChecksChanged, automatic, &QAction::setChecked);
    menu.addSeparator();
    about_ = menu.addAction(QStringLiteral("About Tidewhelk"));
    about_->setEnabled(false);
}
