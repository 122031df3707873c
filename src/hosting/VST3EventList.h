#pragma once

#include <pluginterfaces/vst/ivstevents.h>

#include <vector>

// The events of one block, up to a fixed number that is set when the host
// prepares; further events are refused. Owned by its host, which hands it to the
// plug-in for the length of a process call; its reference counting is a stub.
// Used by one thread at a time.
class VST3EventList final : public Steinberg::Vst::IEventList {
public:
    // Empties the list and sets how many events it takes (allocates).
    void setMaximumSize(int maximumSize);
    void clear() { events_.clear(); }

    Steinberg::int32 PLUGIN_API getEventCount() override;
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& event) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& event) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceID, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<Steinberg::Vst::Event> events_;
    size_t maximumSize_ = 0;
};
