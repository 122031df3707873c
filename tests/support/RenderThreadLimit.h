#pragma once

// Holds the render pool to a number of threads while it lives, so that a test
// can run the same work on one thread and on several.

#include "core/RenderThreadPool.h"

class RenderThreadLimit {
public:
    explicit RenderThreadLimit(int threads)
        : previous_(RenderThreadPool::shared().maxThreadCount())
    {
        RenderThreadPool::shared().setMaxThreadCount(threads);
    }
    ~RenderThreadLimit() { RenderThreadPool::shared().setMaxThreadCount(previous_); }
    RenderThreadLimit(const RenderThreadLimit&) = delete;
    RenderThreadLimit& operator=(const RenderThreadLimit&) = delete;

private:
    int previous_;
};
