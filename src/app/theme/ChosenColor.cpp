/*
 * Turns a ChosenColor into its stored text and its label, and stored text back into a ChosenColor.
 * The way back compares with rawValue itself, so a new enumerator needs a case in both switches
 * and a place in allChosenColors.
 */
#include "app/theme/ChosenColor.h"

QString rawValue(ChosenColor value)
{
    switch (value) {
    case ChosenColor::green: return QStringLiteral("green");
    case ChosenColor::samplerBlue: return QStringLiteral("samplerBlue");
    case ChosenColor::color1: return QStringLiteral("color1");
    case ChosenColor::color2: return QStringLiteral("color2");
    case ChosenColor::color3: return QStringLiteral("color3");
    }
    return {};
}

QString label(ChosenColor value)
{
    switch (value) {
    case ChosenColor::green: return QStringLiteral("Green (as it was)");
    case ChosenColor::samplerBlue: return QStringLiteral("Blue of the sampler");
    case ChosenColor::color1: return QStringLiteral("GUI colour 1");
    case ChosenColor::color2: return QStringLiteral("GUI colour 2");
    case ChosenColor::color3: return QStringLiteral("GUI colour 3");
    }
    return {};
}

std::optional<ChosenColor> chosenColorFromRawValue(const QString& text)
{
    for (ChosenColor value : allChosenColors) {
        // The comparison is exact, case included: "green" is found, "Green" is not.
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}
