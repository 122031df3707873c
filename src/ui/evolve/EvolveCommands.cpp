#include "ui/evolve/EvolveCommands.h"

#include "app/commands/CommandRegistry.h"
#include "ui/commands/CommandAction.h"

#include <QAction>
#include <QMenu>

EvolveCommands::EvolveCommands(QMenu& menu, CommandRegistry& commands)
    : QObject(&menu)
{
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::evolve)) {
        const CommandID id = entry->id;
        QAction* action = CommandAction::addTo(menu, *entry);
        action->setEnabled(commands.canRun(id));
        connect(&commands, &CommandRegistry::canRunChanged, action, [action, &commands, id](CommandID changed) {
            if (changed == id)
                action->setEnabled(commands.canRun(id));
        });
        connect(action, &QAction::triggered, this, [&commands, id] { commands.run(id); });
    }
}
