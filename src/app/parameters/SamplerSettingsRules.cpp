/*
 * Works out new trim settings from the current ones and one knob value, leaving the caller's copy
 * untouched. Start and End are limited against each other first and then go through the settings'
 * own clamp, while the fades and Reverse clamp first and calculate on the result. Auto Start looks
 * up a time in the audio buffer and sends it through the Start rule, so it obeys the knob's
 * limits.
 */
#include "app/parameters/SamplerSettingsRules.h"

#include <algorithm>
#include <cmath>

double SamplerSettingsRules::topFor(double duration)
{
    // std::max keeps a NaN in its first place.
    return std::isfinite(duration) ? std::max(duration, minimumRegion) : minimumRegion;
}

SampleSettings SamplerSettingsRules::setStart(SampleSettings settings, double value, double top)
{
    if (!std::isfinite(value))
        return settings;
    // The limit from End is applied last and wins: with End at 0.5, a value of 0.6 gives 0.49.
    settings.start = std::min(settings.end - minimumRegion, std::max(0.0, value));
    return settings.clamped(top);
}

SampleSettings SamplerSettingsRules::setEnd(SampleSettings settings, double value, double top)
{
    if (!std::isfinite(value))
        return settings;
    // With Start at 0.2, a value of 0.1 gives 0.21, unless top is lower.
    settings.end = std::min(top, std::max(settings.start + minimumRegion, value));
    return settings.clamped(top);
}

SampleSettings SamplerSettingsRules::setFadeIn(SampleSettings settings, double value, double top)
{
    if (!std::isfinite(value))
        return settings;
    settings = settings.clamped(top);
    // The other fade keeps its length and this one gets what is left: region 1 to 3, fade-out 0.5,
    // value 2 gives 1.5.
    settings.fadeIn = std::max(0.0, std::min(settings.end - settings.start - settings.fadeOut, std::max(0.0, value)));
    return settings;
}

SampleSettings SamplerSettingsRules::setFadeOut(SampleSettings settings, double value, double top)
{
    if (!std::isfinite(value))
        return settings;
    settings = settings.clamped(top);
    settings.fadeOut = std::max(0.0, std::min(settings.end - settings.start - settings.fadeIn, std::max(0.0, value)));
    return settings;
}

SampleSettings SamplerSettingsRules::toggleReverse(const SampleSettings& settings, double top)
{
    const SampleSettings clamped = settings.clamped(top);
    SampleSettings mirrored;
    // With top at 10, a region of 2 to 5 becomes 5 to 8.
    mirrored.start = top - clamped.end;
    mirrored.end = top - clamped.start;
    mirrored.fadeIn = clamped.fadeOut;
    mirrored.fadeOut = clamped.fadeIn;
    mirrored.reversed = !settings.reversed;
    return mirrored.clamped(top);
}

std::optional<SampleSettings> SamplerSettingsRules::autoStart(
    const SampleSettings& settings, const AudioBuffer* buffer, double top)
{
    // Reversed, Start counts from the file's end: the sound begins where its
    // last loud frame ends.
    if (settings.reversed) {
        const std::optional<double> end = SampleSettings::lastSoundEnd(buffer);
        if (!end)
            return std::nullopt;
        // With top at 10 and the last sound ending at 9.2, Start becomes 0.8.
        return setStart(settings, top - *end, top);
    }
    const std::optional<double> onset = SampleSettings::firstOnset(buffer);
    if (!onset)
        return std::nullopt;
    return setStart(settings, *onset, top);
}

QString SamplerSettingsRules::valueText(double seconds, double top)
{
    return QString::asprintf(top < 10 ? "%.3f s" : "%.2f s", seconds);
}

QString SamplerSettingsRules::autoStartHelp()
{
    return QStringLiteral("Sets Start to where the sound begins: the first sample louder than ")
        + QString::asprintf("%lld", onsetThresholdDecibels) + QStringLiteral(" dB");
}

QString SamplerSettingsRules::reverseHelp(bool reversed)
{
    return reversed ? QStringLiteral("The sample plays backwards (click for forwards)")
                    : QStringLiteral("Play the sample backwards");
}
