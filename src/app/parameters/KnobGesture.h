#pragma once

#include "app/parameters/Binding.h"

#include <Qt>

#include <optional>

// What a rotary control reads and writes. The control keeps no copy: every
// step reads the bindings afresh.
struct KnobBindings {
    Binding<double> value = Binding<double>::constant(0);
    // The value's range, both ends included; every write is clamped to it.
    double lower = 0;
    double upper = 1;
    // What Ctrl-click restores; none: Ctrl-click does not reset.
    std::optional<double> defaultValue;
    // The connected LFO's amount, −1…1. Its presence turns the modulation ring
    // and the amount gestures on.
    std::optional<Binding<double>> modulationAmount;
    // Whether the connected LFO swings to both sides of the value.
    std::optional<Binding<bool>> modulationBipolar;
};

// The rotary control's clicks and vertical drags, without a widget: the view
// feeds it each step of a gesture with the modifiers of that step's event
// (Shift: fine; Alt: amount; Ctrl: reset), never those of the press.
//
// A drag's steps carry the vertical translation from the press point in
// points, positive downwards: absolute, so a lost or merged move event costs
// nothing. 150 pt upwards sweep the whole range, 1500 pt with Shift; Shift may
// change at any step without the value jumping (the drag rebases). Alt is read
// once, at the first step: it chooses amount mode (with a modulation amount)
// for the whole drag, 75 pt per unit of amount.
//
// No write is ever non-finite: a NaN value drags from the range's lower end.
// Main thread only.
class KnobGesture {
public:
    // A click ended (a release without a drag). Ctrl with a default resets the
    // value; otherwise Alt+Shift with both ring bindings toggles bipolar.
    void tap(const KnobBindings& knob, Qt::KeyboardModifiers modifiers);

    // One step of a drag: `dy` is the vertical translation since the press.
    void dragChanged(const KnobBindings& knob, double dy, Qt::KeyboardModifiers modifiers);

    // The drag ended: back to idle.
    void dragEnded();

    bool isDragging() const { return dragStartValue_.has_value(); }
    bool isAdjustingAmount() const { return isAdjustingAmount_; }

private:
    std::optional<double> dragStartValue_;
    bool dragWasFine_ = false;
    double dragRebaseHeight_ = 0;
    std::optional<double> dragStartAmount_;
    bool isAdjustingAmount_ = false;
};
