#pragma once

#include "chain/LFOCurve.h"
#include "chain/LFOShape.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class LFOState;

// What the LFO panel shows and changes, without widgets, over the shared
// LFOState: the tabs (one per visible LFO, at least four), the shown LFO
// (the selected one, or the last visible one when the selection lies beyond
// the tabs; its tab is the lit one), its connection menu, and the edits of the shown curve — mode,
// speed, note-value toggles, shapes and the curve editor's edits. Every edit
// reads the shown curve, changes it and writes it back whole through
// LFOState::setCurve. Holds no state of its own. Main thread only.
class LFOPanelRules {
public:
    struct Tab {
        int index = 0;
        bool isSelected = false;
        // The number of parameters this LFO drives; none without a connection.
        std::optional<int> badge;
    };

    struct MenuEntry {
        QString title;
        std::function<void()> disconnect;
    };

    // `state` must outlive the rules.
    explicit LFOPanelRules(LFOState& state);

    int visibleCount() const;
    int shownIndex() const;
    const LFOCurve& shownCurve() const;

    std::vector<Tab> tabs() const;
    void selectTab(int index);
    // The connections of LFO `index` in list order, titled slot, plugin and
    // parameter two spaces apart; empty when there are none.
    std::vector<MenuEntry> connectionMenu(int index) const;
    static QString emptyMenuTitle() { return QStringLiteral("No connections"); }

    // "LFO3" in the full tab row, "3" in the compact one.
    static QString tabLabel(int index, bool compact);
    // The plain text a dragged tab offers, which the knob cards read.
    static QString dragPayload(int index);
    static QString tabHelp() { return QStringLiteral("Drag onto a parameter knob to connect"); }

    // Writes the editor's curve to the shown LFO.
    void setCurve(const LFOCurve& curve);
    void setMode(LFOMode mode);
    // Switches between sync and hz; nothing else of the curve changes.
    void toggleRateMode();
    void toggleTriplet();
    void toggleDotted();
    // Replaces the points and bends; mode and speed stay.
    void applyShape(LFOShape shape);

    // The speed knob over the shown curve: the cube root of hz / 100 in hz
    // mode; in sync mode the value's place among the offered note values,
    // longest first (0 when it is not among them).
    static double speedKnobPosition(const LFOCurve& curve);
    // 0…1 in hz mode; 0…options − 1, at least 0…1, in sync mode.
    static std::pair<double, double> speedKnobRange(const LFOCurve& curve);
    // hz = 100·g³ with g the knob value clamped to 0…1; in sync mode the
    // nearest offered note value. None when nothing changes.
    static std::optional<LFOCurve> speedFromKnob(const LFOCurve& curve, double value);
    void setSpeedFromKnob(double value);

    // "BPM" in sync mode, else "Sec" or "Hz".
    static QString unitLabel(const LFOCurve& curve, bool inSeconds);
    static QString unitHelp(const LFOCurve& curve, bool inSeconds);
    static QString speedHelp(const LFOCurve& curve, bool inSeconds);
    static QString shapeTitle(LFOShape shape);

private:
    void editShown(const std::function<void(LFOCurve&)>& edit);

    LFOState& state_;
};
