/*
 * Copies a buffer into a new one back to front, in blocks so that a cancel can be noticed between
 * them.
 */
#include "chain/modules/ReverseProcessor.h"

#include "chain/BufferOperations.h"
#include "chain/modules/ProcessorSupport.h"

#include <algorithm>

AudioBufferPtr reverseBuffer(const AudioBufferPtr& input)
{
    if (!hasFloatChannelData(input))
        return input;
    AudioBufferPtr output = makeProcessorOutput(input);
    if (!output)
        return input;
    const int64_t frames = input->frameLength();
    for (int64_t first = 0; first < frames; first += cancelCheckFrames) {
        stopAtCancel(first);
        // Block [first, end) lands mirrored at the other end: of 10 frames, 0…3 go to 6…9, with
        // frame 0 last.
        const int64_t end = std::min(frames, first + cancelCheckFrames);
        for (int c = 0; c < input->channelCount(); ++c)
            std::reverse_copy(input->channel(c) + first, input->channel(c) + end, output->channel(c) + (frames - end));
    }
    return output;
}
