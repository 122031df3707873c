#pragma once

#include "audio/PreviewBuffer.h"
#include "engine/BufferConversion.h"

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>

// Brings sounds to the preview player's format and volume without holding the
// main thread up: the first block at once, so that the player can start on it,
// and the rest on a thread of its own, well ahead of the player. What it
// writes is, sample for sample, convertBuffer's result scaled by the gain.
//
// One sound at a time: a new one, or a cancel, ends the conversion of the one
// before, whose buffer then ends where its conversion stopped. Main thread
// (the worker thread is its own); the main thread never waits for the worker,
// which a busy machine may keep from running for a while.
class PreviewConverter {
public:
    PreviewConverter();
    ~PreviewConverter();

    PreviewConverter(const PreviewConverter&) = delete;
    PreviewConverter& operator=(const PreviewConverter&) = delete;

    // `sound` at `format`, every sample times `gain`; the sound's own buffer
    // when nothing is to be done. None when the sound can be neither converted
    // nor played as it is (it is not at `format`).
    PreviewBufferPtr prepare(const AudioBufferPtr& sound, const AudioFormat& format, float gain);
    void cancel();

    // How much of a sound is ready when prepare returns: more than an output
    // writes ahead at once (the sound server's queue), so that the player does
    // not catch up with the worker thread.
    static constexpr double firstBlockSeconds = 0.5;
    // The source frames each step converts.
    static constexpr int64_t blockFrames = 16384;

    class Job;

private:
    void run();
    // Takes back the job the worker has not taken yet, and ends its sound.
    void takeBackPending();

    // Main thread: ends the job handed over last. Only the flag is kept here,
    // so that the sound that job wrote is never let go of on this thread.
    std::shared_ptr<std::atomic<bool>> cancelLatest_;
    // Handed over, not yet taken: the worker takes it by exchanging it for none.
    std::atomic<std::shared_ptr<Job>*> pending_ { nullptr };
    std::counting_semaphore<> wake_ { 0 };
    std::atomic<bool> quit_ { false };
    std::thread worker_; // last: starts once everything above is in place
};
