/*
 * Renders a module's modulation into point lists in the parameters' own units. Items are first
 * filtered against the definition table, then a ModulationRuntime evaluates the remaining ones at
 * evenly spaced frames. The item order of the filtered setup ties the steps together: evaluated
 * value i belongs to kept item i and to point list i.
 */
#include "chain/ModuleAutomation.h"

#include "chain/ModulationRuntime.h"

#include <algorithm>
#include <cmath>

namespace {

// A missing or non-finite value falls back to the row's default, so normalisation starts from a
// usable number.
double namedValue(const ParameterValues& values, const ParameterDefinition& definition)
{
    const auto found = values.find(definition.name);
    return found != values.end() && std::isfinite(found->second) ? found->second : definition.defaultValue;
}

} // namespace

ParameterCurves ModuleAutomation::curves(const ParameterValues& values, int64_t frameCount, double sampleRate) const
{
    ModulationSetup kept { {}, setup.quarterNoteSeconds };
    std::map<uint64_t, double> bases;
    for (const ParameterModulation& item : setup.items) {
        // The identifier is an index into the definitions, so this check has to come before the
        // lookup.
        if (item.parameterID >= definitions.size())
            continue;
        const ParameterDefinition& definition = definitions[item.parameterID];
        // One curve per parameter: a second item for the same row would double its points.
        if (!definition.isModulatable || bases.contains(item.parameterID))
            continue;
        kept.items.push_back(item);
        // The runtime works on normalised bases. The map also records which rows are already
        // taken, which the check above relies on.
        bases[item.parameterID] = definition.normalize(namedValue(values, definition));
    }
    if (kept.items.empty())
        return {};

    ModulationRuntime runtime(kept, bases);
    // With 128 frames per point, 1000 frames give 7 + 2 = 9 points, the last at frame 1024. A
    // negative frame count is treated as 0 and still gives two points.
    const int64_t pointCount = std::max<int64_t>(frameCount, 0) / ParameterCurve::framesPerPoint + 2;

    ParameterCurves result;
    // Inserting into a std::map does not move its existing elements, so these pointers stay valid
    // while further curves are added.
    std::vector<std::vector<double>*> pointsOfItem;
    pointsOfItem.reserve(kept.items.size());
    for (const ParameterModulation& item : kept.items) {
        const ParameterDefinition& definition = definitions[item.parameterID];
        ParameterCurve& curve = result[definition.name];
        curve.constant = namedValue(values, definition);
        curve.points.emplace();
        curve.points->reserve(static_cast<size_t>(pointCount));
        pointsOfItem.push_back(&*curve.points);
    }

    std::vector<ModulationRuntime::Value> evaluated;
    for (int64_t j = 0; j < pointCount; ++j) {
        runtime.values(j * ParameterCurve::framesPerPoint, sampleRate, evaluated);
        for (size_t i = 0; i < evaluated.size(); ++i) {
            const ParameterDefinition& definition = definitions[evaluated[i].first];
            pointsOfItem[i]->push_back(definition.unsnappedValue(evaluated[i].second));
        }
    }
    return result;
}

// A name found in neither map gives a constant 0, not the definition's default, because no table
// is available here.
ParameterCurve curveForParameter(std::string_view name, const ParameterValues& values, const ParameterCurves& curves)
{
    if (const auto found = curves.find(name); found != curves.end())
        return found->second;
    const auto value = values.find(name);
    return { value != values.end() ? value->second : 0.0, std::nullopt };
}
