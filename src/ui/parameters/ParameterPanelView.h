#pragma once

#include <QWidget>

#include <memory>

class ControlCard;
class ControlGroupRow;
class InstrumentNoteControls;
class KnobView;
class ChainPanelState;
class ModuleStore;
class ParameterPanelModel;
class PluginModuleInstance;
class QBoxLayout;
class QLabel;
class ResponseCurveView;
class ThemeButton;
class ThemeColors;
class TrackedParameterGrid;

// One slot's Parameters panel: title, load error, the feedback and loop
// knobs (effect and empty slots) or the note controls (instruments), the
// response curve (filter and EQ), a divider, "Tracked Parameters", the
// Configure buttons (plug-ins with an editor) and the grid of tracked
// parameters, all in the grid's one scroll area. Made afresh for every slot,
// so its view state starts afresh; its model ends the slot's configure mode
// when it goes. Main thread only.
class PluginParameterPanelContent : public QWidget {
    Q_OBJECT
public:
    PluginParameterPanelContent(const ThemeColors& colors, std::shared_ptr<PluginModuleInstance> slot,
        ModuleStore* store, QWidget* parent = nullptr);
    ~PluginParameterPanelContent() override;

    ParameterPanelModel& model() const { return *model_; }
    const std::shared_ptr<PluginModuleInstance>& slot() const;

    // Parts, for tests and screenshots; hidden where the slot shows none.
    QLabel* titleLabel() const { return title_; }
    QLabel* errorLabel() const { return error_; }
    ControlGroupRow* loopControls() const { return loopRow_; }
    ControlCard* loopCard(int index) const { return loopCards_[index]; }
    // Made when the slot first shows an instrument.
    InstrumentNoteControls* noteControls() const { return noteControls_; }
    QWidget* buttonRow() const { return buttonRow_; }
    ThemeButton* configureButton() const { return configure_; }
    ThemeButton* addAllButton() const { return addAll_; }
    ThemeButton* removeAllButton() const { return removeAll_; }
    ThemeButton* saveButton() const { return save_; }
    QLabel* emptyListLabel() const { return emptyList_; }
    QLabel* configureHint() const { return hint_; }
    TrackedParameterGrid* grid() const { return grid_; }
    // Everything above the cards: it scrolls with them in the grid.
    QWidget* header() const { return header_; }
    // None unless the slot holds the filter or the EQ module.
    ResponseCurveView* responseCurve() const { return curve_; }
    // The loop groups stand side by side; the buttons stand in one row.
    bool loopGroupsInRow() const;
    bool buttonsInOneLine() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLoopControls(const ThemeColors& colors);
    void buildButtonRow();
    // Reads the slot and the model into the widgets.
    void showState();
    void arrange();
    void arrangeButtons(int room);
    void showMaxLoopsAlert();
    // The response curve of a filter or EQ, made when the slot comes to hold one.
    void showResponseCurve();

    const ThemeColors& colors_;
    std::unique_ptr<ParameterPanelModel> model_;
    QWidget* header_ = nullptr;
    QLabel* title_;
    QLabel* error_;
    ControlGroupRow* loopRow_ = nullptr;
    ControlCard* loopCards_[4] {};
    KnobView* loopKnobs_[4] {};
    InstrumentNoteControls* noteControls_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    QBoxLayout* firstButtons_ = nullptr;
    QBoxLayout* secondButtons_ = nullptr;
    ThemeButton* configure_ = nullptr;
    ThemeButton* addAll_ = nullptr;
    ThemeButton* removeAll_ = nullptr;
    ThemeButton* save_ = nullptr;
    QLabel* hint_;
    QLabel* emptyList_;
    TrackedParameterGrid* grid_;
    QBoxLayout* curvePlace_ = nullptr;
    ResponseCurveView* curve_ = nullptr;
};

// The main window's Parameters panel: the selected slot's content, or the
// text "Select a slot to see its parameters". Follows the chain panel's
// selection and the chain; a new slot, a removed slot and hiding the panel end the old
// content's configure mode. Main thread only.
class ParameterPanelView : public QWidget {
    Q_OBJECT
public:
    ParameterPanelView(ChainPanelState& chainPanel, const ThemeColors& colors, QWidget* parent = nullptr);
    ~ParameterPanelView() override;

    // None while no slot is selected.
    PluginParameterPanelContent* content() const { return content_; }
    QLabel* placeholder() const { return placeholder_; }
    // The least height at which the slot's content reads: its header as short
    // as it goes above a whole row of cards; 0 without a slot.
    int leastHeight() const;

signals:
    void leastHeightChanged();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void followSelection();

    ChainPanelState& chainPanel_;
    const ThemeColors& colors_;
    QLabel* placeholder_;
    PluginParameterPanelContent* content_ = nullptr;
};
