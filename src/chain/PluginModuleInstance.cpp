/*
 * Keeps a slot's settings and announces their changes. A changed setting is stored first, then the
 * revision is raised, then the setting's own signal goes out, so listeners already see the new
 * value and count. The loading flag and the load error only emit their signals and leave the
 * revision alone. The setters of the descriptor, the enabled flag and the loop target finish by
 * running the chain-change action, even when the value was the same.
 */
#include "chain/PluginModuleInstance.h"

#include "chain/PluginBackend.h"
#include "core/SetIfChanged.h"

#include <variant>

namespace {

bool sameSource(const PluginDescriptor::Source& a, const PluginDescriptor::Source& b)
{
    // std::get on b throws when b holds another alternative than a, so the indices must match
    // before the comparisons below.
    if (a.index() != b.index())
        return false;
    // Components are compared by pointer: two separate objects for the same Audio Unit count as
    // different sources.
    if (const auto* unit = std::get_if<PluginDescriptor::AudioUnitSource>(&a))
        return unit->component == std::get<PluginDescriptor::AudioUnitSource>(b).component;
    if (const auto* vst3 = std::get_if<PluginDescriptor::VST3Source>(&a)) {
        const auto& other = std::get<PluginDescriptor::VST3Source>(b);
        return vst3->bundleURL == other.bundleURL && vst3->classID == other.classID;
    }
    return std::get<ModuleType>(a) == std::get<ModuleType>(b);
}

bool sameDescriptor(const std::optional<PluginDescriptor>& a, const std::optional<PluginDescriptor>& b)
{
    if (!a || !b)
        return !a && !b;
    // Compared field by field: a field added to PluginDescriptor must be added here too, or
    // setDescriptor would drop a change in that field alone.
    return a->id == b->id && a->name == b->name && a->manufacturer == b->manufacturer && a->format == b->format
        && a->kind == b->kind && sameSource(a->source, b->source);
}

} // namespace

PluginModuleInstance::PluginModuleInstance(QObject* parent)
    : QObject(parent)
{
}

PluginModuleInstance::~PluginModuleInstance()
{
    configureMode_.stopClickMonitor();
    // The plug-in lets go of its window before the window goes.
    if (editor_.window())
        editor_.tearDown();
}

void PluginModuleInstance::markRevised()
{
    ++revision_;
    emit revised();
}

void PluginModuleInstance::callOnChainChange()
{
    if (onChainChange_) {
        // A copy: the action may replace itself.
        const std::function<void()> action = onChainChange_;
        action();
    }
}

void PluginModuleInstance::setDescriptor(std::optional<PluginDescriptor> descriptor)
{
    if (!sameDescriptor(descriptor_, descriptor)) {
        descriptor_ = std::move(descriptor);
        markRevised();
        emit descriptorChanged();
    }
    // Outside the test on purpose of order: the action runs after the signals, and also when the
    // same descriptor is set again and no signal goes out.
    callOnChainChange();
}

void PluginModuleInstance::setEnabled(bool enabled)
{
    if (setIfChanged(isEnabled_, enabled)) {
        markRevised();
        emit enabledChanged();
    }
    callOnChainChange();
}

void PluginModuleInstance::setLoading(bool loading)
{
    if (setIfChanged(isLoading_, loading))
        emit loadingChanged();
}

void PluginModuleInstance::setLoadError(std::optional<std::string> error)
{
    if (setIfChanged(loadError_, std::move(error)))
        emit loadErrorChanged();
}

void PluginModuleInstance::setFeedbackIterations(double iterations)
{
    if (setIfChanged(feedbackIterations_, iterations)) {
        markRevised();
        emit feedbackIterationsChanged();
    }
}

void PluginModuleInstance::setIterationDeviation(double deviation)
{
    if (setIfChanged(iterationDeviation_, deviation)) {
        markRevised();
        emit iterationDeviationChanged();
    }
}

void PluginModuleInstance::setLoopBackTo(int slotNumber)
{
    if (setIfChanged(loopBackTo_, slotNumber)) {
        markRevised();
        emit loopBackToChanged();
    }
    callOnChainChange();
}

void PluginModuleInstance::setLoopIterations(double iterations)
{
    // Unlike the loop target, the count does not run the chain-change action: going from 2 to 3
    // raises the revision by one and emits the signals, nothing more.
    if (setIfChanged(loopIterations_, iterations)) {
        markRevised();
        emit loopIterationsChanged();
    }
}

void PluginModuleInstance::setMissingPluginData(std::optional<MissingPluginData> data)
{
    if (setIfChanged(missingPluginData_, std::move(data))) {
        markRevised();
        emit missingPluginDataChanged();
    }
}
