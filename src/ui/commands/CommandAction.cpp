#include "ui/commands/CommandAction.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

namespace CommandAction {

namespace {

void mark(QAction& action, const CommandEntry& entry) { action.setData(QVariant::fromValue(entry.id)); }

} // namespace

QAction* make(const CommandEntry& entry, QObject* parent)
{
    auto* action = new QAction(entry.title, parent);
    action->setShortcut(entry.shortcut);
    if (CommandTable::isKeyboardControllerKey(entry.shortcut))
        action->setShortcutContext(Qt::WidgetShortcut);
    mark(*action, entry);
    return action;
}

void append(QMenu& menu, const CommandEntry& entry, QAction* action)
{
    if (entry.startsGroup)
        menu.addSeparator();
    menu.addAction(action);
}

QAction* addTo(QMenu& menu, const CommandEntry& entry)
{
    QAction* action = make(entry, &menu);
    append(menu, entry, action);
    return action;
}

QMenu* addSubmenuTo(QMenu& menu, const CommandEntry& entry)
{
    if (entry.startsGroup)
        menu.addSeparator();
    QMenu* submenu = menu.addMenu(entry.title);
    mark(*submenu->menuAction(), entry);
    return submenu;
}

std::optional<CommandID> commandOf(const QAction& action)
{
    const QVariant data = action.data();
    if (data.metaType() != QMetaType::fromType<CommandID>())
        return std::nullopt;
    return data.value<CommandID>();
}

} // namespace CommandAction
