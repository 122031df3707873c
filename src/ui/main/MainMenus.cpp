#include "ui/main/MainMenus.h"

#include "ui/commands/CommandAction.h"
#include "ui/commands/PanelCommands.h"
#include "ui/commands/ProjectCommands.h"
#include "ui/evolve/EvolveCommands.h"
#include "ui/help/KeyboardShortcutsWindowController.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

MainMenus::MainMenus(QMenuBar& bar, Shared shared)
    : QObject(&bar)
    , shared_(shared)
    // Alt+E is Evolve Creature Preview's: the Evolve menu takes its O.
    , file_(bar.addMenu(CommandAction::menuText(QStringLiteral("File"), u'F')))
    , evolve_(bar.addMenu(CommandAction::menuText(QStringLiteral("Evolve"), u'o')))
    , view_(bar.addMenu(CommandAction::menuText(QStringLiteral("View"), u'V')))
    , help_(bar.addMenu(CommandAction::menuText(QStringLiteral("Help"), u'H')))
    , shortcutsWindow_(new KeyboardShortcutsWindowController(this))
{
    projectCommands_
        = new ProjectCommands(*file_, shared_.projectController, shared_.commands, shared_.failureNotices);
    // Linux has no application menu: its two items end File.
    addItems(*file_, CommandMenu::application);
    // Ctrl+Q quits from every window of the application.
    quitAction()->setShortcutContext(Qt::ApplicationShortcut);
    new EvolveCommands(*evolve_, shared_.commands);
    shared_.panelCommands.addTo(*view_);
    addItems(*help_, CommandMenu::help);
    // F10 opens the first menu, from where the arrow keys reach every other.
    auto* openMenuBar = new QShortcut(openMenuBarKey, &bar);
    connect(openMenuBar, &QShortcut::activated, this, [&bar, this] { bar.setActiveAction(file_->menuAction()); });
}

void MainMenus::addItems(QMenu& menu, CommandMenu items)
{
    for (const CommandEntry* entry : CommandTable::items(items))
        items_.emplace(entry->id, CommandAction::addTo(menu, *entry, shared_.commands));
}
