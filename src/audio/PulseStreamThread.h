#pragma once

#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct pa_context;
struct pa_mainloop;
struct pa_stream;
struct pa_time_event;
class PreviewSource;

// The sound server's half of PulseOutput: a thread of its own that runs a
// PulseAudio main loop, keeps one connection to the server and at most one
// playback stream on it, and writes the stream from a PreviewSource whenever
// the server asks for more.
//
// The stream keeps a deep queue on the server (silence while nothing plays),
// so that a server that runs late now and then still has something to play.
// A change of the player's state does not wait behind that queue: what is
// queued is written again with the new state. A sound that starts from its
// first frame is written where the server will read next, so it is heard
// after the device's short buffer and, however late the server takes it,
// whole. Any other change (volume, pause, stop) is written in place from a
// short lead ahead of where the server reads, so that a sound goes on frame
// for frame and changes keep their order. Where the server placed a fresh
// start is learnt from its next timing report; until then the heard position
// is not published. The heard position is placed by when the server made its
// latest timing report, not by when the thread read it, so a report read late
// does not hold it back.
//
// While nothing can sound until the main thread changes the player
// (PreviewSource::isIdle), the thread rests: the server's requests wait and
// are served a batch at a time, well within the queue, so that the thread
// wakes a few times a second instead of at every step. The main thread ends a
// rest at once.
//
// The main thread only leaves requests here and wakes the loop; it never waits
// for the server (the destructor excepted, which joins the thread). What the
// thread has to say travels through `EventHandler`, called on the thread.
class PulseStreamThread {
public:
    enum class EventKind {
        // the server could not be reached, or did not answer in time, for the
        // requests up to generation `value`
        connectionFailed,
        connectionLost, // a connection that worked broke (the server went away)
        openFailed, // the stream of `value`'s generation could not be opened
        streamFailed, // the open stream of `value`'s generation broke (its device went away)
        voiceEnded, // the buffer with serial `value` has been heard to its end
    };
    struct Event {
        EventKind kind;
        uint64_t value = 0;
    };
    // Called on the stream thread; it should hand the event on and return.
    using EventHandler = std::function<void(Event)>;

    struct StreamRequest {
        QByteArray sink; // the server's sink name; empty for its default
        int sampleRate = 0;
        int channelCount = 0;
        uint64_t generation = 0; // names this opening in the events about it; grows
    };

    // How much room the server waits for before it asks for more, in
    // milliseconds; also the device buffer's length the stream asks for.
    static constexpr int requestMilliseconds = 10;
    // The source is pulled in pieces of at most this long, so that a volume
    // change ramps over a few milliseconds however much is written at once.
    static constexpr int pullMilliseconds = 5;
    // The deepest queue a stream keeps (the source remembers this much).
    static constexpr int maximumQueueMilliseconds = 4000;
    // A server that does not answer within this long counts as missing.
    static constexpr int connectTimeoutMilliseconds = 5000;
    // The longest a rest lasts (and at most half the queue), so that the
    // server never runs out of what it asked for.
    static constexpr int maximumRestMilliseconds = 100;

    // Connects to `server` (a PulseAudio server address; empty for the usual
    // one, never spawning a server) at once. Streams keep `queueMilliseconds`
    // queued on the server; a change within a sound is written
    // `leadMilliseconds` ahead of where the server reads. The source is read
    // and kept on the stream thread from now until destruction.
    PulseStreamThread(PreviewSource& source, QByteArray server, QByteArray clientName, int leadMilliseconds,
        int queueMilliseconds, EventHandler onEvent);
    ~PulseStreamThread();

    PulseStreamThread(const PulseStreamThread&) = delete;
    PulseStreamThread& operator=(const PulseStreamThread&) = delete;

    // Main thread. Opens a stream as asked in place of the current one; after a
    // lost or failed connection, a request of a newer generation connects again.
    void open(StreamRequest request);
    void close();
    // The player's state changed: what is queued is written again with it.
    void rewrite();

private:
    void run();
    // Ends a rest or the loop's wait at once.
    void wakeUp();
    // Whether the stream plays nothing but silence until the player changes,
    // so that the server may wait for what it asks for.
    bool canRest() const;
    // Runs, without waiting, whatever came during a rest; false when the loop
    // can no longer run.
    bool serveWaiting();
    // Brings the connection and the stream in line with the latest request.
    void reconcile();
    void connectContext();
    void dropContext();
    void openStream(const StreamRequest& request);
    void dropStream();
    void report(EventKind kind, uint64_t value = 0);
    // Writes `bytes` from the source at `offset` bytes from the end of what
    // was written so far (0 or negative), or from where the server reads next.
    void write(size_t bytes, int64_t offset = 0, bool atRead = false);
    void rewriteQueued();
    void requestPlacement();
    static void timingUpdated(pa_stream* stream, int success, void* self);
    void updateHeard();
    // The stream's frames the server has played by now, from its latest timing report.
    std::optional<int64_t> serverPlayedFrames() const;
    static int64_t framesOf(uint64_t usec, int sampleRate);

    static void contextStateChanged(pa_context* context, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void streamWantsData(pa_stream* stream, size_t bytes, void* self);
    static void heardTick(struct pa_mainloop_api* api, pa_time_event* event, const struct timeval* time, void* self);
    static void connectTimedOut(struct pa_mainloop_api* api, pa_time_event* event, const struct timeval* time, void* self);

    PreviewSource& source_;
    const QByteArray server_;
    const QByteArray clientName_;
    const uint64_t leadMilliseconds_;
    const uint64_t queueMilliseconds_;
    const EventHandler onEvent_;
    pa_mainloop* loop_ = nullptr;

    // Shared with the main thread, under `mutex_`.
    std::mutex mutex_;
    std::optional<StreamRequest> requested_;
    bool requestChanged_ = false;
    bool rewriteWanted_ = false;
    bool quit_ = false;
    std::condition_variable restEnds_;

    // The stream thread's own.
    std::optional<StreamRequest> wanted_;
    uint64_t newestGeneration_ = 0;
    pa_context* context_ = nullptr;
    bool contextWasReady_ = false;
    bool contextBroken_ = false;
    uint64_t reconnectAfterGeneration_ = 0; // a lost or failed connection is tried again only for a newer request
    pa_time_event* connectTimer_ = nullptr;
    pa_stream* stream_ = nullptr;
    uint64_t streamGeneration_ = 0;
    bool streamReady_ = false;
    bool streamBroken_ = false;
    uint64_t failedGeneration_ = 0; // a request whose stream failed is not opened again
    int streamRate_ = 0;
    int64_t pullFrames_ = 0;
    int64_t frameBytes_ = 0;
    int64_t heardFrames_ = 0;
    int64_t serverPlayed_ = 0; // never goes back within a stream
    // The server's frame index less the source's, for the stream's data: it
    // changes when a fresh start lands where the server reads.
    int64_t serverOffsetFrames_ = 0;
    uint64_t placements_ = 0; // fresh starts written so far
    uint64_t placementsKnown_ = 0; // of which the server's timing has placed all
    pa_time_event* heardTimer_ = nullptr;

    std::thread thread_; // last: starts once everything above is in place
};
