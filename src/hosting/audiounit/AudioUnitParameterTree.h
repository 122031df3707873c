#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AudioUnitParameterTree;

// One event of a plug-in's own editor about a parameter: the user grabbed it
// (touch), let go of it (release), or a value it wrote while automating.
struct AudioUnitParameterAutomationEvent {
    enum class Type { value, touch, release };
    Type type = Type::value;
    uint64_t address = 0;
    float value = 0;
};

// One parameter of an Audio Unit, in the unit's own units. Owned by its tree.
class AudioUnitParameter {
public:
    static constexpr uint32_t flagDisplayLogarithmic = 0x400000;
    static constexpr uint32_t flagIsReadable = 0x40000000;
    static constexpr uint32_t flagIsWritable = 0x80000000;

    struct Definition {
        uint64_t address = 0;
        std::string displayName;
        float minValue = 0;
        float maxValue = 1;
        uint32_t flags = flagIsReadable | flagIsWritable;
        float value = 0;
        // Names of the whole-numbered values from minValue on, for a parameter of choices.
        std::vector<std::string> valueStrings;
    };

    AudioUnitParameter(AudioUnitParameterTree& tree, Definition definition);

    uint64_t address() const { return definition_.address; }
    const std::string& displayName() const { return definition_.displayName; }
    float minValue() const { return definition_.minValue; }
    float maxValue() const { return definition_.maxValue; }
    uint32_t flags() const { return definition_.flags; }

    // Any thread.
    float value() const { return value_.load(std::memory_order_relaxed); }
    // Stores the value, hands it to the unit's processing and tells every value
    // observer, on the calling thread. Any thread but the render thread.
    void setValue(float value);

    // The unit's own text for a value (the current one when none is given).
    std::string stringFromValue(std::optional<float> value = std::nullopt) const;

private:
    AudioUnitParameterTree& tree_;
    const Definition definition_;
    std::atomic<float> value_;
};

// The parameters of one Audio Unit instance, in the unit's order, and the
// observers that hear of their changes. A unit that has parameters keeps one
// tree for its whole life.
//
// Observers are called on the thread that caused the event, outside the tree's
// lock; they may add or remove observers.
class AudioUnitParameterTree {
public:
    using ObserverToken = uint64_t;
    using ValueObserver = std::function<void(uint64_t address, float value)>;
    using AutomationObserver = std::function<void(const std::vector<AudioUnitParameterAutomationEvent>& events)>;

    explicit AudioUnitParameterTree(std::vector<AudioUnitParameter::Definition> definitions);
    AudioUnitParameterTree(const AudioUnitParameterTree&) = delete;
    AudioUnitParameterTree& operator=(const AudioUnitParameterTree&) = delete;

    const std::vector<std::unique_ptr<AudioUnitParameter>>& allParameters() const { return parameters_; }
    // Null when there is no parameter at that address.
    AudioUnitParameter* parameterWithAddress(uint64_t address) const;

    // Any thread.
    ObserverToken tokenByAddingParameterObserver(ValueObserver observer);
    ObserverToken tokenByAddingParameterAutomationObserver(AutomationObserver observer);
    // After this returns the observer is not called again, except by a call
    // already under way on another thread.
    void removeParameterObserver(ObserverToken token);

    // How the unit's processing hears of every value set through the tree. Set by
    // the unit when it is made.
    void setImplementorValueObserver(ValueObserver observer);

    // Tells every value observer the current value of the parameter at `address`,
    // or of every parameter for 0xFFFFFFFF, so that listeners (the unit's own view
    // among them) catch up with values the host set. Any thread.
    void notifyListeners(uint64_t address);

    // What the unit's own editor reports of the user's gestures. Any thread.
    void postAutomationEvents(const std::vector<AudioUnitParameterAutomationEvent>& events);

private:
    friend class AudioUnitParameter;
    void valueChanged(uint64_t address, float value);

    std::vector<std::unique_ptr<AudioUnitParameter>> parameters_;
    mutable std::mutex lock_;
    ObserverToken nextToken_ = 1;
    std::vector<std::pair<ObserverToken, ValueObserver>> valueObservers_;
    std::vector<std::pair<ObserverToken, AutomationObserver>> automationObservers_;
    ValueObserver implementor_;
};
