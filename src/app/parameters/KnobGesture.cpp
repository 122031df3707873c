/*
 * Translates clicks and vertical drags on a knob into writes through its bindings. The first
 * dragChanged of a gesture records the starting value and chooses between value and amount mode;
 * later steps compute from that start and the total travel instead of adding increments. dragEnded
 * must follow each drag, or the next one would continue from the old start.
 */
#include "app/parameters/KnobGesture.h"

#include "app/parameters/KnobMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pointsPerRange = 150;
constexpr double fineFactor = 0.1;
constexpr double pointsPerAmount = 75;

// The value as the knob counts from it: a NaN value counts as lower.
double startingValue(const KnobBindings& knob)
{
    const double value = knob.value.get();
    return std::isnan(value) ? knob.lower : value;
}

void writeValue(const KnobBindings& knob, double value)
{
    const double clamped = KnobMath::clampToRange(value, knob.lower, knob.upper);
    // Still needed after the clamp, because a non-finite bound can come back as the result.
    if (std::isfinite(clamped))
        knob.value.set(clamped);
}

} // namespace

void KnobGesture::tap(const KnobBindings& knob, Qt::KeyboardModifiers modifiers)
{
    // Ctrl is tested first, so Ctrl+Alt+Shift resets when there is a default and leaves the
    // bipolar flag alone.
    if (modifiers.testFlag(Qt::ControlModifier) && knob.defaultValue) {
        writeValue(knob, *knob.defaultValue);
        return;
    }
    if (knob.modulationAmount && knob.modulationBipolar && modifiers.testFlag(Qt::AltModifier)
        && modifiers.testFlag(Qt::ShiftModifier))
        knob.modulationBipolar->set(!knob.modulationBipolar->get());
}

void KnobGesture::dragChanged(const KnobBindings& knob, double dy, Qt::KeyboardModifiers modifiers)
{
    const bool fine = modifiers.testFlag(Qt::ShiftModifier);
    if (!dragStartValue_) {
        dragStartValue_ = startingValue(knob);
        dragWasFine_ = fine;
        dragRebaseHeight_ = 0;
        if (knob.modulationAmount) {
            const double amount = knob.modulationAmount->get();
            dragStartAmount_ = std::isnan(amount) ? 0.0 : amount;
            isAdjustingAmount_ = modifiers.testFlag(Qt::AltModifier);
        } else {
            dragStartAmount_.reset();
            isAdjustingAmount_ = false;
        }
    }

    if (isAdjustingAmount_ && knob.modulationAmount && dragStartAmount_) {
        // Upward travel is negative dy: from 0.2, a dy of -30 gives 0.2 + 0.4 = 0.6.
        const double amount = std::clamp(*dragStartAmount_ - dy / pointsPerAmount, -1.0, 1.0);
        if (!std::isnan(amount))
            knob.modulationAmount->set(amount);
        return;
    }

    // A change of Shift restarts the count from the present value at the present height, so this
    // step has zero travel. Otherwise the new factor would apply to the whole distance already
    // dragged.
    if (fine != dragWasFine_) {
        dragStartValue_ = startingValue(knob);
        dragRebaseHeight_ = dy;
        dragWasFine_ = fine;
    }
    double delta = (dragRebaseHeight_ - dy) * (knob.upper - knob.lower) / pointsPerRange * (fine ? fineFactor : 1.0);
    if (std::isnan(delta)) // no travel over a range too wide for a double
        delta = 0;
    // Only the written value is clamped, not the travel, so after overshooting an end the pointer
    // must first come back the same distance.
    writeValue(knob, *dragStartValue_ + delta);
}

void KnobGesture::dragEnded()
{
    // dragWasFine_ needs no reset: the first step of the next drag sets it.
    dragStartValue_.reset();
    dragRebaseHeight_ = 0;
    dragStartAmount_.reset();
    isAdjustingAmount_ = false;
}
