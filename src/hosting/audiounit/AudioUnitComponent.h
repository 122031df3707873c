#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AudioUnit;

// A four-character code as the number Audio Units use: "aufx" → 0x61756678.
constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24)
        | (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16)
        | (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8)
        | static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// What identifies an Audio Unit component: its type, subtype and manufacturer codes.
struct AudioComponentDescription {
    static constexpr uint32_t effectType = fourCharCode("aufx");
    static constexpr uint32_t musicEffectType = fourCharCode("aumf");
    static constexpr uint32_t musicDeviceType = fourCharCode("aumu");

    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;

    bool operator==(const AudioComponentDescription&) const = default;

    // Whether this description matches a pattern whose zero fields match anything.
    bool matches(const AudioComponentDescription& pattern) const;
};

struct AudioUnitInstantiationOptions {
    // Run the instance in a process of its own rather than in this one.
    bool loadOutOfProcess = false;
};

// One Audio Unit component: what the system (or this process) offers to
// instantiate. Shared and never changed; instantiating makes an independent
// instance each time.
class AudioUnitComponent {
public:
    using Factory = std::function<std::shared_ptr<AudioUnit>(const AudioUnitComponent& component,
        const AudioUnitInstantiationOptions& options)>;

    AudioUnitComponent(AudioComponentDescription description, std::string name, std::string manufacturerName,
        uint32_t version, Factory factory);

    const AudioComponentDescription& audioComponentDescription() const { return description_; }
    const std::string& name() const { return name_; }
    const std::string& manufacturerName() const { return manufacturerName_; }
    // Major, minor and bug-fix numbers in the top 16, the next 8 and the last 8 bits.
    uint32_t version() const { return version_; }
    // Whether the component plays notes (a music device) rather than processing an input.
    bool isInstrument() const { return description_.componentType == AudioComponentDescription::musicDeviceType; }

    // A new instance. Fails with AudioUnitError. Main thread.
    std::shared_ptr<AudioUnit> instantiate(const AudioUnitInstantiationOptions& options) const;

private:
    AudioComponentDescription description_;
    std::string name_;
    std::string manufacturerName_;
    uint32_t version_;
    Factory factory_;
};
