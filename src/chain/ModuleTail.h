#pragma once

#include "chain/ModuleProcessor.h"

#include <functional>

// The two preferences that bound a tail.
struct TailLimits {
    // Longest sound a render may make.
    double maxFileSeconds = 15;
    // Silence that ends a tail.
    double trimSilenceSeconds = 0.3;

    // The user's current preferences. Safe on any thread.
    static TailLimits current();
};

// Renders a module whose output outlasts its input (echoes, reverberation) and lets
// it ring out: the input is rendered with 1 s of silence appended, then 2, 4, 8 …
// (the last capped so the sound stays within maxFileSeconds), each round from
// scratch, until the tail falls silent for trimSilenceSeconds. The result is cut
// where that silence begins (or at the cap) with a 0.05 s fade. An input that
// already fills maxFileSeconds is rendered once as it is.
// Called on a render thread.
AudioBufferPtr renderWithTail(const AudioBufferPtr& input, const TailLimits& limits,
    const std::function<AudioBufferPtr(const AudioBufferPtr&)>& renderOnce);

// renderWithTail of a module with the user's current limits. Called on a render thread.
AudioBufferPtr renderModuleWithTail(const AudioBufferPtr& input, ModuleType type, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, const ModuleRenderer& renderer = renderModule);
