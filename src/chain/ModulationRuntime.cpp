/*
 * Computes modulated parameter values for a frame position. Position becomes time, time becomes a
 * phase through the curve's period, and the curve's output is scaled by the amount and added to
 * the base. The setup stays fixed after construction; the bases can change during a render and are
 * the state behind the lock.
 */
#include "chain/ModulationRuntime.h"

#include <algorithm>
#include <cmath>
#include <limits>

double modulationPeriodSeconds(const LFOCurve& curve, double quarterNoteSeconds)
{
    if (curve.rateMode == LFORateMode::hz)
        return curve.hz > 0 ? 1.0 / curve.hz : std::numeric_limits<double>::infinity();
    // A quarter-bar note with quarter notes of 0.5 s lasts 0.25 × 4 × 0.5 = 0.5 s.
    return curve.syncValue.lengthInBars() * 4.0 * quarterNoteSeconds;
}

ModulationRuntime::ModulationRuntime(ModulationSetup setup, const std::map<uint64_t, double>& bases)
    : setup_(std::move(setup))
{
    // Entry i belongs to setup item i, which lets the render path read bases without a map lookup.
    itemBases_.reserve(setup_.items.size());
    for (const ParameterModulation& item : setup_.items) {
        const auto found = bases.find(item.parameterID);
        itemBases_.push_back(found != bases.end() && std::isfinite(found->second) ? found->second : 0.0);
    }
}

std::vector<ModulationRuntime::Value> ModulationRuntime::values(int64_t position, double sampleRate) const
{
    std::vector<Value> out;
    values(position, sampleRate, out);
    return out;
}

void ModulationRuntime::values(int64_t position, double sampleRate, std::vector<Value>& out) const
{
    const size_t count = setup_.items.size();
    out.resize(count);
    {
        std::lock_guard guard(lock_);
        // The output first carries the bases, so the lock is released before the curves are
        // evaluated and one call sees a consistent set of bases.
        for (size_t i = 0; i < count; ++i)
            out[i] = { setup_.items[i].parameterID, itemBases_[i] };
    }
    if (count == 0)
        return;

    const double seconds = static_cast<double>(position) / sampleRate;
    for (size_t i = 0; i < count; ++i) {
        const ParameterModulation& item = setup_.items[i];
        const double period = modulationPeriodSeconds(item.curve, setup_.quarterNoteSeconds);
        // An infinite or zero period leaves the phase at 0, so the curve stands at its start.
        double phase = period > 0 && std::isfinite(period) ? seconds / period : 0.0;
        // Repeating curves keep the fractional part, so 2.25 cycles become 0.25; an envelope stops
        // at its end.
        if (item.curve.mode == LFOMode::lfo)
            phase -= std::floor(phase);
        else
            phase = std::min(phase, 1.0);
        double v = item.curve.value(phase);
        if (item.isBipolar)
            v = 2 * v - 1;
        const double base = out[i].second;
        // Base 0.8 with amount 0.5 and curve value 1 would reach 1.3 and is held at 1.
        const double modulated = std::clamp(base + item.amount * v, 0.0, 1.0);
        // A curve, amount or rate that is not a number must not reach a processor:
        // the parameter then stays at its base.
        out[i].second = std::isfinite(modulated) ? modulated : std::clamp(base, 0.0, 1.0);
    }
}

// Updates every item with this identifier and takes effect at the next evaluation. The base is
// stored unclamped, since the result is clamped later.
void ModulationRuntime::setBase(uint64_t parameterID, double normalizedValue)
{
    if (!std::isfinite(normalizedValue))
        return;
    std::lock_guard guard(lock_);
    for (size_t i = 0; i < setup_.items.size(); ++i) {
        if (setup_.items[i].parameterID == parameterID)
            itemBases_[i] = normalizedValue;
    }
}
