/*
 * Builds the audio buffers a VST3 component processes with, shaped after the component's own
 * buses. prepare discards earlier buffers, fills the input and output directions, then publishes
 * their bus arrays in the process data fields. Those arrays point to channel pointer lists, which
 * point into channelMemory_, so the three must stay in place together until unprepare.
 */
#include "hosting/VST3ProcessData.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

bool VST3ProcessData::prepare(IComponent& component, int32 maxBlockSize)
{
    unprepare();
    if (maxBlockSize <= 0)
        return false;
    if (!prepareDirection(component, kInput, maxBlockSize, inputDirection_)
        || !prepareDirection(component, kOutput, maxBlockSize, outputDirection_)) {
        // The inputs may already be built when the outputs fail, so both are dropped.
        unprepare();
        return false;
    }
    symbolicSampleSize = kSample32;
    numInputs = static_cast<int32>(inputDirection_.buses.size());
    numOutputs = static_cast<int32>(outputDirection_.buses.size());
    inputs = inputDirection_.buses.empty() ? nullptr : inputDirection_.buses.data();
    outputs = outputDirection_.buses.empty() ? nullptr : outputDirection_.buses.data();
    return true;
}

bool VST3ProcessData::prepareDirection(IComponent& component, BusDirection direction, int32 maxBlockSize, Direction& result)
{
    const int32 busCount = component.getBusCount(kAudio, direction);
    for (int32 bus = 0; bus < busCount; ++bus) {
        BusInfo info {};
        // A bus with zero channels is accepted and gets an empty pointer list.
        if (component.getBusInfo(kAudio, direction, bus, info) != kResultOk || info.channelCount < 0)
            return false;
        std::vector<Sample32*> pointers;
        for (int32 channel = 0; channel < info.channelCount; ++channel) {
            // Every channel has zeroed storage of its own, `maxBlockSize` samples long.
            channelMemory_.emplace_back(static_cast<size_t>(maxBlockSize), 0.0f);
            pointers.push_back(channelMemory_.back().data());
        }
        result.channelPointers.push_back(std::move(pointers));
    }
    // The pointer arrays are complete, so their addresses are now stable.
    for (std::vector<Sample32*>& pointers : result.channelPointers) {
        AudioBusBuffers buffers;
        buffers.numChannels = static_cast<int32>(pointers.size());
        // No channel is marked as silent.
        buffers.silenceFlags = 0;
        buffers.channelBuffers32 = pointers.data();
        result.buses.push_back(buffers);
    }
    return true;
}

// Also resets the counts and pointers, so that none refers to freed buffers. Calling it again
// changes nothing.
void VST3ProcessData::unprepare()
{
    inputDirection_ = {};
    outputDirection_ = {};
    channelMemory_.clear();
    numInputs = 0;
    numOutputs = 0;
    inputs = nullptr;
    outputs = nullptr;
}
