#pragma once

#include "app/parameters/LFOPanelRules.h"

#include <QWidget>

#include <functional>

class KnobView;
class LFOCurveEditor;
class LFOState;
class LFOTabRow;
class QAbstractButton;
class QHBoxLayout;
class QMenu;
class ThemeColors;

// The main window's LFO panel over the shared LFOState: the title and the tab
// row on top; below, a column with the mode buttons (LFO / Envelope), the
// speed block (unit toggle, speed knob, triplet and dotted toggles, the
// latter only in sync mode) and the shape menu, beside the curve editor of
// the shown LFO. Holds nothing but the rules over the state: it repaints on
// every change of the curves, the selection, the connections, the theme's
// modulation colour and the "lfoRateInSeconds" preference, and makes the
// editor afresh whenever another LFO is shown. Main thread only.
class LFOPanelView : public QWidget {
    Q_OBJECT
public:
    // `clock` reaches each curve editor (seconds; none: the steady clock).
    LFOPanelView(LFOState& state, const ThemeColors& colors, std::function<double()> clock = {},
        QWidget* parent = nullptr);

    const LFOPanelRules& rules() const { return rules_; }
    LFOTabRow* tabRow() const { return tabRow_; }
    LFOCurveEditor* curveEditor() const { return editor_; }
    QAbstractButton* modeButton(LFOMode mode) const;
    QAbstractButton* unitButton() const { return unitButton_; }
    KnobView* speedKnob() const { return speedKnob_; }
    QAbstractButton* tripletToggle() const { return tripletToggle_; }
    QAbstractButton* dottedToggle() const { return dottedToggle_; }
    QWidget* noteValueToggles() const { return toggles_; }
    QAbstractButton* shapeButton() const { return shapeButton_; }
    QMenu* shapeMenu() const { return shapeMenu_; }

private:
    void refresh();
    void makeEditor();
    bool rateInSeconds() const;

    LFOState& state_;
    const ThemeColors& colors_;
    std::function<double()> clock_;
    LFOPanelRules rules_;
    LFOTabRow* tabRow_;
    QAbstractButton* lfoModeButton_;
    QAbstractButton* envelopeModeButton_;
    QAbstractButton* unitButton_;
    KnobView* speedKnob_;
    QWidget* toggles_;
    QAbstractButton* tripletToggle_;
    QAbstractButton* dottedToggle_;
    QAbstractButton* shapeButton_;
    QMenu* shapeMenu_;
    QHBoxLayout* body_;
    LFOCurveEditor* editor_ = nullptr;
    int editorIndex_ = -1;
};
