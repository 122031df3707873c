#pragma once

#include <QString>

#include <array>
#include <optional>

// The colour of the name of a render that the next column grew from; the
// preference "chosenRenderColor" holds its raw value (default "green").
enum class ChosenColor { green, samplerBlue, color1, color2, color3 };

inline constexpr std::array allChosenColors { ChosenColor::green, ChosenColor::samplerBlue, ChosenColor::color1,
    ChosenColor::color2, ChosenColor::color3 };

QString rawValue(ChosenColor value);
// The Settings window's label: "Green (as it was)", "Blue of the sampler",
// "GUI colour 1" …
QString label(ChosenColor value);
// Nothing for a text that is none of the five raw values.
std::optional<ChosenColor> chosenColorFromRawValue(const QString& text);
