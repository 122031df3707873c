/*
 * Implements pattern matching on component codes and the checked creation of an instance through
 * the component's factory.
 */
#include "hosting/audiounit/AudioUnitComponent.h"

#include "hosting/audiounit/AudioUnitError.h"

bool AudioComponentDescription::matches(const AudioComponentDescription& pattern) const
{
    // The wildcard is one-sided: a zero in the pattern matches any code, while a zero in this
    // description matches only a zero.
    return (pattern.componentType == 0 || pattern.componentType == componentType)
        && (pattern.componentSubType == 0 || pattern.componentSubType == componentSubType)
        && (pattern.componentManufacturer == 0 || pattern.componentManufacturer == componentManufacturer);
}

AudioUnitComponent::AudioUnitComponent(AudioComponentDescription description, std::string name,
    std::string manufacturerName, uint32_t version, Factory factory)
    : description_(description)
    , name_(std::move(name))
    , manufacturerName_(std::move(manufacturerName))
    , version_(version)
    , factory_(std::move(factory))
{
}

std::shared_ptr<AudioUnit> AudioUnitComponent::instantiate(const AudioUnitInstantiationOptions& options) const
{
    // An empty factory is treated like one that returns null, so callers get a unit or an
    // exception.
    std::shared_ptr<AudioUnit> unit = factory_ ? factory_(*this, options) : nullptr;
    if (!unit)
        throw AudioUnitError(AudioUnitError::failedInitialization, "The Audio Unit \"" + name_ + "\" could not be instantiated.");
    return unit;
}
