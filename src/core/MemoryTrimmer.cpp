#include "core/MemoryTrimmer.h"

#include "core/SampleMemoryPool.h"

#include <malloc.h>

#include <thread>

MemoryTrimmer::MemoryTrimmer(QObject* parent, Trim trim)
    : QObject(parent)
    , trim_(trim ? std::move(trim) : Trim(&MemoryTrimmer::trimInBackground))
{
    timer_.setSingleShot(true);
    timer_.setInterval(delayMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        trim_();
        emit trimmed();
    });
}

MemoryTrimmer& MemoryTrimmer::shared()
{
    static MemoryTrimmer trimmer;
    return trimmer;
}

void MemoryTrimmer::request()
{
    timer_.start();
}

void MemoryTrimmer::trimNow()
{
    SampleMemoryPool::shared().release();
    malloc_trim(0);
}

void MemoryTrimmer::trimInBackground()
{
    // Giving back hundreds of megabytes takes tens of milliseconds that the
    // window would otherwise stand still for; the allocator takes its own locks.
    std::thread(&MemoryTrimmer::trimNow).detach();
}
