/*
 * Adds one action to the menu for each Evolve entry of the command table, in table order.
 */
#include "ui/evolve/EvolveCommands.h"

#include "ui/commands/CommandAction.h"

#include <QMenu>

EvolveCommands::EvolveCommands(QMenu& menu, CommandRegistry& commands)
    : QObject(&menu)
{
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::evolve))
        CommandAction::addTo(menu, *entry, commands);
}
