#pragma once

#include "ui/chain/ChainRowStyle.h"
#include "ui/chain/EditorButtonAction.h"
#include "ui/chain/TitleDoublePress.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class PluginContextMenu;
class PluginModuleInstance;
class QAbstractButton;
class SlotCheckbox;
class ThemeColors;

// One slot of the effect-chain list: the on/off box, the title (for an empty
// or missing plug-in a button that asks for the picker), a spinner while the
// plug-in loads, the editor window button, the remove button and the drag
// handle, on the chain row background. A left press anywhere on the row
// selects the slot first; two quick presses on the title open the editor
// window. A right click opens the slot context menu. What the actions do to
// the chain is decided by whoever hands them in.
//
// The row holds its slot weakly: once the slot is gone the row shows what it
// last showed and neither selects nor acts. A row may be given another slot
// (the chain list keeps one row and moves it to the slot under the pointer,
// and paints the others with a second one). Main thread only.
class PluginRow : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using EditorCommand = std::function<void(PluginModuleInstance&, EditorButtonAction)>;

    struct Actions {
        std::function<void()> onChoosePlugin;
        std::function<void()> onSelect;
        // The caller asks before removing.
        std::function<void()> onRemove;
        // The handle was dragged (2 pt or more) to this point of the coordinate space.
        std::function<void(QPointF)> onHandleDrag;
        std::function<void()> onHandleDragEnded;
        // The context menu's export item; the item is offered only with one.
        std::function<void(const std::shared_ptr<PluginModuleInstance>&)> onExportPreset;
    };

    // What the row takes from its surroundings; the steady clock and the
    // slot's own editor window calls when left empty.
    struct Environment {
        Clock clock;
        EditorCommand editorCommand;
    };

    static constexpr double itemSpacing = 8;
    static constexpr double handleSize = 18;
    static constexpr double handleMinimumTravel = 2;

    // `coordinateSpace`: the widget whose coordinates handle drags report.
    PluginRow(const std::shared_ptr<PluginModuleInstance>& slot, Actions actions, const ThemeColors& colors,
        QWidget* coordinateSpace, Environment environment = {}, QWidget* parent = nullptr);
    ~PluginRow() override;

    std::shared_ptr<PluginModuleInstance> slot() const { return slot_.lock(); }
    // Shows `slot` from now on (none: an empty row that does nothing); the
    // title's presses count afresh.
    void setSlot(const std::shared_ptr<PluginModuleInstance>& slot);
    const QUuid& slotID() const { return slotID_; }

    const ChainRowStyle& rowStyle() const { return style_; }
    void setRowStyle(const ChainRowStyle& style);

    // The row's parts, for looks and tests.
    SlotCheckbox& checkbox() const { return *checkbox_; }
    QWidget& titleArea() const { return *titleArea_; }
    // The chooser button of an empty slot, else the plug-in's name (which
    // takes no clicks of its own).
    QAbstractButton& titleButton() const { return *title_; }
    QWidget& spinner() const { return *spinner_; }
    QAbstractButton& editorButton() const { return *editorButton_; }
    QAbstractButton& removeButton() const { return *removeButton_; }
    QWidget& dragHandle() const { return *handle_; }

signals:
    // The row moved or was resized.
    void frameChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void select();
    void titlePressed();
    void editorButtonPressed();

    std::weak_ptr<PluginModuleInstance> slot_;
    QUuid slotID_;
    Actions actions_;
    Environment environment_;
    ChainRowStyle style_;
    TitleDoublePress titlePresses_;

    SlotCheckbox* checkbox_;
    QWidget* titleArea_;
    QAbstractButton* title_;
    QWidget* spinner_;
    QAbstractButton* editorButton_;
    QAbstractButton* removeButton_;
    QWidget* handle_;
    PluginContextMenu* contextMenu_ = nullptr;
    std::vector<QMetaObject::Connection> slotConnections_;
};
