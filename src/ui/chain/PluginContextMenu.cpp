/*
 * Gives a slot's view its context menu and asks before a slot is removed. The menu is built afresh
 * for each request, so its export item reflects the slot as it is then, with the panel lock item
 * added after it. The slot is held weakly, so an open menu does not keep it alive.
 */
#include "ui/chain/PluginContextMenu.h"

#include "app/theme/ThemePalette.h"
#include "chain/PluginModuleInstance.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "ui/layout/LockablePanel.h"
#include "ui/theme/RightClickWatcher.h"
#include "ui/theme/SymbolIcon.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

namespace {

constexpr int menuIconSize = 16;
const std::string skipRemoveWarningKey = "skipRemovePluginWarning";

} // namespace

PluginContextMenu::PluginContextMenu(QWidget* view, const std::shared_ptr<PluginModuleInstance>& slot, QString kind,
    std::function<void()> onSelect, ExportAction onExport)
    : QObject(view)
    , view_(view)
    , slot_(slot)
    , kind_(std::move(kind))
    , onExport_(std::move(onExport))
{
    // Selected as the right button goes down, so the menu acts on this slot.
    new RightClickWatcher(*view, std::move(onSelect));
    view->installEventFilter(this);
}

std::optional<QString> PluginContextMenu::exportTitle(const PluginModuleInstance& slot, const QString& kind)
{
    const std::optional<std::string> extension = slot.presets().fileExtension();
    if (!extension)
        return std::nullopt;
    // Both values go in with one arg() call, so a "%2" inside the kind is not taken for a place
    // marker.
    return QStringLiteral("Export %1 as .%2…").arg(kind, QString::fromStdString(*extension));
}

void PluginContextMenu::fillMenu(QMenu& menu) const
{
    const std::shared_ptr<PluginModuleInstance> slot = slot_.lock();
    if (slot && onExport_) {
        if (const std::optional<QString> title = exportTitle(*slot, kind_)) {
            // The action locks the slot again when triggered; if it has gone by then, nothing is
            // exported.
            menu.addAction(symbolIcon(QStringLiteral("square.and.arrow.up"), menuIconSize, ThemePalette::text), *title,
                &menu, [weakSlot = slot_, onExport = onExport_] {
                    if (const std::shared_ptr<PluginModuleInstance> chosen = weakSlot.lock())
                        onExport(chosen);
                });
            menu.addSeparator();
        }
    }
    addPanelLockItem(menu, view_);
}

bool PluginContextMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_ || event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    QMenu menu(view_);
    fillMenu(menu);
    if (!menu.isEmpty())
        menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    // The request counts as handled even when the menu was empty and not shown.
    return true;
}

bool confirmRemove(const PluginModuleInstance& slot)
{
    // A slot without a descriptor is removed without a question.
    if (!slot.descriptor())
        return true;
    if (AppSettings::readBool(skipRemoveWarningKey).value_or(false))
        return true;
    const Alert warning { Alert::Style::warning,
        QStringLiteral("Remove %1?").arg(QString::fromStdString(slot.descriptor()->name)),
        QStringLiteral("This can't be undone."), { QStringLiteral("Remove"), QStringLiteral("Cancel") },
        Alert::CheckBox { QStringLiteral("Don't show this message again") } };
    const AlertAnswer answer = presentAlert(warning);
    // Button 0 is Remove, the first in the list above. Cancelling returns here, so a ticked box is
    // saved only along with a removal.
    if (answer.button != 0)
        return false;
    if (answer.isChecked)
        PreferenceStore::shared().setValue(skipRemoveWarningKey, true);
    return true;
}
