/*
 * Converts LFO curves between the live form, the record the document keeps and its JSON. Saving
 * runs from the record's constructor to toJson, loading from fromJson to makeCurve. Reading checks
 * only the kind of each member and falls back on the record's defaults; ranges and shape are
 * checked in makeCurve, so a record can be loaded and saved again without its numbers being
 * clamped.
 */
#include "app/document/LFOCurveData.h"

#include "app/document/DocumentFields.h"

#include <algorithm>
#include <cmath>
#include <string_view>

using DocumentFields::storedReal;

namespace {

std::string_view storedMode(LFOMode mode)
{
    return mode == LFOMode::envelope ? "envelope" : "lfo";
}

// The record stores exponent and kind separately from the switches, so the pair is looked up among
// the values these switches offer. A triplet kind stored while the triplet switch is off, for
// example, may match nothing and then gives the default value.
LFOSyncValue offeredSyncValue(int64_t exponent, LFONoteKind kind, bool triplet, bool dotted)
{
    for (const LFOSyncValue& value : LFOSyncValue::options(triplet, dotted)) {
        if (value.exponent == exponent && value.kind == kind)
            return value;
    }
    return {};
}

bool isValidShape(const std::vector<PointData>& points, const std::vector<double>& bends)
{
    // Three points make two segments and need two bends. The sum avoids subtracting from an
    // unsigned zero, and the check comes first because front() and back() need a point.
    if (points.size() < 2 || bends.size() + 1 != points.size())
        return false;
    if (points.front().x != 0 || points.back().x != 1)
        return false;
    for (size_t index = 1; index < points.size(); ++index) {
        // Negated so that a NaN position fails as well as an equal or falling one.
        if (!(points[index].x > points[index - 1].x))
            return false;
    }
    return true;
}

} // namespace

nlohmann::json PointData::toJson() const
{
    return { { "x", storedReal(x, 0) }, { "y", storedReal(y, 0) } };
}

std::optional<PointData> PointData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    return PointData { DocumentFields::real(value, "x").value_or(0), DocumentFields::real(value, "y").value_or(0) };
}

LFOCurveData::LFOCurveData(const LFOCurve& curve)
    : mode(curve.mode)
    , bends(curve.bends)
    , rateMode(curve.rateMode)
    , syncExponent(curve.syncValue.exponent)
    , syncKind(curve.syncValue.kind)
    , triplet(curve.tripletOn)
    , dotted(curve.dottedOn)
    , hz(curve.hz)
{
    // The member starts with the two points of the default curve, which would otherwise stay ahead
    // of the copied ones.
    points.clear();
    for (const LFOPoint& point : curve.points)
        points.push_back({ point.x, point.y });
}

LFOCurve LFOCurveData::makeCurve() const
{
    LFOCurve curve;
    curve.mode = mode;
    curve.rateMode = rateMode;
    curve.tripletOn = triplet;
    curve.dottedOn = dotted;
    curve.syncValue = offeredSyncValue(syncExponent, syncKind, triplet, dotted);
    // Finiteness is tested first because clamp would let NaN through: 250 becomes 100, but an
    // infinite rate becomes 1.
    curve.hz = std::clamp(std::isfinite(hz) ? hz : 1.0, 0.0, 100.0);
    // Points and bends are replaced together or not at all, so the curve keeps one bend per
    // segment. Bends of 0.5 and 0.99 arrive as 0.5 and 0.97.
    if (isValidShape(points, bends)) {
        curve.points.clear();
        for (const PointData& point : points)
            curve.points.push_back({ point.x, point.y });
        curve.bends.clear();
        for (const double bend : bends)
            curve.bends.push_back(std::clamp(bend, 0.03, 0.97));
    }
    return curve;
}

nlohmann::json LFOCurveData::toJson() const
{
    const LFOCurveData defaults;
    nlohmann::json storedPoints = nlohmann::json::array();
    for (const PointData& point : points)
        storedPoints.push_back(point.toJson());
    return {
        { "mode", storedMode(mode) },
        { "points", std::move(storedPoints) },
        { "bends", DocumentFields::storedRealList(bends, 0.5) },
        { "rateMode", rawValue(rateMode) },
        { "syncExponent", syncExponent },
        { "syncKind", rawValue(syncKind) },
        { "triplet", triplet },
        { "dotted", dotted },
        { "hz", storedReal(hz, defaults.hz) },
    };
}

std::optional<LFOCurveData> LFOCurveData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    using namespace DocumentFields;
    LFOCurveData curve;
    if (const std::optional<std::string> mode = text(value, "mode"))
        curve.mode = *mode == "envelope" ? LFOMode::envelope : LFOMode::lfo;
    // The two lists fall back separately and may then disagree: three stored points without
    // readable bends meet the single default bend, and makeCurve answers with the default shape.
    curve.points = recordList<PointData>(value, "points").value_or(curve.points);
    curve.bends = realList(value, "bends").value_or(curve.bends);
    if (const std::optional<std::string> rateMode = text(value, "rateMode"))
        curve.rateMode = lfoRateModeFromRawValue(*rateMode).value_or(LFORateMode::sync);
    curve.syncExponent = integer(value, "syncExponent").value_or(curve.syncExponent);
    if (const std::optional<std::string> kind = text(value, "syncKind"))
        curve.syncKind = lfoNoteKindFromRawValue(*kind).value_or(LFONoteKind::straight);
    curve.triplet = boolean(value, "triplet").value_or(curve.triplet);
    curve.dotted = boolean(value, "dotted").value_or(curve.dotted);
    curve.hz = real(value, "hz").value_or(curve.hz);
    return curve;
}

std::vector<LFOCurve> LFOData::makeCurves(size_t count) const
{
    std::vector<LFOCurve> result;
    for (size_t index = 0; index < count; ++index)
        result.push_back(index < curves.size() ? curves[index].makeCurve() : LFOCurve {});
    return result;
}

nlohmann::json LFOData::toJson() const
{
    nlohmann::json storedCurves = nlohmann::json::array();
    for (const LFOCurveData& curve : curves)
        storedCurves.push_back(curve.toJson());
    return { { "selectedIndex", selectedIndex }, { "curves", std::move(storedCurves) } };
}

std::optional<LFOData> LFOData::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    LFOData lfo;
    // Kept as read, even when negative or past the last curve.
    lfo.selectedIndex = DocumentFields::integer(value, "selectedIndex").value_or(lfo.selectedIndex);
    lfo.curves = DocumentFields::recordList<LFOCurveData>(value, "curves").value_or(lfo.curves);
    return lfo;
}
