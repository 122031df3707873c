#pragma once

#include "core/AudioBuffer.h"
#include "hosting/audiounit/AudioUnit.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class AUHostTransport;

// Keeps an editor instance processing while its window is open: renders silent
// blocks of 512 frames into one buffer made up front and throws the output away,
// moving the host transport along.
//
// `pump` runs on the editor audio thread only; the block count is shared with the
// main thread, which waits on it to settle the editor.
class AUKeepAlive {
public:
    static constexpr uint32_t blockFrames = 512;

    // The unit's render resources are allocated; `format` is its output bus's.
    AUKeepAlive(std::shared_ptr<AudioUnit> unit, const AudioFormat& format, std::shared_ptr<AUHostTransport> transport);

    // Renders `blocks` blocks. Editor audio thread.
    void pump(int blocks);

    // Blocks rendered so far. Any thread.
    int64_t count() const;
    // Waits until `count` reaches `target` or the deadline passes; answers
    // whether it was reached. Any thread but the editor audio thread.
    bool waitForCount(int64_t target, std::chrono::steady_clock::time_point deadline) const;

    AUHostTransport& transport() const { return *transport_; }

private:
    // The silence a unit with an input bus is fed.
    class SilentInput final : public AudioUnitInputProvider {
    public:
        int32_t provideInput(const AudioUnitTimeStamp&, uint32_t frameCount, int, AudioBuffer& input) override;
    };

    const std::shared_ptr<AudioUnit> unit_;
    AudioBuffer buffer_;
    double sample_ = 0;
    SilentInput silence_;
    mutable std::mutex countLock_;
    mutable std::condition_variable countChanged_;
    int64_t count_ = 0;
    const std::shared_ptr<AUHostTransport> transport_;
};
