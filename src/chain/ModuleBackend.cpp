/*
 * Keeps a built-in module's parameter values and exposes them by identifier, as text, as saved
 * state and to render jobs. An identifier is the row's index in the definition table, while values
 * are stored by row name in the row's own units. Normalised access converts through the row on the
 * way in and out. Saved state is a JSON object from name to value, checked as a whole before it
 * replaces anything.
 */
#include "chain/ModuleBackend.h"

#include "core/MainThreadRelease.h"
#include "chain/ModuleRenderJob.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The pattern has to match the argument types. Text beyond 127 characters is cut off.
template <typename... Arguments>
std::string format(const char* pattern, Arguments... arguments)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, arguments...);
    return text;
}

} // namespace

// Choices take precedence over the unit, and an unknown unit is shown as a plain number with two
// decimals.
std::string displayText(const ParameterDefinition& definition, double value)
{
    if (definition.choices && !definition.choices->empty()) {
        const auto last = static_cast<double>(definition.choices->size() - 1);
        // Clamping before the cast keeps the index inside the list: with three choices, a value of
        // 7 shows the last one.
        const double index = std::clamp(roundHalfAwayFromZero(value), 0.0, last);
        return (*definition.choices)[static_cast<size_t>(index)];
    }
    const std::string& unit = definition.unit;
    // The stored value is a fraction, so 0.25 reads "25%".
    if (unit == "%")
        return std::to_string(std::llround(value * 100)) + "%";
    if (unit == "Hz")
        return value >= 1000 ? format("%.1f kHz", value / 1000) : format("%.1f Hz", value);
    if (unit == "s")
        return format("%.2f s", value);
    if (unit == "x")
        return format("%.2fx", value);
    if (unit == "/s")
        return format("%.1f/s", value);
    if (unit == "~st") {
        // The cubic gives small settings finer steps: 0.5 is 24 × 0.125 = 3.0 st, while 0.2 is
        // 0.192 semitones and reads "19 ct".
        const double semitones = 24 * std::pow(std::clamp(value, 0.0, 1.0), 3);
        return semitones < 1 ? format("%.0f ct", semitones * 100) : format("%.1f st", semitones);
    }
    if (unit == "ms")
        return format("%.0f ms", value);
    if (unit == "dB")
        return format("%+.1f dB", value);
    // The sign is shown for positive values too, and a row without a decimals setting is rounded
    // to whole numbers.
    if (unit == "st" || unit == "oct" || unit == "ct")
        return format("%+.*f %s", definition.decimals.value_or(0), value, unit.c_str());
    return format("%.2f", value);
}

// Seeding every row with its default means that saveState writes a complete set even before a
// value is changed.
ModuleBackend::ModuleBackend(ModuleType type)
    : type_(type)
    , definitions_(parameterDefinitions(type))
{
    for (const ParameterDefinition& row : definitions_)
        values_[row.name] = row.defaultValue;
}

std::shared_ptr<ModuleBackend> ModuleBackend::make(ModuleType type)
{
    return makeMainThreadOwned<ModuleBackend>(type);
}

// The pointer refers into definitions_ and must not outlive this object. Null means that the
// identifier is beyond the table.
const ParameterDefinition* ModuleBackend::definition(uint64_t parameterID) const
{
    return parameterID < definitions_.size() ? &definitions_[parameterID] : nullptr;
}

double ModuleBackend::currentValue(const ParameterDefinition& row) const
{
    const auto found = values_.find(row.name);
    return found != values_.end() ? found->second : row.defaultValue;
}

// Completes with a null view, so callers have to handle the absence of an editor.
QCoro::Task<std::shared_ptr<PluginEditorView>> ModuleBackend::makeEditorViewController()
{
    co_return std::shared_ptr<PluginEditorView>();
}

std::shared_ptr<const RenderJobSource> ModuleBackend::renderJobSource()
{
    // The lambda captures copies of the table and the values. Jobs made from this source therefore
    // use the values at the time of this call, and later edits need a new source.
    return std::make_shared<FunctionRenderJobSource>(
        [type = type_, definitions = definitions_, values = values_](
            const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation) {
            return std::make_shared<ModuleRenderJob>(type, definitions, values, parameterIDs, deviation, modulation);
        });
}

std::optional<double> ModuleBackend::defaultNormalizedValue(uint64_t parameterID) const
{
    const ParameterDefinition* row = definition(parameterID);
    if (!row)
        return std::nullopt;
    return row->normalize(row->defaultValue);
}

// An unknown identifier reads as 0 here, whereas defaultNormalizedValue answers nullopt for it.
std::optional<double> ModuleBackend::normalizedValue(uint64_t parameterID) const
{
    const ParameterDefinition* row = definition(parameterID);
    if (!row)
        return 0.0;
    return row->normalize(currentValue(*row));
}

void ModuleBackend::setNormalizedValue(uint64_t parameterID, double value)
{
    const ParameterDefinition* row = definition(parameterID);
    if (!row || !std::isfinite(value))
        return;
    // A value already at that position stays as it is: a document's stored
    // value and its stored position then both come back unchanged.
    if (row->normalize(currentValue(*row)) == value)
        return;
    values_[row->name] = row->denormalize(value);
}

std::optional<std::string> ModuleBackend::displayString(uint64_t parameterID) const
{
    const ParameterDefinition* row = definition(parameterID);
    if (!row)
        return std::nullopt;
    return displayText(*row, currentValue(*row));
}

std::optional<QByteArray> ModuleBackend::saveState() const
{
    // dump throws when a string is not valid UTF-8; that becomes nullopt instead of an exception
    // for the caller.
    try {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [name, value] : values_)
            object[name] = value;
        const std::string text = object.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The current values are touched after the whole state has been read, so a refused state changes
// nothing.
bool ModuleBackend::loadState(const QByteArray& state)
{
    std::optional<ParameterValues> read = readState(definitions_, state);
    if (read)
        takeValues(std::move(*read));
    return read.has_value();
}

std::optional<ParameterValues> ModuleBackend::readState(const std::vector<ParameterDefinition>& definitions,
    const QByteArray& state)
{
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and is refused by the next check.
    const nlohmann::json object = nlohmann::json::parse(state.begin(), state.end(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    // Entries with unknown names are checked as well: one that is not a finite number refuses the
    // whole state.
    for (const auto& item : object.items()) {
        if (!item.value().is_number() || !std::isfinite(item.value().get<double>()))
            return std::nullopt;
    }
    ParameterValues values;
    // Going through the table drops unknown names and passes each stored number through its row's
    // constrain. Rows missing from the state are left out of the result.
    for (const ParameterDefinition& row : definitions) {
        const auto found = object.find(row.name);
        if (found != object.end())
            values[row.name] = row.constrain(found->get<double>());
    }
    return values;
}

// Merges instead of replacing, so a parameter absent from the given values keeps its current one.
void ModuleBackend::takeValues(ParameterValues values)
{
    for (auto& [name, value] : values)
        values_[name] = value;
}

std::vector<PluginParameterInfo> ModuleBackend::parameters() const
{
    std::vector<PluginParameterInfo> result;
    for (size_t i = 0; i < definitions_.size(); ++i) {
        const ParameterDefinition& row = definitions_[i];
        // The identifier remains the index in the full table, so hidden rows leave gaps: with row
        // 1 hidden, the list holds 0, 2 and so on.
        if (!row.isHidden)
            result.push_back({ i, row.name, row.isTrackedByDefault });
    }
    return result;
}

bool ModuleBackend::isModulatable(uint64_t parameterID) const
{
    const ParameterDefinition* row = definition(parameterID);
    return row && row->isModulatable;
}
