#pragma once

#include "engine/SampleSettings.h"

#include <QString>

#include <optional>

// The rules that keep the sampler's trim settings consistent while the user
// turns them, without widgets. Every rule takes the current settings and the
// value a knob writes and answers the whole settings to store: a region of at
// least 10 ms, fades that together fit inside it, a region mirrored when
// Reverse switches.
//
// `top` is D: the sample's duration, but at least 10 ms (topFor). It is the
// top of every knob's range and the duration of every clamp. A value that is
// not finite is refused: the settings come back unchanged.
struct SamplerSettingsRules {
    // The shortest region; Start never comes closer than this to End.
    static constexpr double minimumRegion = 0.01;
    // Auto Start's threshold, in dBFS (SampleSettings::firstOnset's).
    static constexpr long long onsetThresholdDecibels = -70;

    // D for a sample of `duration` seconds.
    static double topFor(double duration);

    static SampleSettings setStart(SampleSettings settings, double value, double top);
    static SampleSettings setEnd(SampleSettings settings, double value, double top);
    // The fades are worked out on the settings clamped to D, so settings that
    // do not fit (from a document, another sample) never give a negative fade.
    static SampleSettings setFadeIn(SampleSettings settings, double value, double top);
    static SampleSettings setFadeOut(SampleSettings settings, double value, double top);

    // Reverse switched: the clamped region mirrored about D with the fades
    // swapped, so the same stretch of audio stays selected with each fade at
    // the same end of it. Twice gives back the clamped settings.
    static SampleSettings toggleReverse(const SampleSettings& settings, double top);

    // Start moved to where the sound begins as it is played (through the Start
    // rule): the first frame above −70 dBFS, or, reversed, the last one counted
    // from the file's end. Nothing without audio or when it never rises above
    // the threshold.
    static std::optional<SampleSettings> autoStart(
        const SampleSettings& settings, const AudioBuffer* buffer, double top);

    // A knob's text: "%.3f s", or "%.2f s" for a sample of 10 s or more.
    static QString valueText(double seconds, double top);

    static QString autoStartHelp();
    static QString reverseHelp(bool reversed);
};
