#include "core/MemoryTrimmer.h"

#include <malloc.h>

MemoryTrimmer::MemoryTrimmer(QObject* parent, Trim trim)
    : QObject(parent)
    , trim_(trim ? std::move(trim) : Trim(&MemoryTrimmer::trimNow))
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
    malloc_trim(0);
}
