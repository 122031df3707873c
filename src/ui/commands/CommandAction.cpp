/*
 * Builds menu items from command table entries and keeps them in step with the command registry.
 * make() creates an item and stores its command in the item's data, where commandOf() finds it
 * again; the addTo() functions put it in a menu, and bind() connects it to a registry. From then
 * on the item's state is read anew from the registry at each change and after each run, so the
 * item holds no truth of its own. menuText() and shownText() convert between plain titles and
 * marked menu texts.
 */
#include "ui/commands/CommandAction.h"

#include "app/commands/CommandRegistry.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVariant>

namespace CommandAction {

namespace {

void mark(QAction& action, const CommandEntry& entry) { action.setData(QVariant::fromValue(entry.id)); }

} // namespace

QAction* make(const CommandEntry& entry, QObject* parent)
{
    auto* action = new QAction(menuText(entry.title, entry.mnemonic), parent);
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

QAction* addTo(QMenu& menu, const CommandEntry& entry, CommandRegistry& commands)
{
    QAction* action = addTo(menu, entry);
    bind(*action, entry.id, commands);
    return action;
}

void bind(QAction& action, CommandID id, CommandRegistry& commands)
{
    // The guarded pointer matters after a run: if the handler destroyed the item, the refresh that
    // follows does nothing.
    const auto follow = [item = QPointer<QAction>(&action), &commands, id] {
        if (!item)
            return;
        item->setEnabled(commands.canRun(id));
        const bool checkable = commands.isCheckable(id);
        item->setCheckable(checkable);
        if (checkable)
            item->setChecked(commands.isChecked(id));
    };
    follow();
    const auto followChanges = [follow, id](CommandID changed) {
        if (changed == id)
            follow();
    };
    // With the action as context, the connections end when it is destroyed.
    QObject::connect(&commands, &CommandRegistry::canRunChanged, &action, followChanges);
    QObject::connect(&commands, &CommandRegistry::checkedChanged, &action, followChanges);
    QObject::connect(&action, &QAction::triggered, &action, [follow, &commands, id] {
        commands.run(id);
        // The item toggled its own mark; the registry decides it.
        follow();
    });
}

QMenu* addSubmenuTo(QMenu& menu, const CommandEntry& entry)
{
    if (entry.startsGroup)
        menu.addSeparator();
    QMenu* submenu = menu.addMenu(menuText(entry.title, entry.mnemonic));
    mark(*submenu->menuAction(), entry);
    return submenu;
}

std::optional<CommandID> commandOf(const QAction& action)
{
    const QVariant data = action.data();
    // The exact type is compared, so data of another type that might convert to a command is not
    // taken for one.
    if (data.metaType() != QMetaType::fromType<CommandID>())
        return std::nullopt;
    return data.value<CommandID>();
}

QString menuText(const QString& title, QChar mnemonic)
{
    QString text = title;
    // Doubling comes before the marker is inserted, or the marker would be doubled too. "Save &
    // Run" with R becomes "Save && Run", then "Save && &Run".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (mnemonic.isNull())
        return text;
    qsizetype at = -1;
    for (qsizetype index = 0; index < text.size() && at < 0; ++index) {
        if (text[index] == mnemonic && (index == 0 || !text[index - 1].isLetterOrNumber()))
            at = index;
    }
    // No word starts with the letter, so any place will do: "Open Recent" with a small e gives
    // "Op&en Recent".
    if (at < 0)
        at = text.indexOf(mnemonic);
    if (at >= 0)
        text.insert(at, QLatin1Char('&'));
    return text;
}

QString shownText(const QString& text)
{
    QString shown;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // The character after an "&" is copied unseen, so "&&" yields one "&"; a lone "&" at the
        // very end is kept.
        if (text[index] == QLatin1Char('&') && index + 1 < text.size())
            ++index;
        shown += text[index];
    }
    return shown;
}

} // namespace CommandAction
