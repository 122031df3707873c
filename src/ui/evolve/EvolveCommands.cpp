#include "ui/evolve/EvolveCommands.h"

#include "app/evolve/EvolveMenu.h"
#include "ui/commands/CommandAction.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include <map>

namespace {

struct Item {
    bool (EvolveMenu::*flag)() const;
    void (EvolveMenu::*flagChanged)();
    std::function<void(EvolveMenu&)> run;
};

// Calls a closure of the menu as it is at the moment of the choice.
std::function<void(EvolveMenu&)> calling(std::function<void()> EvolveMenu::*closure)
{
    return [closure](EvolveMenu& flags) {
        if (flags.*closure)
            (flags.*closure)();
    };
}

std::function<void(EvolveMenu&)> previewing(bool fromSelectedRender, bool withoutLoops)
{
    return [fromSelectedRender, withoutLoops](EvolveMenu& flags) {
        if (flags.preview)
            flags.preview(fromSelectedRender, withoutLoops);
    };
}

} // namespace

EvolveCommands::EvolveCommands(QMenu& menu, EvolveMenu& flags)
    : QObject(&menu)
{
    const std::map<CommandID, Item> items {
        { CommandID::evolveSource, { &EvolveMenu::canEvolve, &EvolveMenu::canEvolveChanged, calling(&EvolveMenu::evolve) } },
        { CommandID::evolveCreature,
            { &EvolveMenu::canEvolveCreature, &EvolveMenu::canEvolveCreatureChanged,
                calling(&EvolveMenu::evolveCreature) } },
        { CommandID::clearColumns, { &EvolveMenu::canReset, &EvolveMenu::canResetChanged, calling(&EvolveMenu::reset) } },
        { CommandID::restoreStartingPoint,
            { &EvolveMenu::canRestoreStartingPoint, &EvolveMenu::canRestoreStartingPointChanged,
                calling(&EvolveMenu::restoreStartingPoint) } },
        { CommandID::evolvePreview, { &EvolveMenu::canPreview, &EvolveMenu::canPreviewChanged, previewing(false, false) } },
        { CommandID::evolvePreviewWithoutLoops,
            { &EvolveMenu::canPreview, &EvolveMenu::canPreviewChanged, previewing(false, true) } },
        { CommandID::evolveCreaturePreview,
            { &EvolveMenu::canPreviewCreature, &EvolveMenu::canPreviewCreatureChanged, previewing(true, false) } },
        { CommandID::evolveCreaturePreviewWithoutLoops,
            { &EvolveMenu::canPreviewCreature, &EvolveMenu::canPreviewCreatureChanged, previewing(true, true) } },
    };
    for (const CommandEntry* entry : CommandTable::items(CommandMenu::evolve)) {
        const Item& item = items.at(entry->id);
        QAction* action = CommandAction::addTo(menu, *entry);
        action->setEnabled((flags.*item.flag)());
        connect(&flags, item.flagChanged, action, [action, &flags, flag = item.flag] { action->setEnabled((flags.*flag)()); });
        connect(action, &QAction::triggered, this, [&flags, run = item.run] { run(flags); });
    }
}
