/*
 * Lets a module's sound ring out by rendering it repeatedly with a longer silent pad until the
 * tail goes quiet or the length limit is reached. Every round renders the whole padded input again
 * through the callback, so nothing carries over between rounds. renderModuleWithTail feeds a
 * module renderer and the current preferences into the same loop.
 */
#include "chain/ModuleTail.h"

#include "chain/BufferOperations.h"
#include "core/AppSettings.h"
#include "core/RenderContext.h"

#include <algorithm>
#include <cmath>

TailLimits TailLimits::current()
{
    return { AppSettings::maxFileSeconds(), AppSettings::trimSilenceSeconds() };
}

AudioBufferPtr renderWithTail(const AudioBufferPtr& input, const TailLimits& limits,
    const std::function<AudioBufferPtr(const AudioBufferPtr&)>& renderOnce)
{
    // Without float samples or a positive rate, lengths cannot be converted or silence searched
    // for, so the input is rendered once, unpadded.
    if (!hasFloatChannelData(input) || !(input->sampleRate() > 0))
        return renderOnce(input);
    const int64_t inputFrames = input->frameLength();
    const double sampleRate = input->sampleRate();
    const double tailMax = std::max(0.0, limits.maxFileSeconds - static_cast<double>(inputFrames) / sampleRate);
    if (!(tailMax > 0))
        return renderOnce(input);

    // At least one frame, so a zero preference still asks for a real run of silence.
    const int64_t run = std::max<int64_t>(wholeFrames(limits.trimSilenceSeconds, sampleRate), 1);
    double pad = 1.0;
    // With a 2 s input and a 15 s limit the tail may last 13 s, so the pads are 1, 2, 4, 8 and
    // then 13 s.
    for (;;) {
        RenderContext::throwIfCancelled();
        const double padSeconds = std::min(tailMax, pad);
        AudioBufferPtr output = renderOnce(padWithSilence(input, padSeconds));
        if (!hasFloatChannelData(output))
            return truncateWithFade(output, std::min(output ? output->frameLength() : 0, inputFrames), cutFadeSeconds);

        const int64_t outputFrames = output->frameLength();
        // The search starts after the input's own frames, so a pause inside the input cannot end
        // the tail. Both bounds are held to the output's length, which may be shorter than the
        // padded input.
        const int64_t begin = std::min(inputFrames, outputFrames);
        const int64_t end = std::min(inputFrames + wholeFrames(padSeconds, sampleRate), outputFrames);
        const int64_t silence = firstSilentRun(*output, begin, end, run);
        if (silence >= 0)
            return truncateWithFade(output, std::max(silence, begin), cutFadeSeconds);
        // Checked only after the silence search, so a tail that dies out in the last round is
        // still cut where it does.
        if (padSeconds >= tailMax)
            return truncateWithFade(output, end, cutFadeSeconds);
        pad = 2 * padSeconds;
    }
}

AudioBufferPtr renderModuleWithTail(const AudioBufferPtr& input, ModuleType type, const ParameterValues& values,
    const std::optional<ModuleAutomation>& automation, const ModuleRenderer& renderer)
{
    // The limits are read once here, so a preference changed during the render cannot alter later
    // rounds.
    return renderWithTail(input, TailLimits::current(),
        [&](const AudioBufferPtr& padded) { return renderer(padded, values, automation, type); });
}
