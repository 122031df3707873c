/*
 * Runs a hosted plug-in block by block and turns its output into one cut buffer. BlockRender holds
 * the shared rule: it feeds the input plus the latency, then keeps asking for tail until silence,
 * the plug-in's own end or the tail limit stops it. The effect entry point hands its closure
 * straight to it, while the instrument one wraps its closures so that notes fall on exact frames
 * inside a block. The only state kept here between renders is the pre-roll setting, which is
 * atomic.
 */
#include "engine/OfflinePluginRendering.h"

#include "chain/BufferOperations.h"
#include "core/AppSettings.h"
#include "core/HostDiagnostics.h"
#include "core/RenderContext.h"
#include "engine/RenderPostProcessing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace {

// The one is widened to 64 bits before the shift, which a 32-bit int could not hold.
constexpr int64_t frameLimit = int64_t { 1 } << 32;

std::atomic<double>& preRollSeconds()
{
    static std::atomic<double> seconds { 0.15 };
    return seconds;
}

std::unique_ptr<AudioBuffer> makeBuffer(int channelCount, int64_t frames, double sampleRate)
{
    // Any standard exception from making the buffer reaches the caller as the one render error
    // kind.
    try {
        return std::make_unique<AudioBuffer>(channelCount, frames, sampleRate);
    } catch (const std::exception&) {
        throw PluginRenderError::couldNotAllocateOutputBuffer();
    }
}

// One render: the input and the latency fed in blocks, then the tail loop, around
// a closure that produces one block and answers whether the plug-in is done.
// "Fed" counts the frames asked for, "written" the frames kept in the output.
class BlockRender {
public:
    using Producer = std::function<bool(int64_t frameCount, AudioBuffer& block)>;

    // Checks the request and takes both buffers before the producer has run, so a refused request
    // never touches the plug-in's closure.
    BlockRender(const AudioFormat& format, int64_t inputFrames, int64_t latencyFrames, int64_t blockSize)
        : rate_(format.sampleRate)
        , channels_(format.channelCount)
        , inputFrames_(std::max<int64_t>(inputFrames, 0))
        , latencyFrames_(std::max<int64_t>(latencyFrames, 0))
        , blockSize_(blockSize)
    {
        // The negated comparison makes a NaN rate fail too; infinity needs the second test.
        if (!(rate_ > 0) || !std::isfinite(rate_) || channels_ < 1 || blockSize_ < 1 || blockSize_ >= frameLimit)
            throw PluginRenderError::couldNotAllocateOutputBuffer();
        block_ = makeBuffer(channels_, blockSize_, rate_);

        // The tail gets what the input leaves of the longest allowed sound: with a limit of 10 s,
        // 4 s of input leave 6 s and 12 s of input leave none.
        tailSeconds_ = std::max(0.0, AppSettings::maxFileSeconds() - static_cast<double>(inputFrames_) / rate_);
        tailFrames_ = wholeFrames(tailSeconds_, rate_);
        // A plug-in that claims to delay its sound by more than the longest sound a
        // render may make would only make the output buffer huge.
        if (latencyFrames_ > inputFrames_ + tailFrames_)
            throw PluginRenderError::latencyTooLong(latencyFrames_);
        feedLength_ = inputFrames_ + latencyFrames_;
        const int64_t capacity = feedLength_ + tailFrames_;
        if (capacity >= frameLimit)
            throw PluginRenderError::couldNotAllocateOutputBuffer();
        // Nothing past the frames written is ever read: the room is not cleared first.
        try {
            output_ = AudioBuffer::makeForWriting(channels_, capacity, rate_);
        } catch (const std::exception&) {
            throw PluginRenderError::couldNotAllocateOutputBuffer();
        }
    }

    AudioBuffer& block() { return *block_; }

    // Can be called once per object, because finish moves the output away.
    AudioBufferPtr run(const Producer& produce)
    {
        while (fed_ < feedLength_ && !done_)
            produceAndStore(produce, std::min(feedLength_ - fed_, blockSize_));

        // This is the total tail asked for so far, not an addition: a tail limit of 3 s is
        // approached in targets of 1, 2 and 3 s, with a search for silence between them.
        double chunkSeconds = std::min(tailSeconds_, 1.0);
        for (;;) {
            // The output has more room than was written, and that room is not cleared, so its
            // length must follow written_ before the search reads it.
            output_->setFrameLength(written_);
            const int64_t tailWritten = written_ - inputFrames_ - latencyFrames_;
            // At least one frame, so that a trim preference of zero still gives a run to look for.
            const int64_t run = std::max<int64_t>(wholeFrames(AppSettings::trimSilenceSeconds(), rate_), 1);
            const int64_t scanEnd = std::min(inputFrames_ + std::max<int64_t>(tailWritten, 0), output_->frameLength());
            bool silenceFound = false;
            int64_t cutPoint = scanEnd;
            if (scanEnd > inputFrames_) {
                const int64_t silence = firstSilentRun(*output_, inputFrames_, scanEnd, run);
                if (silence >= 0) {
                    silenceFound = true;
                    cutPoint = silence;
                }
            }
            const int64_t feedTarget = feedLength_ + std::min(tailFrames_, wholeFrames(chunkSeconds, rate_));
            // At usual rates fed_ has reached the target here only once the doubling has hit the
            // tail limit; until then each target lies beyond the last.
            if (silenceFound || done_ || tailWritten >= tailFrames_ || fed_ >= feedTarget)
                return finish(cutPoint);
            while (fed_ < feedTarget && !done_)
                produceAndStore(produce, std::min(feedTarget - fed_, blockSize_));
            chunkSeconds = std::min(tailSeconds_, 2 * chunkSeconds);
        }
    }

private:
    void produceAndStore(const Producer& produce, int64_t frameCount)
    {
        // A cancelled render stops here, within a block of its cancel.
        RenderContext::throwIfCancelled();
        // The block that comes with a true answer is still stored below; only further blocks are
        // not asked for.
        done_ = produce(frameCount, *block_);
        const int64_t produced = std::min(block_->frameLength(), frameCount);
        // With a latency of 100 and blocks of 64, the first block is dropped whole, and the second
        // loses 36 frames and keeps 28.
        const int64_t skipped = fed_ < latencyFrames_ ? latencyFrames_ - fed_ : 0;
        if (skipped < produced) {
            const int64_t count = std::min(output_->frameCapacity() - written_, produced - skipped);
            for (int c = 0; c < channels_ && count > 0; ++c)
                std::memcpy(output_->channel(c) + written_, block_->channel(c) + skipped,
                    static_cast<size_t>(count) * sizeof(float));
            written_ += std::max<int64_t>(count, 0);
        }
        // Advances by the frames asked for even when the block came back shorter, so a plug-in
        // that yields nothing still brings the loops to their end.
        fed_ += frameCount;
    }

    AudioBufferPtr finish(int64_t cutPoint)
    {
        output_->setFrameLength(written_);
        AudioBufferPtr output(std::move(output_));
        AudioBufferPtr result = truncateWithFade(output, cutPoint, cutFadeSeconds);
        // Each peak takes a scan of a whole buffer, so both are measured only for diagnostics.
        if (HostDiagnostics::isEnabled()) {
            char text[256];
            std::snprintf(text, sizeof text,
                "peak before the cut %.6f, after %.6f; framesWritten %lld, finalCutPoint %lld, originalFrameCount %lld, "
                "latencyFrames %lld",
                static_cast<double>(peakLevel(*output)), static_cast<double>(peakLevel(*result)),
                static_cast<long long>(written_), static_cast<long long>(cutPoint),
                static_cast<long long>(inputFrames_), static_cast<long long>(latencyFrames_));
            HostDiagnostics::logCategory("render-peak", text);
        }
        return result;
    }

    const double rate_;
    const int channels_;
    const int64_t inputFrames_;
    const int64_t latencyFrames_;
    const int64_t blockSize_;
    double tailSeconds_ = 0;
    int64_t tailFrames_ = 0;
    int64_t feedLength_ = 0;
    std::unique_ptr<AudioBuffer> block_;
    AudioBufferPtr output_;
    int64_t fed_ = 0;
    int64_t written_ = 0;
    bool done_ = false;
};

} // namespace

AudioBufferPtr renderEffectInBlocks(const AudioFormat& format, int64_t inputFrames, int64_t latencyFrames,
    int64_t blockSize, const EffectBlockRenderer& renderBlock)
{
    BlockRender render(format, inputFrames, latencyFrames, blockSize);
    return render.run(renderBlock);
}

AudioBufferPtr renderInstrumentInBlocks(const AudioFormat& format, int64_t frames, int64_t latencyFrames,
    int64_t blockSize, int64_t& position, size_t& nextEvent, const std::vector<TimedNoteEvent>& events,
    const NoteMessageSender& noteOn, const NoteMessageSender& noteOff, const InstrumentSegmentRenderer& renderSegment)
{
    // Segments are written to channels 0 and 1, so both must exist.
    if (format.channelCount < 2)
        throw PluginRenderError::renderFailed();
    BlockRender render(format, frames, latencyFrames, blockSize);
    // Splits each block at the event frames. For a block of 512 from position 0 with events at 0
    // and 200, the first event is sent, 200 frames are rendered, the second is sent and the other
    // 312 follow.
    return render.run([&](int64_t frameCount, AudioBuffer& block) {
        int64_t offset = 0;
        while (offset < frameCount) {
            const int64_t current = position + offset;
            // Taking the events up to and including the current frame leaves the next one at least
            // a frame ahead, so the segment below is never empty and the loop moves on. An event
            // that is already late goes out at once.
            while (nextEvent < events.size() && events[nextEvent].frame <= current) {
                const NoteEvent& event = events[nextEvent].event;
                // Counted before it is sent, so an event whose sender throws is not sent again.
                ++nextEvent;
                if (event.velocity > 0)
                    noteOn(event.pitch, event.velocity);
                else
                    noteOff(event.pitch, event.velocity);
            }
            int64_t segment = frameCount - offset;
            if (nextEvent < events.size())
                segment = std::min(segment, events[nextEvent].frame - current);
            renderSegment(segment, block.channel(0) + offset, block.channel(1) + offset);
            offset += segment;
        }
        position += frameCount;
        block.setFrameLength(frameCount);
        // An instrument never announces its own end; silence or the tail limit stops the render.
        return false;
    });
}

double notePreRollSeconds()
{
    // Relaxed order is enough, because no other data is handed over with the value.
    return preRollSeconds().load(std::memory_order_relaxed);
}

void setNotePreRollSeconds(double seconds)
{
    preRollSeconds().store(seconds, std::memory_order_relaxed);
}
