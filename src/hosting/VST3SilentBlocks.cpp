/*
 * Runs a host on silence into two reused scratch buffers, and lets another thread wait until the
 * host's own count of process calls reaches a target.
 */
#include "hosting/VST3SilentBlocks.h"

#include "core/PluginWork.h"
#include "hosting/VST3PluginHost.h"

VST3SilentBlocks::VST3SilentBlocks(std::shared_ptr<VST3PluginHost> host, bool isInstrument)
    : host_(std::move(host))
    , isInstrument_(isInstrument)
    , left_(blockFrames)
    , right_(blockFrames)
{
}

void VST3SilentBlocks::process(int blocks)
{
    const PluginWork::Scope running(PluginWork::Kind::editorAudio, host_->workPlugin());
    for (int block = 0; block < blocks; ++block) {
        if (isInstrument_)
            host_->processInstrumentLeftOut(left_.data(), right_.data(), blockFrames);
        else
            host_->processLeftIn(nullptr, nullptr, left_.data(), right_.data(), blockFrames);
    }
    // Taking the lock orders the count's new value before a waiter's check.
    { std::lock_guard guard(lock_); }
    // Comes once per run: with 4 blocks, a waiter whose target the first block meets is notified
    // after the fourth.
    processed_.notify_all();
}

bool VST3SilentBlocks::waitForProcessCalls(int64_t target, std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock guard(lock_);
    // A target already reached returns true without waiting.
    return processed_.wait_until(guard, deadline, [&] { return host_->processCallCount() >= target; });
}
