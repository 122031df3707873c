#include "audio/PulseStreamThread.h"

#include "audio/PreviewSource.h"
#include "core/ProcessUmask.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How often the heard position is brought up to date, in microseconds.
constexpr pa_usec_t heardTickMicroseconds = 10'000;
// Turns of the loop that serve what came during a rest; a few are enough,
// the bound only keeps a server that never stops talking from holding the
// thread there.
constexpr int maximumTurnsAfterRest = 64;

} // namespace

PulseStreamThread::PulseStreamThread(PreviewSource& source, QByteArray server, QByteArray clientName,
    int leadMilliseconds, int queueMilliseconds, EventHandler onEvent)
    : source_(source)
    , server_(std::move(server))
    , clientName_(std::move(clientName))
    , leadMilliseconds_(static_cast<pa_usec_t>(std::clamp(leadMilliseconds, 0, maximumQueueMilliseconds / 2)))
    // Deeper than the lead, or a change would have nothing queued to write over.
    , queueMilliseconds_(static_cast<pa_usec_t>(std::clamp(queueMilliseconds,
          static_cast<int>(leadMilliseconds_) + 3 * requestMilliseconds, maximumQueueMilliseconds)))
    , onEvent_(std::move(onEvent))
    , loop_(pa_mainloop_new())
    , thread_([this] { run(); })
{
}

PulseStreamThread::~PulseStreamThread()
{
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wakeUp();
    thread_.join();
    pa_mainloop_free(loop_);
}

void PulseStreamThread::open(StreamRequest request)
{
    {
        const std::lock_guard lock(mutex_);
        requested_ = std::move(request);
        requestChanged_ = true;
    }
    wakeUp();
}

void PulseStreamThread::close()
{
    {
        const std::lock_guard lock(mutex_);
        requested_.reset();
        requestChanged_ = true;
    }
    wakeUp();
}

void PulseStreamThread::rewrite()
{
    {
        const std::lock_guard lock(mutex_);
        rewriteWanted_ = true;
    }
    wakeUp();
}

void PulseStreamThread::wakeUp()
{
    pa_mainloop_wakeup(loop_);
    restEnds_.notify_one();
}

void PulseStreamThread::report(EventKind kind, uint64_t value)
{
    onEvent_({ kind, value });
}

void PulseStreamThread::run()
{
    pthread_setname_np(pthread_self(), "preview audio");
    // With a queue this short, a busy machine must not keep the thread from
    // writing: real-time scheduling at the lowest priority (below a sound
    // server's own) where the system allows it, kept from any child process.
    // Without it the thread runs as any other.
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &parameters);
    connectContext();
    const auto rest = std::chrono::milliseconds(
        static_cast<int64_t>(std::min<uint64_t>(maximumRestMilliseconds, queueMilliseconds_ / 2)));
    for (;;) {
        bool rewriteNow = false;
        bool rested = false;
        {
            std::unique_lock lock(mutex_);
            const auto asked = [this] { return quit_ || requestChanged_ || rewriteWanted_; };
            if (!asked() && canRest()) {
                restEnds_.wait_for(lock, rest, asked);
                rested = true;
            }
            if (quit_)
                break;
            if (requestChanged_) {
                wanted_ = requested_;
                requestChanged_ = false;
                if (wanted_)
                    newestGeneration_ = std::max(newestGeneration_, wanted_->generation);
            }
            rewriteNow = std::exchange(rewriteWanted_, false);
        }
        // What the server asked for during the rest is written before anything
        // else, so that a change finds the queue as deep as it would have been.
        if (rested && !serveWaiting())
            break;
        reconcile();
        if (rewriteNow)
            rewriteQueued();
        if (rested && canRest())
            continue;
        // Sleeps until the server, a timer or the main thread (a wakeup) has
        // something; every callback runs in the dispatch. Preparing empties
        // the wakeup pipe, so a request left just before it would sleep
        // unheard: one that came by then wakes the poll at once.
        if (pa_mainloop_prepare(loop_, -1) < 0)
            break;
        {
            const std::lock_guard lock(mutex_);
            if (quit_ || requestChanged_ || rewriteWanted_)
                pa_mainloop_wakeup(loop_);
        }
        if (pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
            break;
    }
    dropStream();
    dropContext();
}

bool PulseStreamThread::canRest() const
{
    if (!stream_ || !streamReady_ || streamBroken_ || contextBroken_ || placementsKnown_ != placements_)
        return false;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    return timing && timing->playing && source_.isIdle(heardFrames_);
}

bool PulseStreamThread::serveWaiting()
{
    for (int turn = 0; turn < maximumTurnsAfterRest; ++turn) {
        const int dispatched = pa_mainloop_iterate(loop_, 0, nullptr);
        if (dispatched < 0)
            return false;
        if (dispatched == 0)
            break;
    }
    return true;
}

void PulseStreamThread::reconcile()
{
    // Broken objects are let go here rather than inside their own callbacks.
    if (contextBroken_)
        dropContext();
    if (streamBroken_)
        dropStream();
    if (stream_ && (!wanted_ || wanted_->generation != streamGeneration_))
        dropStream();
    if (!wanted_ || stream_ || wanted_->generation == failedGeneration_)
        return;
    if (!context_) {
        if (wanted_->generation > reconnectAfterGeneration_)
            connectContext();
        return;
    }
    if (pa_context_get_state(context_) == PA_CONTEXT_READY)
        openStream(*wanted_);
}

void PulseStreamThread::connectContext()
{
    reconnectAfterGeneration_ = newestGeneration_;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), clientName_.constData());
    if (!context_) {
        report(EventKind::connectionFailed, reconnectAfterGeneration_);
        return;
    }
    contextWasReady_ = false;
    contextBroken_ = false;
    pa_context_set_state_callback(context_, &PulseStreamThread::contextStateChanged, this);
    // Never spawn a server: without one, the output falls back to another.
    const int connected
        = pa_context_connect(context_, server_.isEmpty() ? nullptr : server_.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
    // The client library sets the umask for a moment while it connects; the
    // same on another thread meanwhile can leave its private mask behind.
    ProcessUmask::restoreIfChanged();
    if (connected < 0) {
        // Unless the state callback has said so already.
        if (!contextBroken_) {
            contextBroken_ = true;
            report(EventKind::connectionFailed, reconnectAfterGeneration_);
        }
        return;
    }
    connectTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + connectTimeoutMilliseconds * PA_USEC_PER_MSEC,
        &PulseStreamThread::connectTimedOut, this);
}

void PulseStreamThread::dropContext()
{
    dropStream();
    if (!context_)
        return;
    pa_mainloop_api* api = pa_mainloop_get_api(loop_);
    if (connectTimer_) {
        api->time_free(connectTimer_);
        connectTimer_ = nullptr;
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    contextBroken_ = false;
}

void PulseStreamThread::contextStateChanged(pa_context* context, void* self)
{
    auto& thread = *static_cast<PulseStreamThread*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        thread.contextWasReady_ = true;
        if (thread.connectTimer_) {
            pa_mainloop_get_api(thread.loop_)->time_free(thread.connectTimer_);
            thread.connectTimer_ = nullptr;
        }
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        if (thread.contextBroken_)
            break;
        thread.contextBroken_ = true;
        // The requests made while it was tried are answered by this failure.
        thread.reconnectAfterGeneration_ = thread.newestGeneration_;
        thread.report(thread.contextWasReady_ ? EventKind::connectionLost : EventKind::connectionFailed,
            thread.reconnectAfterGeneration_);
        break;
    default:
        break;
    }
}

void PulseStreamThread::connectTimedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto& thread = *static_cast<PulseStreamThread*>(self);
    api->time_free(event);
    thread.connectTimer_ = nullptr;
    if (thread.contextWasReady_ || thread.contextBroken_)
        return;
    thread.contextBroken_ = true;
    thread.reconnectAfterGeneration_ = thread.newestGeneration_;
    thread.report(EventKind::connectionFailed, thread.reconnectAfterGeneration_);
}

void PulseStreamThread::openStream(const StreamRequest& request)
{
    streamGeneration_ = request.generation;
    streamReady_ = false;
    streamBroken_ = false;
    const pa_sample_spec spec { PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(std::max(request.sampleRate, 0)),
        static_cast<uint8_t>(std::clamp(request.channelCount, 0, static_cast<int>(PA_CHANNELS_MAX))) };
    pa_channel_map map;
    if (!pa_sample_spec_valid(&spec) || !pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT)
        || !(stream_ = pa_stream_new(context_, "Preview", &spec, &map))) {
        failedGeneration_ = request.generation;
        report(EventKind::openFailed, request.generation);
        return;
    }
    streamRate_ = static_cast<int>(spec.rate);
    frameBytes_ = static_cast<int64_t>(pa_frame_size(&spec));
    pullFrames_ = std::max<int64_t>(1, streamRate_ * pullMilliseconds / 1000);
    heardFrames_ = 0;
    serverPlayed_ = 0;
    serverOffsetFrames_ = 0;
    placements_ = 0;
    placementsKnown_ = 0;
    source_.beginStream(spec.channels, PreviewSampleType::float32);
    pa_stream_set_state_callback(stream_, &PulseStreamThread::streamStateChanged, this);
    pa_stream_set_write_callback(stream_, &PulseStreamThread::streamWantsData, this);

    // A deep queue on the server, refilled in small steps, while the device
    // buffer stays as short as one step (early requests): a rewritten queue is
    // heard after the lead, not after whatever the device holds.
    const uint32_t queueBytes = static_cast<uint32_t>(pa_usec_to_bytes(queueMilliseconds_ * PA_USEC_PER_MSEC, &spec));
    pa_buffer_attr attributes;
    attributes.maxlength = 2 * queueBytes;
    attributes.tlength = queueBytes;
    // Never held back to refill: a server that ran dry plays on, and what
    // comes too late for it is skipped, so the stream stays in time.
    attributes.prebuf = 0;
    attributes.minreq = static_cast<uint32_t>(pa_usec_to_bytes(requestMilliseconds * PA_USEC_PER_MSEC, &spec));
    attributes.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_EARLY_REQUESTS | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, request.sink.isEmpty() ? nullptr : request.sink.constData(), &attributes,
            flags, nullptr, nullptr)
        < 0) {
        dropStream();
        failedGeneration_ = request.generation;
        report(EventKind::openFailed, request.generation);
        return;
    }
    heardTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + heardTickMicroseconds, &PulseStreamThread::heardTick, this);
}

void PulseStreamThread::dropStream()
{
    if (heardTimer_) {
        pa_mainloop_get_api(loop_)->time_free(heardTimer_);
        heardTimer_ = nullptr;
    }
    streamBroken_ = false;
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    streamReady_ = false;
    // Frees what the last pulls let go.
    source_.update(heardFrames_);
}

void PulseStreamThread::streamStateChanged(pa_stream* stream, void* self)
{
    auto& thread = *static_cast<PulseStreamThread*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        thread.streamReady_ = true;
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        if (thread.streamBroken_)
            break;
        thread.streamBroken_ = true;
        thread.failedGeneration_ = thread.streamGeneration_;
        // A connection that broke takes its stream with it; its own report says so.
        if (thread.contextBroken_)
            break;
        thread.report(thread.streamReady_ ? EventKind::streamFailed : EventKind::openFailed, thread.streamGeneration_);
        break;
    default:
        break;
    }
}

void PulseStreamThread::streamWantsData(pa_stream*, size_t bytes, void* self)
{
    static_cast<PulseStreamThread*>(self)->write(bytes);
}

void PulseStreamThread::write(size_t bytes, int64_t offset, bool atRead)
{
    // The pull fills every byte asked for (silence when nothing plays), so the
    // queue never runs dry on our account.
    const auto frameBytes = static_cast<size_t>(frameBytes_);
    const auto pullBytes = static_cast<size_t>(pullFrames_) * frameBytes;
    while (bytes >= frameBytes) {
        void* data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data)
            return;
        size = std::min(size, bytes) / frameBytes * frameBytes;
        if (size == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        for (size_t at = 0; at < size; at += pullBytes)
            source_.read(static_cast<char*>(data) + at, static_cast<qint64>(std::min(pullBytes, size - at)));
        if (pa_stream_write(stream_, data, size, nullptr, offset, atRead ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE) < 0)
            return;
        offset = 0;
        atRead = false;
        bytes -= size;
    }
}

void PulseStreamThread::rewriteQueued()
{
    if (!stream_ || !streamReady_)
        return;
    const int64_t written = source_.streamFrames();
    const int64_t queued = framesOf(queueMilliseconds_ * PA_USEC_PER_MSEC, streamRate_);
    // The server keeps asking until a whole queue is written ahead of where
    // it reads, so that is where it reads now, give or take a step; its own
    // timing estimate is not used here, as on a busy server it runs ahead. A
    // server running late reads further back, and hears the change later.
    const int64_t from = std::max<int64_t>(written - queued, 0) + framesOf(leadMilliseconds_ * PA_USEC_PER_MSEC, streamRate_);
    if (!source_.startsBufferAt(from)) {
        // Written in place, from the lead on: a sound that goes on matches
        // the stream frame for frame, and changes keep their order (a fade
        // is heard before the stop that ends it).
        if (from >= written)
            return;
        source_.rewindTo(from);
        const int64_t bytes = (written - from) * frameBytes_;
        write(static_cast<size_t>(bytes), -bytes);
        return;
    }
    // A fresh start goes where the server reads next, over all it may still
    // hold: the whole queue and a step more. Where the source's frames land on
    // the server is learnt from the next timing report.
    const int64_t frames = std::min(written, queued + framesOf(requestMilliseconds * PA_USEC_PER_MSEC, streamRate_));
    if (frames <= 0)
        return;
    source_.rewindTo(written - frames);
    write(static_cast<size_t>(frames * frameBytes_), 0, true);
    ++placements_;
    requestPlacement();
}

void PulseStreamThread::requestPlacement()
{
    if (pa_operation* operation = pa_stream_update_timing_info(stream_, &PulseStreamThread::timingUpdated, this))
        pa_operation_unref(operation);
}

void PulseStreamThread::timingUpdated(pa_stream* stream, int success, void* self)
{
    auto& thread = *static_cast<PulseStreamThread*>(self);
    if (stream != thread.stream_ || thread.placementsKnown_ == thread.placements_)
        return;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (!success || !timing || timing->write_index_corrupt) {
        // A later fresh start made this report stale; ask again.
        thread.requestPlacement();
        return;
    }
    // The write index now counts every byte written, corrected for where the
    // server placed the fresh starts asked for before this report.
    thread.serverOffsetFrames_ = timing->write_index / thread.frameBytes_ - thread.source_.streamFrames();
    thread.placementsKnown_ = thread.placements_;
}

int64_t PulseStreamThread::framesOf(uint64_t usec, int sampleRate)
{
    return static_cast<int64_t>(usec / PA_USEC_PER_SEC * static_cast<uint64_t>(sampleRate)
        + usec % PA_USEC_PER_SEC * static_cast<uint64_t>(sampleRate) / PA_USEC_PER_SEC);
}

std::optional<int64_t> PulseStreamThread::serverPlayedFrames() const
{
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt)
        return std::nullopt;
    // Where the server read when it made the report, less what its device
    // held then, and what it has played since. The report's timestamp is on
    // this machine's clock (the client library sees to that for a server
    // elsewhere), so a report read late is placed where it belongs.
    int64_t frames = timing->read_index / frameBytes_ - framesOf(timing->sink_usec, streamRate_);
    if (timing->playing) {
        timeval now {};
        pa_gettimeofday(&now);
        if (pa_timeval_cmp(&now, &timing->timestamp) > 0)
            frames += framesOf(pa_timeval_diff(&now, &timing->timestamp), streamRate_);
    }
    return frames;
}

void PulseStreamThread::updateHeard()
{
    // While a fresh start's place is not known, the last position stands.
    if (stream_ && streamReady_ && placementsKnown_ == placements_) {
        if (const std::optional<int64_t> played = serverPlayedFrames()) {
            // Extrapolated between reports, the server's position runs on
            // while the server stalls, up to all that is queued. The server
            // has read no further than a queue behind what it asked for, so
            // nothing later can have been heard.
            serverPlayed_ = std::max(serverPlayed_, *played);
            const int64_t read = source_.streamFrames() - framesOf(queueMilliseconds_ * PA_USEC_PER_MSEC, streamRate_);
            heardFrames_ = std::min(serverPlayed_ - serverOffsetFrames_, read);
        }
    }
    if (const uint64_t ended = source_.update(heardFrames_))
        report(EventKind::voiceEnded, ended);
}

void PulseStreamThread::heardTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self)
{
    auto& thread = *static_cast<PulseStreamThread*>(self);
    thread.updateHeard();
    pa_context_rttime_restart(thread.context_, event, pa_rtclock_now() + heardTickMicroseconds);
}
