#include "audio/PulseStreamThread.h"

#include "audio/PreviewSource.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace {

// How often the heard position is brought up to date, in microseconds.
constexpr pa_usec_t heardTickMicroseconds = 10'000;

} // namespace

PulseStreamThread::PulseStreamThread(
    PreviewSource& source, QByteArray server, QByteArray clientName, int queueMilliseconds, EventHandler onEvent)
    : source_(source)
    , server_(std::move(server))
    , clientName_(std::move(clientName))
    , queueMilliseconds_(static_cast<pa_usec_t>(std::max(queueMilliseconds, 3 * requestMilliseconds)))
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
    pa_mainloop_wakeup(loop_);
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
    pa_mainloop_wakeup(loop_);
}

void PulseStreamThread::close()
{
    {
        const std::lock_guard lock(mutex_);
        requested_.reset();
        requestChanged_ = true;
    }
    pa_mainloop_wakeup(loop_);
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
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (quit_)
                break;
            if (requestChanged_) {
                wanted_ = requested_;
                requestChanged_ = false;
                if (wanted_)
                    newestGeneration_ = std::max(newestGeneration_, wanted_->generation);
            }
        }
        reconcile();
        // Sleeps until the server, a timer or the main thread (a wakeup) has
        // something; every callback runs in here.
        if (pa_mainloop_iterate(loop_, 1, nullptr) < 0)
            break;
    }
    dropStream();
    dropContext();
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
        report(EventKind::connectionFailed);
        return;
    }
    contextWasReady_ = false;
    contextBroken_ = false;
    pa_context_set_state_callback(context_, &PulseStreamThread::contextStateChanged, this);
    // Never spawn a server: without one, the output falls back to another.
    if (pa_context_connect(context_, server_.isEmpty() ? nullptr : server_.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        contextBroken_ = true;
        report(EventKind::connectionFailed);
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
        thread.reconnectAfterGeneration_ = thread.newestGeneration_;
        thread.report(thread.contextWasReady_ ? EventKind::connectionLost : EventKind::connectionFailed);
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
    thread.report(EventKind::connectionFailed);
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
    heardFrames_ = 0;
    source_.beginStream(spec.channels, PreviewSampleType::float32);
    pa_stream_set_state_callback(stream_, &PulseStreamThread::streamStateChanged, this);
    pa_stream_set_write_callback(stream_, &PulseStreamThread::streamWantsData, this);

    // A short queue, counted through to the device (the server sets its own
    // latency to match), refilled in small steps.
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(queueMilliseconds_ * PA_USEC_PER_MSEC, &spec));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(pa_usec_to_bytes(requestMilliseconds * PA_USEC_PER_MSEC, &spec));
    attributes.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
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

void PulseStreamThread::write(size_t bytes)
{
    // The pull fills every byte asked for (silence when nothing plays), so the
    // queue never runs dry on our account.
    const auto frameBytes = static_cast<size_t>(frameBytes_);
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
        source_.read(static_cast<char*>(data), static_cast<qint64>(size));
        if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= size;
    }
}

int64_t PulseStreamThread::framesOf(uint64_t usec, int sampleRate)
{
    return static_cast<int64_t>(usec / PA_USEC_PER_SEC * static_cast<uint64_t>(sampleRate)
        + usec % PA_USEC_PER_SEC * static_cast<uint64_t>(sampleRate) / PA_USEC_PER_SEC);
}

void PulseStreamThread::updateHeard()
{
    pa_usec_t played = 0;
    if (stream_ && streamReady_ && pa_stream_get_time(stream_, &played) >= 0)
        heardFrames_ = framesOf(played, streamRate_);
    if (const uint64_t ended = source_.update(heardFrames_))
        report(EventKind::voiceEnded, ended);
}

void PulseStreamThread::heardTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self)
{
    auto& thread = *static_cast<PulseStreamThread*>(self);
    thread.updateHeard();
    pa_context_rttime_restart(thread.context_, event, pa_rtclock_now() + heardTickMicroseconds);
}
