#include "ui/main/MainMenus.h"

#include "app/AppUpdater.h"
#include "ui/layout/KeyboardShortcutsWindowController.h"
#include "ui/evolve/EvolveCommands.h"
#include "ui/help/AboutWindowController.h"
#include "ui/help/AcknowledgementsWindowController.h"
#include "ui/layout/PanelCommands.h"
#include "ui/layout/ProjectCommands.h"

#include <QAction>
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

} // namespace

MainMenus::MainMenus(QMenuBar& bar, Shared shared, std::function<void()> quit)
    : QObject(&bar)
    , shared_(shared)
    , quitApplication_(std::move(quit))
    , file_(bar.addMenu(QStringLiteral("File")))
    , evolve_(bar.addMenu(QStringLiteral("Evolve")))
    , view_(bar.addMenu(QStringLiteral("View")))
    , help_(bar.addMenu(QStringLiteral("Help")))
    , shortcutsWindow_(new KeyboardShortcutsWindowController(this))
{
    buildFileMenu();
    new EvolveCommands(*evolve_, shared_.evolveMenu);
    shared_.panelCommands.addTo(*view_);
    buildHelpMenu();
}

void MainMenus::buildFileMenu()
{
    projectCommands_ = new ProjectCommands(*file_, shared_.projectController, shared_.exportMenu);
    // Linux has no application menu: its two items end File.
    file_->addSeparator();
    settings_ = file_->addAction(QStringLiteral("Settings…"));
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setEnabled(false);
    quit_ = addItem(*file_, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (quitApplication_)
            quitApplication_();
    });
    // Ctrl+Q quits from every window of the application.
    quit_->setShortcutContext(Qt::ApplicationShortcut);
}

void MainMenus::buildHelpMenu()
{
    AppUpdater& updater = shared_.updater;
    QMenu& menu = *help_;
    keyboardShortcuts_ = addItem(menu, QStringLiteral("Keyboard Shortcuts"), {}, [this] { shortcutsWindow_->show(); });
    menu.addSeparator();
    learn_ = menu.addAction(QStringLiteral("Learn Tidewhelk"));
    menu.addSeparator();
    learn_->setEnabled(false);
    acknowledgements_ = addItem(menu, QStringLiteral("Acknowledgements…"), {},
        [] { AcknowledgementsWindowController::shared().show(); });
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
    about_ = addItem(menu, QStringLiteral("About Tidewhelk"), {}, [] { AboutWindowController::shared().show(); });
}
