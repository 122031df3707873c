#pragma once

#include "chain/LFOSyncValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether a curve repeats (the phase wraps at 1) or runs once (the phase holds at 1).
enum class LFOMode { lfo, envelope };
std::string_view rawValue(LFOMode mode);
std::optional<LFOMode> lfoModeFromRawValue(std::string_view text);

// Rate as a note value at the project tempo, or in hertz.
enum class LFORateMode { sync, hz };
std::string_view rawValue(LFORateMode mode);
std::optional<LFORateMode> lfoRateModeFromRawValue(std::string_view text);

// A point of a curve: x is the phase, y the output value, both in 0…1.
struct LFOPoint {
    double x = 0;
    double y = 0;

    bool operator==(const LFOPoint&) const = default;
};

// A drawn modulation shape: a polyline from phase 0 to phase 1 whose segments can
// be bent, played as a repeating LFO or a one-shot envelope.
//
// A plain value: evaluation is pure and runs on render threads on copies; the
// editing operations are the curve editor's and keep the points' invariants (first
// x 0, last x 1, x strictly rising, at least two points, one bend per segment).
struct LFOCurve {
    LFOMode mode = LFOMode::lfo;
    std::vector<LFOPoint> points { { 0, 1 }, { 1, 0 } };
    // One per segment. 0.5 is straight; below bows the segment to start slowly,
    // above to start fast. The bend is the relative height of the segment's midpoint.
    std::vector<double> bends { 0.5 };
    LFORateMode rateMode = LFORateMode::sync;
    LFOSyncValue syncValue;
    bool tripletOn = false;
    bool dottedOn = false;
    // Cycles per second in hz rate mode.
    double hz = 1.0;

    bool operator==(const LFOCurve&) const = default;

    // The value at phase t (clamped into 0…1). Safe on any thread.
    double value(double phase) const;
    // The value at fraction u of segment i's width. Safe on any thread.
    double segmentValue(size_t segment, double fraction) const;

    // The three edits below ignore a non-finite coordinate or value.
    void movePoint(size_t index, double x, double y);
    // `value` is the curve value where the segment's bend handle was dropped.
    void setBend(size_t segment, double value);
    void insertPoint(double x, double y);
    void removePoint(size_t index);
    void setTripletOn(bool on);
    void setDottedOn(bool on);

    // The speed text under the speed knob.
    std::string rateLabel(bool inSeconds) const;
};
