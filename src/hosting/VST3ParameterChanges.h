#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <memory>
#include <vector>

// The points of one parameter within one block, ordered by sample offset, at
// most one per offset (a second point at the same offset replaces the value).
// Owned by its VST3ParameterChanges; its reference counting is a stub.
class VST3ParameterValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    void reset(Steinberg::Vst::ParamID id);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint(
        Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(
        Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceID, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point {
        Steinberg::int32 sampleOffset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id_ = 0;
    std::vector<Point> points_;
};

// The parameter changes of one block, one queue per parameter, in the order the
// parameters were first added. Clearing keeps the queues' memory, so a block
// with no more parameters than an earlier one allocates nothing. Owned by its
// host, which hands it to the plug-in for the length of a process call; its
// reference counting is a stub. Used by one thread at a time.
class VST3ParameterChanges final : public Steinberg::Vst::IParameterChanges {
public:
    // Empties the list.
    void clear();

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(
        const Steinberg::Vst::ParamID& id, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID interfaceID, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // Queues beyond `used_` are kept for reuse.
    std::vector<std::unique_ptr<VST3ParameterValueQueue>> queues_;
    size_t used_ = 0;
};
