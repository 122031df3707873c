/*
 * Runs one Audio Unit as two instances: the editor instance holds the state the user sees and
 * changes, and the render instance takes over a copy of that state for each job. Parameter reads
 * and writes go through the editor's parameter tree and are scaled to 0…1. Edits made in the
 * plug-in's own view return through tree observers, are posted to the main thread and filtered
 * before they reach the handler. State is read after settle, which has the editor instance render
 * some blocks if its audio has been prepared.
 */
#include "hosting/audiounit/AUPluginBackend.h"

#include "core/AppSettings.h"
#include "core/MainThreadRelease.h"
#include "core/Tempo.h"
#include "hosting/audiounit/AUHostTransport.h"
#include "hosting/audiounit/AUKeepAlive.h"
#include "hosting/audiounit/AUNoteRenderJob.h"
#include "hosting/audiounit/AUParameterScale.h"
#include "hosting/audiounit/AUPresetFile.h"
#include "hosting/audiounit/AudioUnit.h"
#include "hosting/audiounit/PropertyList.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Editor echoes of a value the backend set arrive within this time.
constexpr double editEchoSeconds = 0.3;
// Longest wait for the editor audio thread's pumping, and for its work.
constexpr auto pumpedSettleTime = std::chrono::milliseconds(250);
constexpr double performSettleSeconds = 5.0;
// Blocks that settle the editor instance while it is pumped, and otherwise.
constexpr int pumpedSettleBlocks = 2;
constexpr int performedSettleBlocks = 4;

bool loadsOutOfProcess()
{
    // The variable can only switch this on: any value other than "1" leaves the choice to the
    // setting, which is off when absent.
    const char* forced = std::getenv("TIDEWHELK_AU_OUT_OF_PROCESS");
    if (forced && std::strcmp(forced, "1") == 0)
        return true;
    return AppSettings::readBool("auOutOfProcess").value_or(false);
}

// A unit that, whichever thread lets go of it last, is released on the main thread.
std::shared_ptr<AudioUnit> mainThreadOwned(std::shared_ptr<AudioUnit> unit)
{
    // The new pointer has its own count, and its deleter deletes nothing: it carries the original
    // owner to the main thread and drops it there.
    AudioUnit* raw = unit.get();
    return std::shared_ptr<AudioUnit>(raw, [held = std::move(unit)](AudioUnit*) mutable {
        releaseOnMainThread([last = std::move(held)]() mutable { last.reset(); });
    });
}

// Runs the work on the main thread's event loop, later, also when called there.
void postToMainThread(std::function<void()> work)
{
    // Without an application there is no event loop to run the work, and it is dropped.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

} // namespace

// Read by the destructor, which then skips the delayed release of the instances.
void AUPluginBackend::setTerminating(bool terminating)
{
    terminating_.store(terminating);
}

bool AUPluginBackend::isTerminating()
{
    return terminating_.load();
}

std::shared_ptr<AUPluginBackend> AUPluginBackend::make(std::shared_ptr<const AudioUnitComponent> component)
{
    return make(std::move(component), Environment {});
}

std::shared_ptr<AUPluginBackend> AUPluginBackend::make(std::shared_ptr<const AudioUnitComponent> component,
    Environment environment)
{
    const AudioUnitInstantiationOptions options { loadsOutOfProcess() };
    std::shared_ptr<AudioUnit> editor = mainThreadOwned(component->instantiate(options));
    std::shared_ptr<AudioUnit> render = mainThreadOwned(component->instantiate(options));
    // The component is moved from here, so both instances have to be made before this call.
    std::shared_ptr<AUPluginBackend> backend = makeMainThreadOwned<AUPluginBackend>(MakeToken(),
        std::move(component), std::move(editor), std::move(render), std::move(environment));

    AudioUnit& unit = *backend->editorAudioUnit_;
    unit.setMaximumFramesToRender(AUKeepAlive::blockFrames);
    try {
        unit.allocateRenderResources();
    } catch (const std::exception&) {
        // Editor audio tries again when it starts.
    }
    backend->cachedViewController_ = unit.requestViewController();
    // Decided once, here. A unit without a view gets the generic parameter list, and refreshEditor
    // does nothing for it.
    backend->hasEditor_ = backend->cachedViewController_ != nullptr;
    return backend;
}

AUPluginBackend::AUPluginBackend(MakeToken, std::shared_ptr<const AudioUnitComponent> component,
    std::shared_ptr<AudioUnit> editorAudioUnit, std::shared_ptr<AudioUnit> renderAudioUnit, Environment environment)
    : component_(std::move(component))
    , editorAudioUnit_(std::move(editorAudioUnit))
    , renderAudioUnit_(std::move(renderAudioUnit))
    , environment_(std::move(environment))
{
    // Taken before any state is loaded, so these values can stand in for defaults that the unit
    // does not report.
    if (const std::shared_ptr<AudioUnitParameterTree> tree = editorAudioUnit_->parameterTree()) {
        for (const auto& parameter : tree->allParameters())
            initialValues_[parameter->address()] = parameter->value();
    }
}

AUPluginBackend::~AUPluginBackend()
{
    // Pumping ends before the render resources are given back, since each pump renders on this
    // unit.
    if (audioClient_)
        environment_.editorAudio->unregister(audioClient_);
    if (editorIsRunning_)
        editorAudioUnit_->deallocateRenderResources();
    if (const std::shared_ptr<AudioUnitParameterTree> tree = editorAudioUnit_->parameterTree()) {
        if (parameterObserverToken_)
            tree->removeParameterObserver(*parameterObserverToken_);
        if (gestureObserverToken_)
            tree->removeParameterObserver(*gestureObserverToken_);
    }
    // While quitting, or with no application, a timer might never fire, so the instances are let
    // go together with the members.
    QCoreApplication* application = QCoreApplication::instance();
    if (isTerminating() || !application)
        return;
    // Some units still call back into their host for a moment after it lets go
    // of them: the instances outlive the backend a little.
    QTimer::singleShot(environment_.releaseDelay, application, [editor = editorAudioUnit_, render = renderAudioUnit_] { });
}

double AUPluginBackend::uptime() const
{
    // A clock given by the environment takes precedence. The end of the echo window and the time
    // of each edit both come from here, so they can be compared.
    if (environment_.uptime)
        return environment_.uptime();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The pointer is borrowed from the tree: use it within the call and do not store it.
AudioUnitParameter* AUPluginBackend::editorParameter(uint64_t address) const
{
    const std::shared_ptr<AudioUnitParameterTree> tree = editorAudioUnit_->parameterTree();
    return tree ? tree->parameterWithAddress(address) : nullptr;
}

QCoro::Task<std::shared_ptr<PluginEditorView>> AUPluginBackend::makeEditorViewController()
{
    // A copy: QCoro's co_return moves from a named member, which would empty the cache.
    if (cachedViewController_)
        co_return std::shared_ptr<PluginEditorView>(cachedViewController_);
    // Reached when make got no view. What comes back now is not cached, and hasEditor_ stays as it
    // was.
    co_return editorAudioUnit_->requestViewController();
}

bool AUPluginBackend::setParameterEditHandler(ParameterEditHandler handler)
{
    const std::shared_ptr<AudioUnitParameterTree> tree = editorAudioUnit_->parameterTree();
    if (!tree)
        return false;
    // The tokens are overwritten below; observers left in place would keep reporting to the old
    // handler with no token to remove them by.
    removeParameterEditHandler();
    // One object serves both observers, so value changes and gestures pass through the same
    // filter, and an event still queued after the handler is replaced finds its own handler and
    // tree.
    const auto reporting = std::make_shared<EditReporting>(EditReporting { {}, std::move(handler), tree });
    const std::weak_ptr<AUPluginBackend> weak = weak_from_this();
    const auto report = [weak, reporting](ParameterTouchFilter::Event event, uint64_t address) {
        // The observers may be called on another thread, so the filter and the handler are only
        // touched in the posted work. The weak pointer drops events that arrive after the backend
        // is gone.
        postToMainThread([weak, reporting, event, address] {
            if (const std::shared_ptr<AUPluginBackend> backend = weak.lock())
                backend->reportEdit(event, address, *reporting);
        });
    };
    parameterObserverToken_ = tree->tokenByAddingParameterObserver(
        [report](uint64_t address, float) { report(ParameterTouchFilter::Event::valueChange, address); });
    gestureObserverToken_ = tree->tokenByAddingParameterAutomationObserver(
        [report](const std::vector<AudioUnitParameterAutomationEvent>& events) {
            for (const AudioUnitParameterAutomationEvent& event : events) {
                // Other automation events are passed over here, as value changes already come
                // through the first observer.
                if (event.type == AudioUnitParameterAutomationEvent::Type::touch)
                    report(ParameterTouchFilter::Event::gestureBegin, event.address);
                else if (event.type == AudioUnitParameterAutomationEvent::Type::release)
                    report(ParameterTouchFilter::Event::gestureEnd, event.address);
            }
        });
    return true;
}

void AUPluginBackend::removeParameterEditHandler()
{
    if (const std::shared_ptr<AudioUnitParameterTree> tree = editorAudioUnit_->parameterTree()) {
        if (parameterObserverToken_)
            tree->removeParameterObserver(*parameterObserverToken_);
        if (gestureObserverToken_)
            tree->removeParameterObserver(*gestureObserverToken_);
    }
    // Reset even when the unit has no tree, so a stale token is not used again.
    parameterObserverToken_.reset();
    gestureObserverToken_.reset();
}

void AUPluginBackend::reportEdit(ParameterTouchFilter::Event event, uint64_t address, EditReporting& reporting)
{
    const double now = uptime();
    // Tested before the filter, so echoes do not alter its state. The time is that of delivery on
    // the main thread: after a refresh at 10.0, edits delivered before 10.3 are dropped.
    if (now < ignoreEditsUntil_)
        return;
    if (!reporting.filter.registerEvent(event, address, now))
        return;
    const AudioUnitParameter* parameter = reporting.tree->parameterWithAddress(address);
    if (parameter && reporting.handler)
        reporting.handler(address, parameter->displayName());
}

void AUPluginBackend::refreshEditor(uint64_t address)
{
    if (!hasEditor_)
        return;
    // The window opens before the listeners are told, because the view may echo the change from
    // inside that call.
    ignoreEditsUntil_ = uptime() + editEchoSeconds;
    if (const std::shared_ptr<AudioUnitParameterTree> tree = editorAudioUnit_->parameterTree())
        tree->notifyListeners(address);
}

std::optional<double> AUPluginBackend::defaultNormalizedValue(uint64_t parameterID) const
{
    const AudioUnitParameter* parameter = editorParameter(parameterID);
    if (!parameter)
        return std::nullopt;
    // Three sources in falling order: the default the unit reports, the value recorded at
    // construction, and the current value for a parameter that was not there then.
    double plain = static_cast<double>(parameter->value());
    // Just the low 32 bits of the address are passed on, while the other lookups use all 64.
    if (const std::optional<float> reported = editorAudioUnit_->parameterDefaultValue(parameterID & 0xFFFFFFFF)) {
        plain = static_cast<double>(*reported);
    } else if (const auto initial = initialValues_.find(parameterID); initial != initialValues_.end()) {
        plain = static_cast<double>(initial->second);
    }
    return AUParameterScale::of(*parameter).normalize(plain);
}

std::optional<double> AUPluginBackend::normalizedValue(uint64_t parameterID) const
{
    const AudioUnitParameter* parameter = editorParameter(parameterID);
    if (!parameter)
        return std::nullopt;
    return AUParameterScale::of(*parameter).normalize(static_cast<double>(parameter->value()));
}

void AUPluginBackend::setNormalizedValue(uint64_t parameterID, double value)
{
    AudioUnitParameter* parameter = editorParameter(parameterID);
    if (!parameter)
        return;
    // The scale is taken from the parameter on each call, so a range that has changed since is
    // respected. The refresh follows the change, so that listeners find the new value.
    parameter->setValue(static_cast<float>(AUParameterScale::of(*parameter).denormalize(value)));
    refreshEditor(parameterID);
}

std::optional<std::string> AUPluginBackend::displayString(uint64_t parameterID) const
{
    const AudioUnitParameter* parameter = editorParameter(parameterID);
    if (!parameter)
        return std::nullopt;
    return parameter->stringFromValue();
}

std::optional<QByteArray> AUPluginBackend::saveState() const
{
    // Comes before the state is read, so that a change the unit takes in only while rendering is
    // part of what is saved.
    settle();
    const std::optional<PropertyList::Dictionary> state = editorAudioUnit_->fullState();
    if (!state)
        return std::nullopt;
    try {
        return propertyListData(*state, PropertyListFormat::binary);
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
}

bool AUPluginBackend::loadState(const QByteArray& state)
{
    PropertyList root;
    try {
        root = propertyListFromData(state);
    } catch (const PropertyListError&) {
        return false;
    }
    // The data can be a valid property list whose root is no dictionary. Both checks come before
    // setFullState, so a refusal leaves the unit as it was.
    const auto* dictionary = root.as<PropertyList::Dictionary>();
    if (!dictionary)
        return false;
    editorAudioUnit_->setFullState(*dictionary);
    // Loading can move any parameter, so the whole view is told, and its echoes fall into the
    // window in which edits are ignored.
    refreshEditor(AudioUnit::anyParameterAddress);
    return true;
}

std::vector<PluginParameterInfo> AUPluginBackend::genericEditorParameters() const
{
    if (hasEditor_)
        return {};
    return parameters();
}

std::vector<PluginParameterInfo> AUPluginBackend::parameters() const
{
    std::vector<PluginParameterInfo> list;
    const std::shared_ptr<AudioUnitParameterTree> tree = editorAudioUnit_->parameterTree();
    if (!tree)
        return list;
    for (const auto& parameter : tree->allParameters()) {
        // Parameters that cannot be written are left out, as the list is for choosing what to
        // change.
        if (parameter->flags() & AudioUnitParameter::flagIsWritable)
            list.push_back({ parameter->address(), parameter->displayName(), false });
    }
    return list;
}

std::shared_ptr<const RenderJobSource> AUPluginBackend::renderJobSource()
{
    settle();
    // State and tempo are captured now, after settling, so jobs made from this source later ignore
    // further edits. The unit and the gate are shared between these jobs, not copied.
    return std::make_shared<FunctionRenderJobSource>(
        [unit = renderAudioUnit_, gate = renderGate_, state = editorAudioUnit_->fullState(),
            tempo = Tempo::shared().bpm()](
            const std::vector<uint64_t>& parameterIDs, double deviation, const ModulationSetup& modulation) {
            return AUPluginRenderJob::make(unit, gate, state, parameterIDs, deviation, modulation, tempo);
        });
}

QCoro::Task<std::shared_ptr<NoteRenderJob>> AUPluginBackend::makeNoteRenderJob(std::vector<uint64_t> parameterIDs,
    double deviation, ModulationSetup modulation)
{
    settle();
    // Puts the editor's state on the render instance and then moves the given parameters. It has
    // to come before the modulation context, which takes its bases from that instance's current
    // values.
    const std::map<uint64_t, AUParameterBase> bases
        = moveRenderInstance(*renderAudioUnit_, editorAudioUnit_->fullState(), parameterIDs, deviation);
    std::map<uint64_t, double> startingValues;
    // The bases are plain values; the job reports its starting values in 0…1.
    for (const auto& [id, base] : bases)
        startingValues[id] = base.scale.normalize(base.value);
    std::optional<AUModulationContext> context
        = AUModulationContext::make(modulation, renderAudioUnit_->parameterTree().get());
    co_return std::make_shared<AUNoteRenderJob>(renderAudioUnit_, noteRenderLock_, std::move(context),
        std::move(startingValues));
}

QCoro::Task<std::optional<QByteArray>> AUPluginBackend::auPresetData()
{
    settle();
    // Not const, so that the dictionary can be moved into the preset.
    std::optional<PropertyList::Dictionary> state = editorAudioUnit_->fullState();
    if (!state)
        co_return std::nullopt;
    const AudioComponentDescription& description = component_->audioComponentDescription();
    co_return makeAUPresetData(std::move(*state), description.componentType, description.componentSubType,
        description.componentManufacturer, component_->name());
}

bool AUPluginBackend::prepareEditorAudio()
{
    AudioUnit& unit = *editorAudioUnit_;
    unit.setMaximumFramesToRender(AUKeepAlive::blockFrames);
    try {
        // The resources may be there already from make; this is the second attempt if that one
        // failed.
        if (!unit.renderResourcesAllocated())
            unit.allocateRenderResources();
    } catch (const std::exception&) {
        return false;
    }
    if (unit.outputBusCount() < 1)
        return false;
    const AudioFormat format = unit.outputBusFormat(0);
    // A tempo of 0 would make the transport divide by zero when it works out the frames per beat.
    std::shared_ptr<AUHostTransport> transport
        = AUHostTransport::make(std::max(1.0, Tempo::shared().bpm()), format.sampleRate);
    // Must come before the transport is moved away below. The unit's callbacks hold it weakly, so
    // the keep-alive is what keeps it alive.
    transport->install(unit);
    try {
        keepAlive_ = std::make_shared<AUKeepAlive>(editorAudioUnit_, format, std::move(transport));
    } catch (const std::exception&) {
        return false;
    }
    // Set last, so that a failure at an earlier step leaves the editor marked as not running and
    // the next start tries again.
    editorIsRunning_ = true;
    return true;
}

void AUPluginBackend::setEditorAudioRunning(bool running)
{
    // An existing client goes first in either case, so starting twice does not pump the unit
    // twice.
    if (audioClient_) {
        environment_.editorAudio->unregister(audioClient_);
        audioClient_.reset();
    }
    if (!running) {
        // With the client gone, settle takes its other path and pumps a few blocks itself. The
        // resources and the keep-alive stay, so a later start can skip the preparation.
        if (editorIsRunning_ && keepAlive_)
            settle();
        return;
    }
    if (!editorIsRunning_ && !prepareEditorAudio())
        return;
    if (!keepAlive_)
        return;
    // The project tempo may have changed since the keep-alive was made, so it is read again at
    // each start.
    keepAlive_->transport().setTempo(std::max(1.0, Tempo::shared().bpm()));
    // The pump holds the keep-alive and not the backend, so it does not prolong the backend's
    // life.
    audioClient_ = environment_.editorAudio->registerPump([keepAlive = keepAlive_] { keepAlive->pump(1); });
}

void AUPluginBackend::settle() const
{
    if (!editorIsRunning_ || !keepAlive_)
        return;
    if (audioClient_) {
        // Two blocks, because one may be under way: with a count of 100 and the next block half
        // rendered, reaching 101 could miss a change made just now, while the block that brings
        // 102 starts after it.
        const int64_t target = keepAlive_->count() + pumpedSettleBlocks;
        // The result is ignored: when the time runs out, the caller goes on with the state as it
        // is.
        keepAlive_->waitForCount(target, std::chrono::steady_clock::now() + pumpedSettleTime);
        return;
    }
    // Nothing pumps at the moment, so the blocks are run as one piece of work on the editor audio
    // thread. The copied pointer keeps the keep-alive valid even if that work outlasts the wait.
    environment_.editorAudio->performAndWait(
        [keepAlive = keepAlive_] { keepAlive->pump(performedSettleBlocks); }, performSettleSeconds);
}
