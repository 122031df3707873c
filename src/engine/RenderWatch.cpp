/*
 * Guards the slot, the job and the flags with one lock, so setJob and giveUp may come in either
 * order: whichever is second abandons the job. Likewise either finish sees givenUp_, or giveUp
 * sees finished_ and does nothing.
 */
#include "engine/RenderWatch.h"

#include "chain/PluginRenderJob.h"

void RenderWatch::start()
{
    const std::lock_guard guard(lock_);
    started_ = true;
}

void RenderWatch::enterSlot(std::string name)
{
    const std::lock_guard guard(lock_);
    slot_ = std::move(name);
    job_.reset();
}

void RenderWatch::setJob(std::shared_ptr<PluginRenderJob> job)
{
    const std::lock_guard guard(lock_);
    if (givenUp_ && job)
        job->abandon();
    job_ = std::move(job);
}

void RenderWatch::leaveSlot()
{
    const std::lock_guard guard(lock_);
    slot_.clear();
    job_.reset();
}

bool RenderWatch::finish()
{
    const std::lock_guard guard(lock_);
    finished_ = true;
    job_.reset();
    return givenUp_;
}

std::optional<std::string> RenderWatch::giveUp(RenderContext::Clock::time_point callStart)
{
    const std::lock_guard guard(lock_);
    // A render that has left the call the caller saw is making progress and is kept.
    if (finished_ || !started_ || givenUp_ || !pluginCalls_.isInCallSince(callStart))
        return std::nullopt;
    givenUp_ = true;
    if (job_)
        job_->abandon();
    return slot_;
}
