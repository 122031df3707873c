#pragma once

// Helpers of the Audio Unit tests: instances of our test components and a ramp
// modulation.

#include "chain/ModulationSetup.h"
#include "hosting/audiounit/TestAudioUnit.h"

#include <memory>

inline std::shared_ptr<TestAudioUnit> instantiate(const std::shared_ptr<const AudioUnitComponent>& component)
{
    return std::dynamic_pointer_cast<TestAudioUnit>(component->instantiate({}));
}

inline TestAudioUnit& testUnit(const std::shared_ptr<AudioUnit>& unit)
{
    return dynamic_cast<TestAudioUnit&>(*unit);
}

inline void setPlain(AudioUnit& unit, uint64_t address, float value)
{
    unit.parameterTree()->parameterWithAddress(address)->setValue(value);
}

// One parameter moved by a rising ramp at `hz`, by `amount` above its base.
inline ModulationSetup rampModulation(uint64_t parameterID, double hz = 2, double amount = 0.5)
{
    LFOCurve curve;
    curve.points = { { 0, 0 }, { 1, 1 } };
    curve.rateMode = LFORateMode::hz;
    curve.hz = hz;
    ModulationSetup setup;
    setup.items.push_back({ parameterID, curve, amount, false });
    return setup;
}
