#pragma once

#include "chain/LFOCurve.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One point of a saved curve: x the position in the cycle, y the value, 0…1.
struct PointData {
    double x = 0;
    double y = 0;

    bool operator==(const PointData&) const = default;

    nlohmann::json toJson() const;
    static std::optional<PointData> fromJson(const nlohmann::json& value);
};

// One LFO curve as the document keeps it. The texts of the stored form ("lfo"
// or "envelope", "sync" or "hz", "straight", "triplet" or "dotted") are read
// into the enumerations; an unknown text reads as the first case.
struct LFOCurveData {
    LFOMode mode = LFOMode::lfo;
    std::vector<PointData> points { { 0, 1 }, { 1, 0 } };
    std::vector<double> bends { 0.5 };
    LFORateMode rateMode = LFORateMode::sync;
    int64_t syncExponent = -2;
    LFONoteKind syncKind = LFONoteKind::straight;
    bool triplet = false;
    bool dotted = false;
    double hz = 1;

    bool operator==(const LFOCurveData&) const = default;

    LFOCurveData() = default;
    explicit LFOCurveData(const LFOCurve& curve);

    // The curve, validated: a sync value the switches do not offer becomes a
    // straight quarter, the rate is finite and within 0…100 Hz, and a shape that
    // breaks the curve's rules (x strictly rising from exactly 0 to exactly 1,
    // one bend per segment) becomes the default shape; bends are clamped into
    // 0.03…0.97.
    LFOCurve makeCurve() const;

    nlohmann::json toJson() const;
    static std::optional<LFOCurveData> fromJson(const nlohmann::json& value);
};

// The LFO panel's curves and which one it shows.
struct LFOData {
    int64_t selectedIndex = 0;
    std::vector<LFOCurveData> curves;

    bool operator==(const LFOData&) const = default;

    // `count` curves: the document's in order, the default curve for each one it
    // lacks; curves beyond `count` are left out.
    std::vector<LFOCurve> makeCurves(size_t count) const;

    nlohmann::json toJson() const;
    static std::optional<LFOData> fromJson(const nlohmann::json& value);
};
