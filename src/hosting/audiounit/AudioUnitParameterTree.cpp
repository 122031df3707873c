/*
 * Holds a set of parameters and tells observers when their values are set.
 * AudioUnitParameter::setValue stores the value and calls the tree, which passes it first to the
 * implementor and then to the value observers. Automation events go to a separate list of
 * observers. One mutex guards the observers, while the parameters are created in the constructor
 * and looked up without it.
 */
#include "hosting/audiounit/AudioUnitParameterTree.h"

#include <QString>

#include <cmath>

// value_ reads definition_, not the moved-from argument, so definition_ has to be initialised
// first.
AudioUnitParameter::AudioUnitParameter(AudioUnitParameterTree& tree, Definition definition)
    : tree_(tree)
    , definition_(std::move(definition))
    , value_(definition_.value)
{
}

void AudioUnitParameter::setValue(float value)
{
    // Stored before the tree is told, so an observer that reads the parameter back sees the new
    // value.
    value_.store(value, std::memory_order_relaxed);
    tree_.valueChanged(definition_.address, value);
}

std::string AudioUnitParameter::stringFromValue(std::optional<float> value) const
{
    const float shown = value.value_or(this->value());
    if (!definition_.valueStrings.empty()) {
        // With a minimum of 1, a value of 2.6 gives index 2, the third string. An index out of
        // range, or NaN, falls through to the plain number.
        const double index = std::round(static_cast<double>(shown) - static_cast<double>(definition_.minValue));
        if (index >= 0 && index < static_cast<double>(definition_.valueStrings.size()))
            return definition_.valueStrings[static_cast<size_t>(index)];
    }
    return QString::number(static_cast<double>(shown), 'g', 6).toStdString();
}

AudioUnitParameterTree::AudioUnitParameterTree(std::vector<AudioUnitParameter::Definition> definitions)
{
    parameters_.reserve(definitions.size());
    // Each parameter refers back to this tree, which must therefore stay at its address.
    for (AudioUnitParameter::Definition& definition : definitions)
        parameters_.push_back(std::make_unique<AudioUnitParameter>(*this, std::move(definition)));
}

AudioUnitParameter* AudioUnitParameterTree::parameterWithAddress(uint64_t address) const
{
    for (const std::unique_ptr<AudioUnitParameter>& parameter : parameters_) {
        if (parameter->address() == address)
            return parameter.get();
    }
    return nullptr;
}

AudioUnitParameterTree::ObserverToken AudioUnitParameterTree::tokenByAddingParameterObserver(ValueObserver observer)
{
    std::lock_guard guard(lock_);
    // One counter serves both observer lists, so a token names a single entry and removal can
    // search both.
    const ObserverToken token = nextToken_++;
    valueObservers_.emplace_back(token, std::move(observer));
    return token;
}

AudioUnitParameterTree::ObserverToken AudioUnitParameterTree::tokenByAddingParameterAutomationObserver(
    AutomationObserver observer)
{
    std::lock_guard guard(lock_);
    const ObserverToken token = nextToken_++;
    automationObservers_.emplace_back(token, std::move(observer));
    return token;
}

void AudioUnitParameterTree::removeParameterObserver(ObserverToken token)
{
    std::lock_guard guard(lock_);
    std::erase_if(valueObservers_, [token](const auto& entry) { return entry.first == token; });
    std::erase_if(automationObservers_, [token](const auto& entry) { return entry.first == token; });
}

void AudioUnitParameterTree::setImplementorValueObserver(ValueObserver observer)
{
    std::lock_guard guard(lock_);
    implementor_ = std::move(observer);
}

void AudioUnitParameterTree::valueChanged(uint64_t address, float value)
{
    ValueObserver implementor;
    std::vector<std::pair<ObserverToken, ValueObserver>> observers;
    {
        // Observers are copied and called after the lock is released, so they may add or remove
        // observers themselves; one removed meanwhile can still get this call.
        std::lock_guard guard(lock_);
        implementor = implementor_;
        observers = valueObservers_;
    }
    if (implementor)
        implementor(address, value);
    for (const auto& entry : observers)
        entry.second(address, value);
}

void AudioUnitParameterTree::notifyListeners(uint64_t address)
{
    std::vector<std::pair<ObserverToken, ValueObserver>> observers;
    {
        std::lock_guard guard(lock_);
        observers = valueObservers_;
    }
    for (const std::unique_ptr<AudioUnitParameter>& parameter : parameters_) {
        // The address 0xFFFFFFFF selects every parameter, and an unknown address notifies nobody.
        // The implementor is left out, as no value is set here.
        if (address != 0xFFFFFFFF && parameter->address() != address)
            continue;
        for (const auto& entry : observers)
            entry.second(parameter->address(), parameter->value());
    }
}

void AudioUnitParameterTree::postAutomationEvents(const std::vector<AudioUnitParameterAutomationEvent>& events)
{
    std::vector<std::pair<ObserverToken, AutomationObserver>> observers;
    {
        std::lock_guard guard(lock_);
        // Copied for the same reason as in valueChanged(); each observer gets the events as one
        // batch.
        observers = automationObservers_;
    }
    for (const auto& entry : observers)
        entry.second(events);
}
