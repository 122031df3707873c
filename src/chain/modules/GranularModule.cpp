/*
 * Lists the granular controls with their units, ranges, defaults and flags, as a new vector on
 * each call. granularSettings looks values up by these exact names, so a renamed entry must change
 * there too. It reads the modulatable entries as curves and the others as single constants.
 */
#include "chain/modules/GranularModule.h"

std::vector<ParameterDefinition> granularParameterDefinitions()
{
    // Built ahead of the list because decimals is set on the finished definition.
    ParameterDefinition tune = makeParameter("Tune", "st", -24, 24, 0, std::nullopt, modulatable | trackedByDefault);
    tune.decimals = 2;
    // Choice order matters: granularSettings casts the Scale and Envelope indices straight to
    // their enums, so Envelope 5 is rampDown. Grains and Length both span a factor of 200 (1000 /
    // 5 for Length), which the renderer's logarithmic mapping relies on. The Custom Notes default
    // is 1 + 4 + 16 + 32 + 128 + 512 + 2048, so semitones 0, 2, 4, 5, 7, 9 and 11.
    return {
        makeParameter("Position", "%", 0, 1, 0.5, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Pos Random", "%", 0, 1, 0.1, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Scan", "%", -2, 2, 0, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Grains", "/s", 1, 200, 20, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeParameter("Grains Random", "%", 0, 1, 0.2, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Length", "ms", 5, 1000, 100, std::nullopt, logarithmic | modulatable | trackedByDefault),
        makeParameter("Length Random", "%", 0, 1, 0.2, std::nullopt, modulatable | trackedByDefault),
        tune,
        makeParameter("Tune Random", "~st", 0, 1, 0.15, std::nullopt, modulatable | trackedByDefault),
        makeChoiceParameter("Quantize", { "Off", "Scale", "Custom" }, 0, trackedByDefault),
        makeChoiceParameter("Scale",
            { "Chromatic", "Major", "Minor", "Pentatonic", "Octaves + Fifths", "Octaves" }, 1, trackedByDefault),
        makeChoiceParameter("Direction", { "Forward", "Reverse", "Random" }, 2, trackedByDefault),
        makeChoiceParameter("Envelope",
            { "Sine²", "Half Sine", "Trapezoid", "Triangle", "Rounded Rect", "Ramp Down", "Ramp Up" }, 5,
            trackedByDefault),
        makeParameter("Width", "%", 0, 1, 0.6, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Level", "dB", -24, 12, 0, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Level Random", "%", 0, 1, 0.2, std::nullopt, modulatable | trackedByDefault),
        makeParameter("Duration", "s", 1, 15, 4, std::nullopt, trackedByDefault),
        makeParameter("Custom Notes", "", 0, 4095, 2741, 1.0, hidden),
        makeParameter("Fade In", "s", 0, 15, 0, std::nullopt, 0),
        makeParameter("Fade Out", "s", 0, 15, 0, std::nullopt, 0),
    };
}
