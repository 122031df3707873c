#include "ui/evolve/EvolveCommands.h"

#include "app/EvolveMenu.h"

#include <QAction>
#include <QMenu>

#include <functional>

namespace {

struct Item {
    QString title;
    QKeySequence keys;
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
    const std::vector<std::vector<Item>> groups {
        {
            { QStringLiteral("Evolve Source"), QKeySequence(Qt::CTRL | Qt::Key_E), &EvolveMenu::canEvolve,
                &EvolveMenu::canEvolveChanged, calling(&EvolveMenu::evolve) },
            { QStringLiteral("Evolve Creature"), QKeySequence(Qt::Key_E), &EvolveMenu::canEvolveCreature,
                &EvolveMenu::canEvolveCreatureChanged, calling(&EvolveMenu::evolveCreature) },
        },
        {
            { QStringLiteral("Clear Columns"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &EvolveMenu::canReset,
                &EvolveMenu::canResetChanged, calling(&EvolveMenu::reset) },
            { QStringLiteral("Restore Starting Point"), QKeySequence(), &EvolveMenu::canRestoreStartingPoint,
                &EvolveMenu::canRestoreStartingPointChanged, calling(&EvolveMenu::restoreStartingPoint) },
        },
        {
            { QStringLiteral("Evolve Preview"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E), &EvolveMenu::canPreview,
                &EvolveMenu::canPreviewChanged, previewing(false, false) },
            { QStringLiteral("Evolve Preview - no iterations/loops"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_E),
                &EvolveMenu::canPreview, &EvolveMenu::canPreviewChanged, previewing(false, true) },
        },
        {
            { QStringLiteral("Evolve Creature Preview"), QKeySequence(Qt::ALT | Qt::Key_E), &EvolveMenu::canPreviewCreature,
                &EvolveMenu::canPreviewCreatureChanged, previewing(true, false) },
            { QStringLiteral("Evolve Creature Preview - no iterations/loops"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_E),
                &EvolveMenu::canPreviewCreature, &EvolveMenu::canPreviewCreatureChanged, previewing(true, true) },
        },
    };
    for (const std::vector<Item>& group : groups) {
        if (&group != &groups.front())
            menu.addSeparator();
        for (const Item& item : group) {
            QAction* action = menu.addAction(item.title);
            action->setShortcut(item.keys);
            if (item.keys == QKeySequence(Qt::Key_E))
                action->setShortcutContext(Qt::WidgetShortcut);
            action->setEnabled((flags.*item.flag)());
            connect(&flags, item.flagChanged, action, [action, &flags, flag = item.flag] { action->setEnabled((flags.*flag)()); });
            connect(action, &QAction::triggered, this, [&flags, run = item.run] { run(flags); });
        }
    }
}
