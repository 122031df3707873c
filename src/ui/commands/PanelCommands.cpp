/*
 * Creates the View menu's actions once, bound to the registry, and places them in a menu on
 * request. The actions belong to this object rather than to the menu, so they and their bindings
 * do not depend on addTo() having been called. The command table alone decides the order and the
 * separators.
 */
#include "ui/commands/PanelCommands.h"

#include "ui/commands/CommandAction.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

QAction* boundAction(CommandID id, CommandRegistry& commands, QObject* parent)
{
    QAction* action = CommandAction::make(CommandTable::entry(id), parent);
    CommandAction::bind(*action, id, commands);
    return action;
}

} // namespace

PanelCommands::PanelCommands(CommandRegistry& commands, QObject* parent)
    : QObject(parent)
    , lfoUnit_(new QActionGroup(this))
    , lfoInHertz_(boundAction(CommandID::lfoInHertz, commands, this))
    , lfoInSeconds_(boundAction(CommandID::lfoInSeconds, commands, this))
{
    for (Panel panel : allPanels)
        panelActions_.emplace(panel, boundAction(PanelLayout::command(panel), commands, this));
    lfoUnit_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* unit : { lfoInHertz_, lfoInSeconds_ })
        lfoUnit_->addAction(unit);
}

QString PanelCommands::title(Panel panel)
{
    return CommandTable::entry(PanelLayout::command(panel)).title;
}

void PanelCommands::addTo(QMenu& menu) const
{
    // Actions are found by command, not by position. at() throws for a View entry without an
    // action here, so a new entry in the table needs one in this map too.
    std::map<CommandID, QAction*> items { { CommandID::lfoInHertz, lfoInHertz_ }, { CommandID::lfoInSeconds, lfoInSeconds_ } };
    for (const auto& [panel, action] : panelActions_)
        items.emplace(PanelLayout::command(panel), action);
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::view))
        CommandAction::append(menu, *entry, items.at(entry->id));
    // What follows in the menu stands apart.
    menu.addSeparator();
}
