#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class VST3PluginHost;

// Processes silent blocks of 512 frames on one prepared host and throws the output
// away: keeps an editor instance running while its window is open, lets it take in
// the latest edits before its state is read, and lets a render instance settle
// before a preset is taken from it. An effect gets no input (the host reads
// silence); an instrument gets no notes. The buffers are made once, up front.
//
// `process` runs on one thread at a time (the editor audio thread); the wait for
// process calls may come from any other thread.
class VST3SilentBlocks {
public:
    static constexpr int32_t blockFrames = 512;
    // Blocks a closing editor is flushed with, and those a preset's render
    // instance processes (about 0.15 s at 44.1 kHz).
    static constexpr int flushBlocks = 4;
    static constexpr int settleFrames = 6615;
    static constexpr int presetBlocks = settleFrames / blockFrames + 1;

    VST3SilentBlocks(std::shared_ptr<VST3PluginHost> host, bool isInstrument);

    // Processes `blocks` blocks, then wakes those waiting for process calls.
    void process(int blocks);

    // Waits until the host has made `target` process calls or the deadline has
    // passed; answers whether the count was reached. Not on the processing thread.
    bool waitForProcessCalls(int64_t target, std::chrono::steady_clock::time_point deadline) const;

    const std::shared_ptr<VST3PluginHost>& host() const { return host_; }

private:
    const std::shared_ptr<VST3PluginHost> host_;
    const bool isInstrument_;
    std::vector<float> left_;
    std::vector<float> right_;
    mutable std::mutex lock_;
    mutable std::condition_variable processed_;
};
