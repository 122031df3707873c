#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <vector>

// The process data handed to a plug-in with each block, with 32-bit sample
// buffers of its own for every channel of every audio bus the component reports,
// active or not: plug-ins may read a bus the host switched off, and the
// interface wants a buffer array for every bus. The caller may point a bus's
// channels at memory of its own for one call and must point them back
// afterwards.
//
// Not copyable (the plain fields point into the object). Used by one thread at a time.
class VST3ProcessData : public Steinberg::Vst::ProcessData {
public:
    VST3ProcessData() = default;
    VST3ProcessData(const VST3ProcessData&) = delete;
    VST3ProcessData& operator=(const VST3ProcessData&) = delete;

    // Allocates zeroed buffers of `maxBlockSize` samples for the component's
    // audio buses as they are now (after their arrangement was agreed). False,
    // with nothing allocated, when the block size is not positive or a bus
    // cannot say how many channels it has.
    bool prepare(Steinberg::Vst::IComponent& component, Steinberg::int32 maxBlockSize);
    // Releases the buffers; no bus remains.
    void unprepare();

private:
    struct Direction {
        std::vector<Steinberg::Vst::AudioBusBuffers> buses;
        std::vector<std::vector<Steinberg::Vst::Sample32*>> channelPointers;
    };

    bool prepareDirection(Steinberg::Vst::IComponent& component, Steinberg::Vst::BusDirection direction,
        Steinberg::int32 maxBlockSize, Direction& result);

    Direction inputDirection_;
    Direction outputDirection_;
    std::vector<std::vector<Steinberg::Vst::Sample32>> channelMemory_;
};
