#pragma once

#include "audio/PreviewBuffer.h"
#include "engine/BufferConversion.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Brings sounds to the preview player's format and volume without holding the
// main thread up: the first block at once, so that the player can start on it,
// and the rest on a thread of its own, well ahead of the player. What it
// writes is, sample for sample, convertBuffer's result scaled by the gain.
//
// One sound at a time: a new one, or a cancel, ends the conversion of the one
// before, whose buffer then ends where its conversion stopped. Main thread
// (the worker thread is its own).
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

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Job> pending_; // under mutex_: left for the worker
    std::shared_ptr<Job> running_; // under mutex_: the one the worker converts
    bool quit_ = false;
    std::thread worker_; // last: starts once everything above is in place
};
