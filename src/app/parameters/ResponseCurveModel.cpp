/*
 * Converts between a module's parameter values and points in the view, in both directions.
 * currentValues turns the backend's normalized positions into real values, which curve and handles
 * place with the x and y scales. In the other direction handleAt finds the id under a press, and
 * moveHandle turns a position into values that setValue normalizes and writes. A row's place in
 * definitions_ is the parameter index for both reading and writing, so the order of the table
 * matters.
 */
#include "app/parameters/ResponseCurveModel.h"

#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "chain/modules/EQProcessor.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The ratio is 1000, three decades, so each third of the width covers a factor of ten.
constexpr double frequencySpan = ResponseCurveModel::highestFrequency / ResponseCurveModel::lowestFrequency;

bool isShelfOrBell(EQProcessor::BandType type)
{
    using EQProcessor::BandType;
    // These types have a gain, which sets their handle's height; handles and moveHandle use Q for
    // the others and must agree on this choice.
    return type == BandType::bell || type == BandType::lowShelf || type == BandType::highShelf;
}

} // namespace

ResponseCurveModel::ResponseCurveModel(std::shared_ptr<PluginModuleInstance> slot, ModuleType type)
    : slot_(std::move(slot))
    , type_(type)
    , definitions_(parameterDefinitions(type))
{
}

double ResponseCurveModel::floorLevel() const { return type_ == ModuleType::filter ? -48 : -30; }

double ResponseCurveModel::x(double frequency, double width)
{
    // At width 300, 200 Hz gives log 10 / log 1000 = 1/3 and lands at 100. The frequency must be
    // above zero; results outside the view are not clamped.
    return std::log(frequency / lowestFrequency) / std::log(frequencySpan) * width;
}

double ResponseCurveModel::frequency(double x, double width)
{
    // The inverse of x: the middle of the view gives 20 · √1000, about 632 Hz.
    return lowestFrequency * std::pow(frequencySpan, x / width);
}

double ResponseCurveModel::y(double level, double height) const
{
    const double floor = floorLevel();
    // Levels beyond the scale stick to the edge. For the EQ 0 dB lies at half height; for the
    // filter, with its lower floor, at about 0.38 of the height from the top.
    return (1 - (std::clamp(level, floor, topLevel) - floor) / (topLevel - floor)) * height;
}

ParameterValues ResponseCurveModel::currentValues() const
{
    ParameterValues values;
    const std::shared_ptr<PluginBackend>& backend = slot_->backend();
    for (size_t index = 0; index < definitions_.size(); ++index) {
        const ParameterDefinition& row = definitions_[index];
        // Without a backend, or without a value for this index, the row reads as position 0, the
        // low end of its normalized scale, so each name still gets an entry.
        const double position = backend ? backend->normalizedValue(index).value_or(0.0) : 0.0;
        values[row.name] = row.denormalize(position);
    }
    return values;
}

std::vector<double> ResponseCurveModel::frequencies(double width)
{
    // Width 300 gives 150 steps and 151 points, two apart; width 40 still gets 50 steps. The
    // minimum also keeps the divisions by the count valid.
    const int count = std::max(50, static_cast<int>(std::floor(width / 2)));
    std::vector<double> result;
    result.reserve(static_cast<size_t>(count) + 1);
    for (int k = 0; k <= count; ++k)
        result.push_back(lowestFrequency * std::pow(frequencySpan, static_cast<double>(k) / count));
    return result;
}

QPolygonF ResponseCurveModel::curve(const ParameterValues& values, double width, double height) const
{
    if (type_ != ModuleType::filter && type_ != ModuleType::eq)
        return {};
    const std::vector<double> at = frequencies(width);
    const std::vector<double> levels = type_ == ModuleType::filter
        ? EQProcessor::filterResponse(values, at, sampleRate)
        : EQProcessor::eqResponse(values, at, sampleRate);
    // The frequencies are evenly spaced on the logarithmic scale, so equal steps in x match them
    // without calling x for each point.
    const auto count = static_cast<double>(at.size() - 1);
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(levels.size()));
    for (size_t k = 0; k < levels.size(); ++k)
        points.append({ static_cast<double>(k) * width / count, y(levels[k], height) });
    return points;
}

std::vector<ResponseCurveModel::Handle> ResponseCurveModel::handles(
    const ParameterValues& values, double width, double height) const
{
    const auto valueOf = [&values](const std::string& name) -> std::optional<double> {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
    std::vector<Handle> result;
    if (type_ == ModuleType::filter) {
        const double cutoff = valueOf("Cutoff").value_or(1000);
        double resonance = 0;
        if (const ParameterDefinition* row = definition("Resonance"))
            resonance = row->normalize(valueOf("Resonance").value_or(0.3));
        // The height is the normalized resonance, not a level in dB: 0 sits at the bottom and 1 at
        // the top.
        result.push_back({ 1, { x(cutoff, width), (1 - resonance) * height } });
    } else if (type_ == ModuleType::eq) {
        const std::array<EQProcessor::Band, EQProcessor::bandCount> bands = EQProcessor::bands(values);
        for (int number = 1; number <= EQProcessor::bandCount; ++number) {
            const EQProcessor::Band& band = bands[static_cast<size_t>(number - 1)];
            // Bands that are off leave no entry, so a handle's place in the list can differ from
            // its id. With band 1 off, the first handle may have id 2.
            if (band.type == EQProcessor::BandType::off)
                continue;
            double top = y(band.gain, height);
            if (!isShelfOrBell(band.type)) {
                const ParameterDefinition* row = definition(std::to_string(number) + " Q");
                top = (1 - (row ? row->normalize(band.q) : 0)) * height;
            }
            result.push_back({ number, { x(band.frequency, width), top } });
        }
    }
    return result;
}

std::optional<int> ResponseCurveModel::handleAt(const std::vector<Handle>& handles, QPointF point)
{
    std::optional<int> nearest;
    // Starting at the limit, the strict test alone would miss a handle exactly 14 points away; the
    // second condition accepts it while none has been found.
    double nearestDistance = grabDistance;
    for (const Handle& handle : handles) {
        const QPointF offset = handle.point - point;
        const double distance = std::hypot(offset.x(), offset.y());
        // Strictly nearer: on a tie the earlier handle stays.
        if (distance < nearestDistance || (!nearest && distance <= grabDistance)) {
            nearest = handle.id;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void ResponseCurveModel::moveHandle(int id, QPointF position, double width, double height, bool alternative) const
{
    // A view without area has no scale: no edit rather than a NaN.
    if (!(width > 0) || !(height > 0))
        return;
    // Clamping keeps a drag beyond the view at the end of the scale: at width 300, x = 400 gives
    // 20 kHz.
    const double frequency = lowestFrequency * std::pow(frequencySpan, std::clamp(position.x() / width, 0.0, 1.0));
    const double t = std::clamp(1 - position.y() / height, 0.0, 1.0);
    if (type_ == ModuleType::filter) {
        setValue("Cutoff", frequency);
        setValue("Resonance", t);
        return;
    }
    if (type_ != ModuleType::eq)
        return;
    const std::string number = std::to_string(id);
    setValue(number + " Freq", frequency);
    // Ids start at 1 and band indexes at 0. The band is read afresh because its present type
    // decides whether the height means gain or Q.
    const EQProcessor::Band band = EQProcessor::band(id - 1, currentValues());
    if (isShelfOrBell(band.type) && !alternative) {
        // For the EQ, t = 0.75 gives -30 + 0.75 · 60 = 15 dB.
        setValue(number + " Gain", floorLevel() + t * (topLevel - floorLevel()));
        return;
    }
    if (const ParameterDefinition* row = definition(number + " Q"))
        setValue(row->name, row->unsnappedValue(t));
}

void ResponseCurveModel::setValue(const std::string& name, double value) const
{
    const ParameterDefinition* row = definition(name);
    if (!row || !std::isfinite(value))
        return;
    // The row points into definitions_ itself, so the pointer difference is the parameter's index,
    // the same one currentValues reads with. A pointer to a copied row would break this.
    slot_->tracking().setParameterValue(static_cast<uint64_t>(row - definitions_.data()), row->normalize(value));
}

const ParameterDefinition* ResponseCurveModel::definition(const std::string& name) const
{
    const auto found = std::find_if(definitions_.begin(), definitions_.end(),
        [&name](const ParameterDefinition& row) { return row.name == name; });
    // The pointer stays valid because definitions_ is filled in the constructor and not changed by
    // the other methods.
    return found == definitions_.end() ? nullptr : &*found;
}
