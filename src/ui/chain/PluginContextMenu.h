#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PluginModuleInstance;
class QMenu;
class QWidget;

// The context menu of a slot's view (a chain row or the instrument slot): a
// right click first selects the slot, then the menu offers the export of the
// slot's settings as a preset file when its plug-in can give one, and the lock
// toggle of the panel around the view. It holds the slot weakly: a slot that
// is gone offers no export, and an export chosen after it went does nothing.
// Owned by the view. Main thread only.
class PluginContextMenu : public QObject {
    Q_OBJECT
public:
    using ExportAction = std::function<void(const std::shared_ptr<PluginModuleInstance>&)>;

    // `kind`: the slot's noun in the export item ("effect", "instrument").
    PluginContextMenu(QWidget* view, const std::shared_ptr<PluginModuleInstance>& slot, QString kind,
        std::function<void()> onSelect, ExportAction onExport);

    // "Export effect as .vstpreset…" and the like; none when the slot gives no
    // preset file extension.
    static std::optional<QString> exportTitle(const PluginModuleInstance& slot, const QString& kind);

    // The slot the menu is of from now on.
    void setSlot(const std::shared_ptr<PluginModuleInstance>& slot) { slot_ = slot; }

    // Fills `menu` as the slot stands now.
    void fillMenu(QMenu& menu) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* view_;
    std::weak_ptr<PluginModuleInstance> slot_;
    QString kind_;
    ExportAction onExport_;
};

// Asks before a plug-in is taken out of its slot, unless the slot is empty or
// the user switched the warning off; the alert's "Don't show this message
// again" is stored only when the user chooses "Remove". True: go on.
// Main thread only; may show a modal alert.
bool confirmRemove(const PluginModuleInstance& slot);
