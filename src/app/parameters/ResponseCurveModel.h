#pragma once

#include "chain/ModuleType.h"
#include "chain/ParameterDefinition.h"

#include <QPointF>
#include <QPolygonF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class PluginModuleInstance;

// The response curve of a built-in filter or EQ slot, without a widget: the
// scales (20 Hz … 20 kHz over the width, logarithmic; the floor … +30 dB over
// the height, y down), the curve from the module's own response functions at
// 44.1 kHz, the handles that stand for the filter's cutoff and resonance or
// each active EQ band, and the writes a handle's move makes through the
// slot's backend (each raises parameterRevision). Values are read afresh from
// the backend every time. Main thread only.
class ResponseCurveModel {
public:
    struct Handle {
        // 1 for the filter; the band's number 1…8 for the EQ.
        int id = 0;
        QPointF point;
    };

    static constexpr double lowestFrequency = 20;
    static constexpr double highestFrequency = 20000;
    static constexpr double topLevel = 30;
    static constexpr double sampleRate = 44100;
    // How far from a handle's centre a press still grabs it, in points.
    static constexpr double grabDistance = 14;

    // `type` is filter or eq; any other type shows no curve and no handle.
    ResponseCurveModel(std::shared_ptr<PluginModuleInstance> slot, ModuleType type);

    ModuleType type() const { return type_; }
    // -48 dB for the filter, -30 dB for the EQ.
    double floorLevel() const;

    static double x(double frequency, double width);
    static double frequency(double x, double width);
    double y(double level, double height) const;

    // Parameter name → value, one entry per row of the module's table.
    ParameterValues currentValues() const;
    // The frequencies the curve is drawn at: N + 1 of them, N = max(50, ⌊w/2⌋).
    static std::vector<double> frequencies(double width);
    // The response as a polyline over the view; empty for other modules.
    QPolygonF curve(const ParameterValues& values, double width, double height) const;
    std::vector<Handle> handles(const ParameterValues& values, double width, double height) const;
    // The id of the handle nearest `point` within grabDistance (the first on a tie).
    static std::optional<int> handleAt(const std::vector<Handle>& handles, QPointF point);

    // Moves handle `id` to `position` in a view of `width` × `height`: the
    // frequency, then the resonance (filter), a band's gain (bells and shelves,
    // unless `alternative`) or its Q. Nothing in a view without area.
    void moveHandle(int id, QPointF position, double width, double height, bool alternative) const;
    // Writes the first row named `name`; nothing for an unknown name or a
    // value that is not finite.
    void setValue(const std::string& name, double value) const;

private:
    const ParameterDefinition* definition(const std::string& name) const;

    std::shared_ptr<PluginModuleInstance> slot_;
    ModuleType type_;
    std::vector<ParameterDefinition> definitions_;
};
