#include "ui/main/MainMenus.h"

#include "app/services/AppUpdater.h"
#include "core/DetachedTask.h"
#include "ui/commands/CommandAction.h"
#include "ui/help/KeyboardShortcutsWindowController.h"
#include "ui/evolve/EvolveCommands.h"
#include "ui/help/AboutWindowController.h"
#include "ui/help/AcknowledgementsWindowController.h"
#include "ui/commands/PanelCommands.h"
#include "ui/commands/ProjectCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

MainMenus::MainMenus(QMenuBar& bar, Shared shared, std::function<void()> quit)
    : QObject(&bar)
    , shared_(shared)
    , quitApplication_(std::move(quit))
    // Alt+E is Evolve Creature Preview's: the Evolve menu takes its O.
    , file_(bar.addMenu(CommandAction::menuText(QStringLiteral("File"), u'F')))
    , evolve_(bar.addMenu(CommandAction::menuText(QStringLiteral("Evolve"), u'o')))
    , view_(bar.addMenu(CommandAction::menuText(QStringLiteral("View"), u'V')))
    , help_(bar.addMenu(CommandAction::menuText(QStringLiteral("Help"), u'H')))
    , shortcutsWindow_(new KeyboardShortcutsWindowController(this))
{
    buildFileMenu();
    new EvolveCommands(*evolve_, shared_.commands);
    shared_.panelCommands.addTo(*view_);
    buildHelpMenu();
    // F10 opens the first menu, from where the arrow keys reach every other.
    auto* openMenuBar = new QShortcut(openMenuBarKey, &bar);
    connect(openMenuBar, &QShortcut::activated, this, [&bar, this] { bar.setActiveAction(file_->menuAction()); });
}

void MainMenus::buildFileMenu()
{
    projectCommands_
        = new ProjectCommands(*file_, shared_.projectController, shared_.commands, shared_.failureNotices);
    // Linux has no application menu: its two items end File.
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::application)) {
        QAction* item = CommandAction::addTo(*file_, *entry);
        switch (entry->id) {
        case CommandID::settings:
            settings_ = item;
            settings_->setEnabled(false);
            break;
        case CommandID::quit:
            quit_ = item;
            connect(quit_, &QAction::triggered, this, [this] {
                if (quitApplication_)
                    quitApplication_();
            });
            // Ctrl+Q quits from every window of the application.
            quit_->setShortcutContext(Qt::ApplicationShortcut);
            break;
        default:
            break;
        }
    }
}

void MainMenus::buildHelpMenu()
{
    AppUpdater& updater = shared_.updater;
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::help)) {
        QAction* item = CommandAction::addTo(*help_, *entry);
        switch (entry->id) {
        case CommandID::keyboardShortcuts:
            keyboardShortcuts_ = item;
            connect(item, &QAction::triggered, this, [this] { shortcutsWindow_->show(); });
            break;
        case CommandID::learn:
            learn_ = item;
            learn_->setEnabled(false);
            break;
        case CommandID::acknowledgements:
            acknowledgements_ = item;
            connect(item, &QAction::triggered, this, [] { AcknowledgementsWindowController::shared().show(); });
            break;
        case CommandID::checkForUpdates:
            connect(item, &QAction::triggered, this,
                [&updater] { startDetached(updater.checkForUpdates(), QStringLiteral("checking for updates")); });
            break;
        case CommandID::checkForUpdatesAutomatically:
            item->setCheckable(true);
            item->setChecked(updater.automaticallyChecks());
            connect(item, &QAction::triggered, this,
                [&updater] { updater.setAutomaticallyChecks(!updater.automaticallyChecks()); });
            // The mark follows the setting, never the item's own toggling.
            connect(item, &QAction::triggered, item, [item, &updater] { item->setChecked(updater.automaticallyChecks()); });
            connect(&updater, &AppUpdater::automaticallyChecksChanged, item, &QAction::setChecked);
            break;
        case CommandID::about:
            about_ = item;
            connect(item, &QAction::triggered, this, [] { AboutWindowController::shared().show(); });
            break;
        default:
            break;
        }
    }
}
