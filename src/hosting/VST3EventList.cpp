/*
 * Keeps a block's events in a vector whose capacity is reserved ahead, so that adding events
 * during processing allocates nothing.
 */
#include "hosting/VST3EventList.h"

#include "hosting/VST3EmbeddedObject.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

void VST3EventList::setMaximumSize(int maximumSize)
{
    // A negative size counts as 0, and a list of size 0 refuses every event.
    maximumSize_ = static_cast<size_t>(std::max(maximumSize, 0));
    events_.clear();
    events_.reserve(maximumSize_);
}

int32 PLUGIN_API VST3EventList::getEventCount()
{
    return static_cast<int32>(events_.size());
}

tresult PLUGIN_API VST3EventList::getEvent(int32 index, Event& event)
{
    if (index < 0 || static_cast<size_t>(index) >= events_.size())
        return kInvalidArgument;
    event = events_[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API VST3EventList::addEvent(Event& event)
{
    // Tested before the push, so the vector stays within its reserved capacity.
    if (events_.size() >= maximumSize_)
        return kResultFalse;
    events_.push_back(event);
    return kResultOk;
}

tresult PLUGIN_API VST3EventList::queryInterface(const TUID interfaceID, void** object)
{
    return answerEmbeddedQuery<IEventList>(this, interfaceID, object);
}
