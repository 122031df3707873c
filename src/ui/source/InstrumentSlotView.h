#pragma once

#include "ui/chain/EditorButtonAction.h"
#include "ui/chain/TitleDoublePress.h"

#include <QColor>
#include <QMarginsF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ChainPanelState;
class KeyboardNavigation;
class LoadingSpinner;
class PluginModuleInstance;
class QAbstractButton;
class SlotSymbolButton;
class SlotTitle;
class SourcePanelState;

// The source panel's content in instrument mode: the window's instrument
// slot. Empty, it is one large "Add Instrument" button that asks for the
// instrument picker and selects nothing; it has a blue border while the
// source panel has the keyboard. Loaded, it is one row: the instrument's name
// (a click selects the slot, two quick clicks open the editor window), a
// spinner while the plug-in loads, the editor window button and the remove
// button, with the slot context menu, on a background that tells keyboard
// focus and selection. Bound to the source panel, the chain panel's selection
// and the keyboard focus. Main thread only; they must outlive the view.
class InstrumentSlotView : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using EditorCommand = std::function<void(PluginModuleInstance&, EditorButtonAction)>;
    using ExportAction = std::function<void(const std::shared_ptr<PluginModuleInstance>&)>;

    // What the view takes from its surroundings: the steady clock and the
    // slot's own editor window calls when left empty; the context menu offers
    // the preset export only with an export action.
    struct Environment {
        Clock clock = {};
        EditorCommand editorCommand = {};
        ExportAction exportPreset = {};
    };

    static constexpr double padding = 12;
    static constexpr double emptyCornerRadius = 8;
    static constexpr double emptyBorderWidth = 2;
    static constexpr double emptySymbolSize = 30;
    static constexpr double emptySpacing = 8;
    static constexpr double rowSpacing = 8;
    static constexpr QMarginsF rowInsets { 8, 6, 8, 6 };
    static constexpr double rowCornerRadius = 6;
    static constexpr double focusedFillOpacity = 0.25;

    InstrumentSlotView(SourcePanelState& sourcePanel, const ChainPanelState& chainPanel,
        const KeyboardNavigation& keyboard, QWidget* parent = nullptr);
    InstrumentSlotView(SourcePanelState& sourcePanel, const ChainPanelState& chainPanel,
        const KeyboardNavigation& keyboard, Environment environment, QWidget* parent = nullptr);
    ~InstrumentSlotView() override;

    // The row's background for the slot's state: blue at a quarter while the
    // source panel has the keyboard (selected or not), raised grey while the
    // slot is only selected, else none. The opacity is in the alpha.
    static std::optional<QColor> rowFill(bool isFocused, bool isSelected);

    bool isFocused() const;
    bool isSelected() const;

    // The parts, for looks and tests.
    QAbstractButton& addButton() const;
    QWidget& row() const;
    QWidget& nameArea() const;
    SlotTitle& name() const;
    LoadingSpinner& spinner() const;
    SlotSymbolButton& editorButton() const;
    QAbstractButton& removeButton() const;

private:
    void refresh();
    void showFocus();
    void nameClicked();
    void editorButtonPressed();
    void removePressed();

    SourcePanelState& sourcePanel_;
    const ChainPanelState& chainPanel_;
    const KeyboardNavigation& keyboard_;
    std::shared_ptr<PluginModuleInstance> slot_;
    Environment environment_;
    TitleDoublePress namePresses_;

    QAbstractButton* addButton_;
    QWidget* row_;
    QWidget* nameArea_;
    SlotTitle* name_;
    LoadingSpinner* spinner_;
    SlotSymbolButton* editorButton_;
    QAbstractButton* removeButton_;
};
