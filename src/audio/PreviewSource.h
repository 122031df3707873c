#pragma once

#include "audio/PreviewBuffer.h"
#include "core/AudioBuffer.h"

#include <QIODevice>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// How PreviewSource writes its samples into the stream.
enum class PreviewSampleType { float32, int16 };

// The stream an output pulls the preview from (a QAudioSink, or the sound
// server's stream in PulseStreamThread): the one scheduled buffer,
// interleaved into the output's sample format at the player's volume, held
// within full scale (a sample that is not a number plays as silence), and
// silence whenever nothing plays, so that the stream never runs dry. A buffer
// still being written plays as far as it is ready; should the pull catch up
// with the writer, the sound holds there (silence) and goes on from the same
// frame once more is ready, and it ends only once it is complete.
//
// Two threads meet here without a lock. The main thread (the producer, one
// thread only) schedules buffers and sets the player's state through atomics;
// a scheduled buffer is handed over by one atomic exchange. The audio thread
// (the consumer) pulls through readData, which takes no lock, allocates and
// frees nothing and logs nothing, and does its bookkeeping in update, outside
// the pull: freeing buffers the pull let go and publishing how much of the
// scheduled buffer has actually been heard.
class PreviewSource : public QIODevice {
    Q_OBJECT
public:
    explicit PreviewSource(QObject* parent = nullptr);
    ~PreviewSource() override;

    // Producer side: the main thread. Nothing here waits for the audio thread.

    // Puts `buffer` (at the stream's rate and channel count) on the player
    // from its first frame, in place of what was there; plays when the player
    // plays. Returns the serial that names this buffer.
    uint64_t schedule(PreviewBufferPtr buffer);
    // The same for a whole buffer.
    uint64_t schedule(AudioBufferPtr buffer) { return schedule(PreviewBuffer::whole(std::move(buffer))); }
    // Drops the scheduled buffer; the player is stopped.
    void stopPlayer();
    // Plays or holds the scheduled buffer where it is.
    void setPlaying(bool playing);
    // Linear gain 0…1; the pull moves to it over one period.
    void setVolume(float volume);
    // The next period starts right at the volume, as a fresh player would.
    void resetGain();
    // Frames of the buffer with this serial heard so far; none while nothing of
    // it has been accounted for.
    std::optional<int64_t> heardFrames(uint64_t serial) const;

    // Consumer side: the audio thread.

    // A new stream of this format starts; called while nothing pulls.
    void beginStream(int channelCount, PreviewSampleType sampleType);
    int channelCount() const { return channelCount_; }
    PreviewSampleType sampleType() const { return sampleType_; }
    // Frames handed out since beginStream.
    int64_t streamFrames() const { return streamFrames_; }
    // Bookkeeping between pulls. `playedFrames` is how much of the stream the
    // device has played. Publishes the frames of the scheduled buffer heard so
    // far, frees buffers the pull has let go and returns the serial of the
    // scheduled buffer once it has been heard to its end (once), else 0.
    uint64_t update(int64_t playedFrames);
    // What was handed out from `streamFrame` on (not yet heard) is to be
    // handed out again: the next pull continues the stream there, with the
    // player's current state. A buffer that was playing there goes on from
    // where it was at that frame, at the gain it had; one taken later starts
    // again from its first frame.
    void rewindTo(int64_t streamFrame);
    // Whether a pull rewound to `streamFrame` would start playing a buffer
    // from its first frame, rather than go on with one, hold one or play
    // silence.
    bool startsBufferAt(int64_t streamFrame) const;
    // Whether the stream stays silence from `playedFrames` on until the main
    // thread changes the player: nothing scheduled or on the player could
    // sound (a held or paused sound could), all that sounded has been played,
    // and nothing let go waits for update to free it.
    bool isIdle(int64_t playedFrames) const;

    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }

protected:
    // The pull (audio thread). Always fills whole frames of `maxSize`.
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    struct Voice {
        PreviewBufferPtr buffer;
        uint64_t serial = 0;
        // How much of the buffer is ready to play, and whether that is all of
        // it; nothing, complete, for a buffer without channels.
        PreviewBuffer::Progress progress() const
        {
            if (!buffer || buffer->channelCount() < 1)
                return { 0, true };
            return buffer->progress();
        }
    };
    // One period handed out: where it sits in the stream and which frames of
    // which buffer it carried (at its start).
    struct Period {
        int64_t streamStart = 0;
        int64_t frames = 0;
        uint64_t serial = 0;
        int64_t soundStart = 0;
        int64_t soundFrames = 0;
        float gainStart = 1.0f; // the ramp over the sound frames
        float gainEnd = 1.0f;
    };

    static uint64_t packControl(uint64_t serial, bool playing) { return serial << 1 | (playing ? 1 : 0); }
    void publishControl();
    void letGo(Voice* voice);
    void publishHeard(uint64_t serial, int64_t frames);
    // The remembered period that holds `streamFrame`, if any.
    const Period* periodAt(int64_t streamFrame) const;

    // Producer-only state.
    uint64_t lastSerial_ = 0;
    uint64_t controlSerial_ = 0;
    bool playing_ = false;

    // Shared.
    std::atomic<Voice*> pending_ { nullptr };
    std::atomic<uint64_t> control_ { 0 }; // serial << 1 | playing
    std::atomic<float> volume_ { 1.0f };
    std::atomic<bool> resetGain_ { false };
    // The heard position, published as a sequence lock (odd while writing).
    std::atomic<uint64_t> heardSequence_ { 0 };
    std::atomic<uint64_t> heardSerial_ { 0 };
    std::atomic<int64_t> heardFrames_ { 0 };

    // Consumer-only state.
    int channelCount_ = 2;
    PreviewSampleType sampleType_ = PreviewSampleType::float32;
    int64_t bytesPerFrame_ = 2 * static_cast<int64_t>(sizeof(float));
    Voice* current_ = nullptr;
    int64_t position_ = 0;
    bool endReported_ = false;
    float appliedGain_ = 1.0f;
    int64_t streamFrames_ = 0;
    int64_t soundEnd_ = 0; // the stream frame after the last one handed out with sound
    std::array<Voice*, 16> letGo_ {};
    size_t letGoCount_ = 0;
    std::array<Period, 1024> periods_ {}; // over five seconds of 5 ms periods
    size_t periodHead_ = 0; // where the next period goes
    size_t periodCount_ = 0;
};
