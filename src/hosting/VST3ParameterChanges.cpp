/*
 * Collects the parameter changes for a process call as a list of queues, each holding one
 * parameter's points. addParameterData finds or opens a parameter's queue, addPoint fills it, and
 * both levels are read back by index. Clearing the list only sets the count of used queues to 0; a
 * queue loses its old points when addParameterData takes it again.
 */
#include "hosting/VST3ParameterChanges.h"

#include "hosting/VST3EmbeddedObject.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

void VST3ParameterValueQueue::reset(ParamID id)
{
    id_ = id;
    points_.clear();
}

int32 PLUGIN_API VST3ParameterValueQueue::getPointCount()
{
    return static_cast<int32>(points_.size());
}

tresult PLUGIN_API VST3ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || static_cast<size_t>(index) >= points_.size())
        return kResultFalse;
    sampleOffset = points_[static_cast<size_t>(index)].sampleOffset;
    value = points_[static_cast<size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API VST3ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Finds the first point at or after the offset. With points at 0, 64 and 128, offset 64 gives
    // index 1 and replaces that value, while offset 100 is inserted at index 2 and moves 128 to
    // index 3.
    const auto position = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
        [](const Point& point, int32 offset) { return point.sampleOffset < offset; });
    index = static_cast<int32>(position - points_.begin());
    if (position != points_.end() && position->sampleOffset == sampleOffset)
        position->value = value;
    else
        points_.insert(position, Point { sampleOffset, value });
    return kResultOk;
}

tresult PLUGIN_API VST3ParameterValueQueue::queryInterface(const TUID interfaceID, void** object)
{
    return answerEmbeddedQuery<IParamValueQueue>(this, interfaceID, object);
}

void VST3ParameterChanges::clear()
{
    used_ = 0;
}

int32 PLUGIN_API VST3ParameterChanges::getParameterCount()
{
    return static_cast<int32>(used_);
}

IParamValueQueue* PLUGIN_API VST3ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || static_cast<size_t>(index) >= used_)
        return nullptr;
    return queues_[static_cast<size_t>(index)].get();
}

IParamValueQueue* PLUGIN_API VST3ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // Only the used queues are searched: a kept one may still carry the same id and old points
    // from before the last clear.
    for (size_t i = 0; i < used_; ++i) {
        if (queues_[i]->getParameterId() == id) {
            index = static_cast<int32>(i);
            return queues_[i].get();
        }
    }
    // Growing the vector moves the unique_ptrs but not the queues, so queue pointers handed out
    // earlier stay valid.
    if (used_ == queues_.size())
        queues_.push_back(std::make_unique<VST3ParameterValueQueue>());
    VST3ParameterValueQueue* queue = queues_[used_].get();
    queue->reset(id);
    index = static_cast<int32>(used_++);
    return queue;
}

tresult PLUGIN_API VST3ParameterChanges::queryInterface(const TUID interfaceID, void** object)
{
    return answerEmbeddedQuery<IParameterChanges>(this, interfaceID, object);
}
