/*
 * Supplies the LFO panel with its tabs, menus and texts, and carries its edits back to the LFO
 * state. Reads and edits go through shownIndex, which limits the stored selection to the visible
 * tabs, so the lit tab and the curve being edited agree. Edits copy the shown curve, change the
 * copy and store it whole. The speed knob has its own pair of conversions, speedKnobPosition and
 * speedFromKnob, which must remain inverses of each other.
 */
#include "app/parameters/LFOPanelRules.h"

#include "app/parameters/KnobCardRules.h"
#include "chain/LFOState.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double highestHz = 100;

} // namespace

LFOPanelRules::LFOPanelRules(LFOState& state)
    : state_(state)
{
}

int LFOPanelRules::visibleCount() const
{
    return LFOState::visibleCount(state_.connectedIndices());
}

int LFOPanelRules::shownIndex() const
{
    // With 3 visible tabs, a stored selection of 5 shows index 2. The stored value itself is not
    // changed. The clamp needs at least one visible tab.
    return std::clamp(state_.selectedIndex(), 0, visibleCount() - 1);
}

const LFOCurve& LFOPanelRules::shownCurve() const
{
    return state_.curves()[static_cast<size_t>(shownIndex())];
}

std::vector<LFOPanelRules::Tab> LFOPanelRules::tabs() const
{
    std::vector<Tab> tabs;
    const int count = visibleCount();
    // A selection beyond the tabs shows the last tab's curve: that tab is lit.
    const int shown = shownIndex();
    for (int index = 0; index < count; ++index) {
        const int connections = state_.connectionCount(index);
        // No connections give an empty optional rather than a count of 0.
        tabs.push_back({ index, shown == index,
            connections > 0 ? std::optional<int>(connections) : std::nullopt });
    }
    return tabs;
}

void LFOPanelRules::selectTab(int index)
{
    // Stored as given; shownIndex applies the limit when reading.
    state_.setSelectedIndex(index);
}

std::vector<LFOPanelRules::MenuEntry> LFOPanelRules::connectionMenu(int index) const
{
    std::vector<MenuEntry> entries;
    for (const LFOConnection& connection : state_.connections()) {
        // Entries keep the order of the state's connection list, and each carries its own
        // connection's disconnect along with the text.
        if (connection.lfoIndex != index)
            continue;
        entries.push_back({ QString::fromStdString(connection.slotText) + QStringLiteral("  ")
                + QString::fromStdString(connection.pluginName) + QStringLiteral("  ")
                + QString::fromStdString(connection.parameterName),
            connection.disconnect });
    }
    return entries;
}

QString LFOPanelRules::tabLabel(int index, bool compact)
{
    // Labels count from one: index 2 reads "3" when compact and "LFO3" otherwise. The drag payload
    // keeps the zero-based index.
    const QString number = QString::number(index + 1);
    return compact ? number : QStringLiteral("LFO") + number;
}

QString LFOPanelRules::dragPayload(int index)
{
    return KnobCardRules::lfoPayload(index);
}

void LFOPanelRules::editShown(const std::function<void(LFOCurve&)>& edit)
{
    LFOCurve curve = shownCurve();
    edit(curve);
    // The index is worked out again here, so an edit must not alter the selection or the
    // connections; otherwise the copy could be stored under another LFO.
    state_.setCurve(shownIndex(), curve);
}

void LFOPanelRules::setCurve(const LFOCurve& curve)
{
    state_.setCurve(shownIndex(), curve);
}

void LFOPanelRules::setMode(LFOMode mode)
{
    editShown([mode](LFOCurve& curve) { curve.mode = mode; });
}

void LFOPanelRules::toggleRateMode()
{
    editShown([](LFOCurve& curve) {
        // Only the mode flips. The hertz and note values both stay in the curve, so switching back
        // finds the earlier speed.
        curve.rateMode = curve.rateMode == LFORateMode::sync ? LFORateMode::hz : LFORateMode::sync;
    });
}

void LFOPanelRules::toggleTriplet()
{
    editShown([](LFOCurve& curve) { curve.setTripletOn(!curve.tripletOn); });
}

void LFOPanelRules::toggleDotted()
{
    editShown([](LFOCurve& curve) { curve.setDottedOn(!curve.dottedOn); });
}

void LFOPanelRules::applyShape(LFOShape shape)
{
    // Replaces the outline alone, leaving mode and rate as they were. Points and bends must be
    // exchanged together, since each bend belongs to the segment between two neighbouring points.
    editShown([shape](LFOCurve& curve) {
        LFOShapePreset chosen = preset(shape);
        curve.points = std::move(chosen.points);
        curve.bends = std::move(chosen.bends);
    });
}

double LFOPanelRules::speedKnobPosition(const LFOCurve& curve)
{
    // The inverse of the cube in speedFromKnob: 12.5 Hz gives the cube root of 0.125, which is
    // 0.5.
    if (curve.rateMode == LFORateMode::hz)
        return std::cbrt(curve.hz / highestHz);
    // The position depends on the triplet and dotted flags, because they select the list that is
    // searched. A value not in that list shows as 0.
    const std::vector<LFOSyncValue> options = LFOSyncValue::options(curve.tripletOn, curve.dottedOn);
    const auto found = std::find(options.begin(), options.end(), curve.syncValue);
    return found == options.end() ? 0.0 : static_cast<double>(found - options.begin());
}

std::pair<double, double> LFOPanelRules::speedKnobRange(const LFOCurve& curve)
{
    if (curve.rateMode == LFORateMode::hz)
        return { 0, 1 };
    const auto count = LFOSyncValue::options(curve.tripletOn, curve.dottedOn).size();
    // At least 1 wide, as KnobMath::normalizedValue treats an empty range as 0 throughout.
    // Fourteen options give 0 to 13.
    return { 0, std::max(1.0, static_cast<double>(count) - 1) };
}

std::optional<LFOCurve> LFOPanelRules::speedFromKnob(const LFOCurve& curve, double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    LFOCurve changed = curve;
    if (curve.rateMode == LFORateMode::hz) {
        const double g = std::clamp(value, 0.0, 1.0);
        // The cube gives slow speeds more of the knob's travel: the lower half covers 0 to 12.5
        // Hz, the upper half the rest up to 100.
        changed.hz = highestHz * g * g * g;
    } else {
        const std::vector<LFOSyncValue> options = LFOSyncValue::options(curve.tripletOn, curve.dottedOn);
        const double last = static_cast<double>(options.size()) - 1;
        // Rounded and clamped before the cast, so the index stays within the list, which must not
        // be empty.
        const auto index = static_cast<size_t>(std::clamp(std::round(value), 0.0, last));
        changed.syncValue = options[index];
    }
    // Reports nothing when the curve stays the same, so small movements within one note value
    // cause no write: 3.2 and 3.4 both select option 3.
    if (changed == curve)
        return std::nullopt;
    return changed;
}

void LFOPanelRules::setSpeedFromKnob(double value)
{
    if (const std::optional<LFOCurve> changed = speedFromKnob(shownCurve(), value))
        setCurve(*changed);
}

QString LFOPanelRules::unitLabel(const LFOCurve& curve, bool inSeconds)
{
    if (curve.rateMode == LFORateMode::sync)
        return QStringLiteral("BPM");
    return inSeconds ? QStringLiteral("Sec") : QStringLiteral("Hz");
}

QString LFOPanelRules::unitHelp(const LFOCurve& curve, bool inSeconds)
{
    // In sync mode inSeconds doesn't describe the current unit; it names the one a click leads to.
    if (curve.rateMode == LFORateMode::sync)
        return QStringLiteral("Speed in note values at the project tempo (click for %1)")
            .arg(inSeconds ? QStringLiteral("seconds") : QStringLiteral("Hz"));
    return inSeconds ? QStringLiteral("Speed as the time of one run, in seconds (click for BPM)")
                     : QStringLiteral("Speed in hertz, 0–100 (click for BPM)");
}

QString LFOPanelRules::speedHelp(const LFOCurve& curve, bool inSeconds)
{
    if (curve.rateMode == LFORateMode::sync)
        return QStringLiteral("One run of the curve lasts this note value");
    return inSeconds ? QStringLiteral("The time one run of the curve takes") : QStringLiteral("Runs of the curve per second");
}

QString LFOPanelRules::shapeTitle(LFOShape shape)
{
    return QString::fromUtf8(rawValue(shape));
}
