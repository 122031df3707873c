/*
 * Loads one VST3 plug-in, runs its audio in blocks, keeps its parameters and state in step, and
 * embeds its editor in an X11 window. Control runs from loading to preparation to block calls, and
 * stopProcessing undoes a preparation so that another can follow. Parameter changes, editor edits
 * and notes wait in queues until a block takes them, while values the processor reports go back to
 * the controller through the main thread. processLock_ guards the processing set-up and each
 * block; methods holding it call others that take it again, so it has to be recursive. The queue
 * locks are held briefly, inside it or alone, and not within one another.
 */
#include "hosting/VST3PluginHost.h"

#include "chain/PluginBackend.h"
#include "core/HostDiagnostics.h"
#include "core/MainThreadRelease.h"
#include "hosting/FormatText.h"
#include "hosting/MainThread.h"
#include "hosting/VST3HostApplication.h"
#include "hosting/VST3StateBlob.h"
#include "hosting/VST3StringConversion.h"

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <public.sdk/source/common/memorystream.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Parameters the user is not offered: read-only, hidden, program change, bypass.
constexpr int32 notOperableFlags
    = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden | ParameterInfo::kIsProgramChange | ParameterInfo::kIsBypass;
// A processor's value closer than this to the controller's is not handed over.
constexpr double outputValueTolerance = 1e-9;
// Hand-overs from processor to controller logged per host; after that only counted.
constexpr int64_t loggedOutputValues = 40;

// The transport flags given with every block: playing, with valid musical
// project time, tempo, bar position, time signature and continuous time.
constexpr uint32 transportState = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid
    | ProcessContext::kTempoValid | ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid
    | ProcessContext::kContTimeValid;

// Zero stands for an arrangement that is neither mono nor stereo. configureBusArrangements turns
// that into a refusal, so the block code has to deal with one or two main channels and no more.
int32_t channelsOfArrangement(SpeakerArrangement arrangement)
{
    if (arrangement == SpeakerArr::kStereo)
        return 2;
    if (arrangement == SpeakerArr::kMono)
        return 1;
    return 0;
}

// The sizes are compared first because std::equal with three iterators would read past the end of
// a shorter `b`. The casts to unsigned char are needed because std::toupper is undefined for
// negative values.
bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

// Serves as the deleter of the shared pointer made in hostWithBundlePath. The last reference can
// be dropped on whatever thread holds it, such as one that briefly locked a weak pointer, while
// the destructor closes the editor and releases plug-in objects.
void deleteOnMainThread(VST3PluginHost* host)
{
    releaseOnMainThread([host] { delete host; });
}

double clampedNormalized(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// A value a plug-in reported: one that is not finite reads as 0.
double finiteNormalized(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// The entry for `id` in a list of (id, value), or the end.
template <typename List>
auto findParameter(List& list, ParamID id)
{
    return std::find_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; });
}

// A stream of its own holding a copy of `bytes`, read from the start: the plug-in
// may write to what it is given, and must never reach the caller's bytes.
IPtr<MemoryStream> streamWithCopyOf(QByteArrayView bytes)
{
    // A new MemoryStream starts with one reference, and owned takes that one over without adding
    // another.
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    int32 written = 0;
    // The stream interface takes a pointer to non-const memory even for writing into the stream,
    // where the bytes are merely read; hence the cast.
    stream->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // Writing leaves the position at the end, where a plug-in reading its state would find
    // nothing.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

// Gives a view, not a copy: it is valid only while the stream lives and is not written to again. A
// stream without memory gives an empty view.
QByteArrayView bytesOf(const MemoryStream& stream)
{
    return QByteArrayView(stream.getData(), stream.getData() ? stream.getSize() : 0);
}

// Whether `component` saves exactly `state` now.
bool holdsState(IComponent& component, QByteArrayView state)
{
    // Asks the plug-in for a fresh state and compares it byte for byte, so a component that writes
    // the same settings differently counts as not holding it.
    IPtr<MemoryStream> current = owned(new MemoryStream);
    return component.getState(current) == kResultOk && bytesOf(*current) == state;
}

} // namespace

// Loads an effect; the overloads below add the kind and the class, and the last one does the work.
std::shared_ptr<VST3PluginHost> VST3PluginHost::hostWithBundlePath(const std::string& bundlePath, Error* error)
{
    return hostWithBundlePath(bundlePath, false, error);
}

// An empty class identifier means that the first class of the wanted kind is taken.
std::shared_ptr<VST3PluginHost> VST3PluginHost::hostWithBundlePath(
    const std::string& bundlePath, bool isInstrument, Error* error)
{
    return hostWithBundlePath(bundlePath, isInstrument, std::string(), error);
}

// Makes the host and loads the plug-in into it, giving null when loading fails. The half-loaded
// host is then destroyed through the same deleter as a complete one, so the destructor has to cope
// with every stage of loading.
std::shared_ptr<VST3PluginHost> VST3PluginHost::hostWithBundlePath(
    const std::string& bundlePath, bool isInstrument, const std::string& classID, Error* error)
{
    // The plug-in's own name is not known before its factory has been read, so the bundle's file
    // name without extension stands in: "/plugins/Foo.vst3" gives "Foo".
    const PluginWork::Scope making(PluginWork::Kind::making,
        { bundlePath, classID, std::filesystem::path(bundlePath).stem().string() });
    // The shared pointer must exist before loadBundleAtPath runs, because the closures installed
    // there get their weak pointer from weak_from_this, which would be empty for an object that no
    // shared pointer owns.
    std::shared_ptr<VST3PluginHost> host(new VST3PluginHost(isInstrument, classID), deleteOnMainThread);
    // Nothing is prepared yet, so this only stores the tempo; the process context picks it up at
    // preparation.
    host->setTempo(120.0);
    if (!host->loadBundleAtPath(bundlePath, error))
        return nullptr;
    return host;
}

VST3PluginHost::VST3PluginHost(bool isInstrument, std::string requestedClassID)
    : isInstrument_(isInstrument)
    , requestedClassID_(std::move(requestedClassID))
{
}

// Takes things down in the reverse order of their dependence: editor view, callbacks, processing,
// plug-in objects, provider, module. It also runs for a host whose loading failed, when some or
// all of these are still null.
VST3PluginHost::~VST3PluginHost()
{
    // The view belongs to the controller, so it must go while the controller is still alive.
    closeEditor();
    // From here on a late call by the plug-in finds no closure that leads back to this host.
    callbacks_.dropPluginRequestClosures();
    parameterValuesChangedHandler_ = nullptr;
    parameterTitlesChangedHandler_ = nullptr;
    {
        // Waits for a block that may still be running. stopProcessing takes the same lock again
        // and calls only into objects whose flags say they were started, so null pointers after a
        // failed load are not touched.
        const std::lock_guard guard(processLock_);
        stopProcessing();
        if (controller_)
            controller_->setComponentHandler(nullptr);
        // The count was raised during loading, before the instance was made, so it is lowered only
        // if loading came that far.
        if (countedAsLive_)
            HostDiagnostics::instanceDestroyed(pluginName_);
    }
    // Plug-in objects first, the provider (which disconnects and terminates them)
    // next, the module (its factory) last. The bundle's code itself stays
    // loaded (VST3Module).
    controller_ = nullptr;
    processor_ = nullptr;
    component_ = nullptr;
    provider_.reset();
    module_.reset();
}

// Gives false so that a caller can report and leave in one statement. A null `error` discards the
// message.
bool VST3PluginHost::failWith(Error* error, std::string message)
{
    if (error)
        error->message = std::move(message);
    return false;
}

// Names the plug-in for the record of running work. Until loading has chosen a class, the
// requested identifier and the bundle's file name are used in place of the real ones.
PluginWork::Plugin VST3PluginHost::workPlugin() const
{
    return { bundlePath_, classID_.empty() ? requestedClassID_ : classID_,
        pluginName_.empty() ? std::filesystem::path(bundlePath_).stem().string() : pluginName_ };
}

// Opens the module, picks a class, makes its component and controller, then connects the
// callbacks. Processing is not set up here; that waits for prepareWithSampleRate. A failure leaves
// whatever was made so far to the destructor.
bool VST3PluginHost::loadBundleAtPath(const std::string& bundlePath, Error* error)
{
    bundlePath_ = bundlePath;
    std::string openError;
    module_ = VST3Module::open(bundlePath, openError);
    if (!module_)
        return failWith(error, "Could not load plugin: " + openError);

    VST3HostApplication& hostApplication = VST3HostApplication::forHostBridge();
    VST3PluginFactory& factory = module_->factory();
    const std::string wantedSubcategory = isInstrument_ ? "Instrument" : "Fx";
    const std::string notOfKind
        = isInstrument_ ? "This VST3 plugin is not an instrument." : "This VST3 plugin is not an audio effect.";
    {
        // One thread in the bundle's factory at a time: some plug-in frameworks
        // hand construction parameters to the instance through globals of the
        // bundle, and the factory itself need not be thread-safe (the host
        // context it keeps, the class list it builds).
        const std::lock_guard instantiating(module_->instantiationLock());
        factory.setHostContext(&hostApplication);
        const std::vector<VST3ClassInfo> classes = factory.classInfos();
        // A requested identifier decides alone, whatever the subcategories say. Without one, the
        // first audio class in factory order whose joined subcategories contain the wanted word is
        // taken: an effect host accepts "Fx|Delay" and passes over "Instrument|Synth".
        const auto chosen = std::find_if(classes.begin(), classes.end(), [&](const VST3ClassInfo& info) {
            if (info.category != kVstAudioEffectClass)
                return false;
            if (!requestedClassID_.empty())
                return equalIgnoringCase(info.classIDText(), requestedClassID_);
            return info.subcategoriesText().find(wantedSubcategory) != std::string::npos;
        });
        if (chosen == classes.end())
            return failWith(error, notOfKind);

        // Name and identifier are copied out because `classes` ends with this block, while
        // diagnostics and work records need them for the host's whole life.
        pluginName_ = chosen->name;
        classID_ = chosen->classIDText();
        callbacks_.label = pluginName_;
        // Counted before the instance is made. countedAsLive_ makes the destructor undo the count
        // even when the making fails, so the two calls stay in balance.
        HostDiagnostics::instanceCreated(pluginName_);
        countedAsLive_ = true;
        provider_ = VST3PlugProvider::create(factory, *chosen, &hostApplication);
    }
    if (!provider_)
        return failWith(error, "The plugin failed to initialize.");
    component_ = provider_->component();
    controller_ = provider_->controller();
    // The processor is another interface of the component object, obtained by asking that object
    // for it; a component without it leaves processor_ null.
    if (component_)
        processor_ = FUnknownPtr<IAudioProcessor>(component_);
    if (!component_ || !processor_)
        return failWith(error, "The plugin has no audio processor.");

    // The callbacks get the address of syncingThread_ before the controller learns of them, so the
    // pointer is in place when the first report arrives.
    callbacks_.syncingThread = &syncingThread_;
    if (controller_)
        controller_->setComponentHandler(&callbacks_);
    installPluginRequestClosures();

    // A new controller does not know the processor's values until it is given the component's
    // state. This runs before the caller receives the host, so the first values read from the
    // controller are already the processor's.
    syncControllerFromComponent();

    if (HostDiagnostics::isEnabled())
        HostDiagnostics::logCategory("buses", pluginName_ + " (" + classID_ + ") after loading:\n" + busDescription());
    return true;
}

// Proposes the arrangements, then reads back what the plug-in settled on and accepts only a mono
// or stereo main bus. It has to run while the plug-in is inactive, as VST3 does not allow
// arrangements to change on an active one.
bool VST3PluginHost::configureBusArrangements(Error* error)
{
    const std::lock_guard guard(processLock_);
    // A negative count would turn into a huge vector size in the proposal, so it is read as no
    // buses.
    const int32 inputCount = std::max(component_->getBusCount(kAudio, kInput), 0);
    const int32 outputCount = std::max(component_->getBusCount(kAudio, kOutput), 0);
    // Main buses are proposed as stereo; every other bus keeps the arrangement it has.
    const auto proposal = [&](BusDirection direction, int32 count, bool keepMainBus) {
        // Starts with stereo everywhere and then overwrites the buses to be kept. An effect with a
        // main input and a mono side-chain proposes stereo and mono. An instrument also keeps its
        // input bus 0, since the host feeds it no audio. A bus whose arrangement cannot be read
        // stays at stereo.
        std::vector<SpeakerArrangement> arrangements(static_cast<size_t>(count), SpeakerArr::kStereo);
        for (int32 bus = keepMainBus ? 0 : 1; bus < count; ++bus) {
            SpeakerArrangement current = 0;
            if (processor_->getBusArrangement(direction, bus, current) == kResultOk && current != 0)
                arrangements[static_cast<size_t>(bus)] = current;
        }
        return arrangements;
    };
    std::vector<SpeakerArrangement> inputs = proposal(kInput, inputCount, isInstrument_);
    std::vector<SpeakerArrangement> outputs = proposal(kOutput, outputCount, false);
    // The plug-in may refuse; what it actually chose is read back below.
    processor_->setBusArrangements(inputs.data(), inputCount, outputs.data(), outputCount);

    SpeakerArrangement output = 0;
    // A plug-in without an output bus fails this query and so counts as having 0 channels, which
    // is refused below.
    mainOutputChannels_
        = processor_->getBusArrangement(kOutput, 0, output) == kResultOk ? channelsOfArrangement(output) : 0;
    if (isInstrument_) {
        // Instruments are judged by their output alone; any audio input they have is left inactive
        // by activateBuses.
        mainInputChannels_ = 0;
        if (mainOutputChannels_ == 0)
            return failWith(error, "This instrument has neither a mono nor a stereo main output.");
        return true;
    }
    SpeakerArrangement input = 0;
    mainInputChannels_ = processor_->getBusArrangement(kInput, 0, input) == kResultOk ? channelsOfArrangement(input) : 0;
    if (mainInputChannels_ == 0 || mainOutputChannels_ == 0)
        return failWith(error, "This plugin has neither a mono nor a stereo main input and output.");
    return true;
}

// Switches on what the host uses and explicitly switches the rest off, rather than relying on the
// plug-in's defaults. An effect gets audio input 0 and audio output 0, an instrument gets audio
// output 0 and event input 0. Each call is also written into a text for diagnostics.
void VST3PluginHost::activateBuses()
{
    const std::lock_guard guard(processLock_);
    std::string calls;
    for (const MediaType media : { kAudio, kEvent }) {
        for (const BusDirection direction : { kInput, kOutput }) {
            const int32 count = component_->getBusCount(media, direction);
            for (int32 bus = 0; bus < count; ++bus) {
                bool on = false;
                if (bus == 0) {
                    if (media == kAudio)
                        on = direction == kOutput || !isInstrument_;
                    else
                        on = direction == kInput && isInstrument_;
                }
                component_->activateBus(media, direction, bus, on);
                calls += formatText("%s%s %s %d %s", calls.empty() ? "" : ", ", media == kAudio ? "audio" : "event",
                    direction == kInput ? "in" : "out", bus, on ? "on" : "off");
            }
        }
    }
    const std::string mainInput = isInstrument_ ? std::string() : formatText("%d channel(s) in, ", mainInputChannels_);
    // Every set-up adds its own entry, so the log shows how the buses changed from one preparation
    // to the next.
    noteActivation(formatText("%s activateBus: %s; main buses: %s%d channel(s) out", isInstrument_ ? "instrument" : "effect",
        calls.c_str(), mainInput.c_str(), mainOutputChannels_));
}

// Makes the block buffers and notes the main buses' channel pointers. During a block the caller's
// memory takes their place in processData_, and the noted pointers are what is put back
// afterwards.
bool VST3PluginHost::prepareProcessBuffersWithMaxBlockSize(int32_t maxBlockSize, Error* error)
{
    const std::lock_guard guard(processLock_);
    ownedInput0_ = {};
    ownedOutput0_ = {};
    // The buffers come zeroed.
    if (!processData_.prepare(*component_, maxBlockSize))
        return failWith(error, "Could not set up the audio buffers.");
    // The bus layout is checked again because activation has happened since it was agreed. The
    // block code indexes channels by mainInputChannels_ and mainOutputChannels_, so a smaller bus
    // here would mean access past its channel array.
    const bool outputAgreed = processData_.numOutputs >= 1 && processData_.outputs[0].numChannels == mainOutputChannels_;
    const bool inputAgreed = isInstrument_
        || (processData_.numInputs >= 1 && processData_.inputs[0].numChannels == mainInputChannels_);
    if (!outputAgreed || !inputAgreed) {
        return failWith(error,
            isInstrument_ ? "This instrument does not have the main output it agreed to."
                          : "This plugin does not have the main bus it agreed to.");
    }
    for (int32_t channel = 0; channel < std::min(mainOutputChannels_, 2); ++channel)
        ownedOutput0_[static_cast<size_t>(channel)] = processData_.outputs[0].channelBuffers32[channel];
    if (!isInstrument_) {
        for (int32_t channel = 0; channel < std::min(mainInputChannels_, 2); ++channel)
            ownedInput0_[static_cast<size_t>(channel)] = processData_.inputs[0].channelBuffers32[channel];
    }
    return true;
}

// A set bit tells that a channel is silent. Clearing the bits before each block keeps the plug-in
// from skipping real input, and keeps flags it set on its outputs from lasting into the next
// block.
void VST3PluginHost::resetSilenceFlags()
{
    const std::lock_guard guard(processLock_);
    for (int32 bus = 0; bus < processData_.numInputs; ++bus)
        processData_.inputs[bus].silenceFlags = 0;
    for (int32 bus = 0; bus < processData_.numOutputs; ++bus)
        processData_.outputs[bus].silenceFlags = 0;
}

void VST3PluginHost::noteActivation(const std::string& text)
{
    const std::lock_guard guard(processLock_);
    if (!activationLog_.empty())
        activationLog_ += "; ";
    activationLog_ += text;
}

// Asks the plug-in about each bus and adds the activation log, as text for the diagnostics. It is
// called both with processLock_ held and without it.
std::string VST3PluginHost::busDescription() const
{
    if (!component_)
        return "(no component)";
    std::string description;
    for (const MediaType media : { kAudio, kEvent }) {
        for (const BusDirection direction : { kInput, kOutput }) {
            const int32 count = component_->getBusCount(media, direction);
            description += formatText("  %s %s: %d bus(es)\n", media == kAudio ? "audio" : "event",
                direction == kInput ? "in" : "out", count);
            for (int32 bus = 0; bus < count; ++bus) {
                BusInfo info {};
                if (component_->getBusInfo(media, direction, bus, info) != kResultOk) {
                    description += formatText("    [%d] getBusInfo failed\n", bus);
                    continue;
                }
                const std::string name = utf8FromUtf16(info.name, 128).value_or("?");
                std::string arrangementText;
                SpeakerArrangement arrangement = 0;
                if (media == kAudio && processor_
                    && processor_->getBusArrangement(direction, bus, arrangement) == kResultOk)
                    arrangementText = formatText(" arrangement=0x%llx", static_cast<unsigned long long>(arrangement));
                description += formatText("    [%d] '%s' channels=%d type=%s defaultActive=%s%s\n", bus, name.c_str(),
                    info.channelCount, info.busType == kMain ? "main" : "aux",
                    (info.flags & BusInfo::kDefaultActive) ? "yes" : "no", arrangementText.c_str());
            }
        }
    }
    std::string activation;
    {
        // Copies the text so that the lock is held for the copy alone.
        const std::lock_guard guard(processLock_);
        activation = activationLog_;
    }
    if (!activation.empty())
        description += "  what this host activates: " + activation + "\n";
    return description;
}

int32_t VST3PluginHost::mainInputChannels() const
{
    const std::lock_guard guard(processLock_);
    return mainInputChannels_;
}

int32_t VST3PluginHost::mainOutputChannels() const
{
    const std::lock_guard guard(processLock_);
    return mainOutputChannels_;
}

// Prepares for offline processing, in which values reported by the processor are not passed on to
// the controller.
bool VST3PluginHost::prepareWithSampleRate(double sampleRate, int32_t maxBlockSize, Error* error)
{
    return prepareWithSampleRate(sampleRate, maxBlockSize, false, error);
}

// Makes the plug-in ready for blocks of up to `maxBlockSize` frames. The same rate, size and mode
// as before is a no-op that keeps the transport and the plug-in's tails; a change in one of them,
// even from 512 to 256 frames, stops the plug-in and sets it up anew.
bool VST3PluginHost::prepareWithSampleRate(double sampleRate, int32_t maxBlockSize, bool realtime, Error* error)
{
    const std::lock_guard guard(processLock_);
    const int32 mode = realtime ? kRealtime : kOffline;
    if (prepared_ && sampleRate == sampleRate_ && mode == processMode_ && maxBlockSize == maxBlockSize_)
        return true;
    if (prepared_)
        stopProcessing();
    // Stored before the set-up because setUpProcessing reads them. If it fails they stay, but
    // prepared_ is false, so a retry with the same values is not mistaken for a finished
    // preparation.
    sampleRate_ = sampleRate;
    processMode_ = mode;
    maxBlockSize_ = maxBlockSize;
    if (!setUpProcessing(true, error)) {
        // Nothing stays half set up: a later preparation starts from an inactive plug-in.
        stopProcessing();
        return false;
    }

    // processData_ gets pointers to members of this host. reconfigureBuses does not set these
    // fields again, so they have to survive a round of unprepare and prepare.
    processData_.processMode = mode;
    processData_.symbolicSampleSize = kSample32;
    processData_.inputParameterChanges = &inputChanges_;
    processData_.outputParameterChanges = &outputChanges_;
    outputEvents_.setMaximumSize(eventsPerBlock);
    processData_.outputEvents = &outputEvents_;
    if (isInstrument_) {
        events_.setMaximumSize(eventsPerBlock);
        processData_.inputEvents = &events_;
    } else {
        processData_.inputEvents = nullptr;
    }
    // The transport starts again from zero with each new preparation.
    initializeProcessContextWithSampleRate(sampleRate);
    // Stands in for an input channel the caller leaves null. It is as long as the largest block,
    // so that canProcess's limit on frames covers it too.
    if (!isInstrument_)
        silence_.assign(static_cast<size_t>(maxBlockSize), 0.0f);

    // Comes last, once buffers, queues and context are in place. The flags follow it, and
    // stopProcessing uses them to know what it has to undo.
    processor_->setProcessing(true);
    processing_ = true;
    prepared_ = true;

    if (HostDiagnostics::isEnabled()) {
        HostDiagnostics::logCategory("buses",
            formatText("%s after prepare (%s, %.0f Hz, block %d, mainThread=%d):\n", pluginName_.c_str(),
                realtime ? "realtime" : "offline", sampleRate, maxBlockSize, isMainThread() ? 1 : 0)
                + busDescription());
    }
    return true;
}

// The set-up that a preparation and an input/output change share: buses agreed,
// the processor told the mode, rate and block size, buses switched, the plug-in
// activated, buffers made. The caller stops the host when it fails.
bool VST3PluginHost::setUpProcessing(bool checkSampleSize, Error* error)
{
    if (!configureBusArrangements(error))
        return false;
    if (checkSampleSize && processor_->canProcessSampleSize(kSample32) != kResultOk) {
        return failWith(error,
            isInstrument_ ? "This instrument cannot process 32-bit audio." : "This plugin cannot process 32-bit audio.");
    }
    // VST3 wants this call while the plug-in is inactive, which is why callers stop a prepared
    // plug-in before coming here.
    ProcessSetup setup { processMode_, kSample32, maxBlockSize_, sampleRate_ };
    if (processor_->setupProcessing(setup) != kResultOk) {
        return failWith(error,
            isInstrument_ ? "The instrument rejected the processing setup." : "The plugin rejected the processing setup.");
    }
    // Buses are switched before activation, so that the plug-in knows which of them are in use
    // when it allocates its resources.
    activateBuses();
    if (component_->setActive(true) != kResultOk)
        return failWith(error, isInstrument_ ? "The instrument could not be activated." : "The plugin could not be activated.");
    // Set only once the plug-in has agreed, so that after a refused activation stopProcessing does
    // not deactivate it. If making the buffers then fails, the flag makes the caller's clean-up
    // deactivate it.
    active_ = true;
    return prepareProcessBuffersWithMaxBlockSize(maxBlockSize_, error);
}

// Undoes a preparation in reverse: processing off, plug-in inactive, buffers gone. It can be
// called in any state, also twice or after a partial set-up, because each plug-in call depends on
// its own flag.
void VST3PluginHost::stopProcessing()
{
    const std::lock_guard guard(processLock_);
    if (processing_)
        processor_->setProcessing(false);
    if (active_)
        component_->setActive(false);
    processData_.unprepare();
    // These point into the buffers that unprepare has just given up.
    ownedInput0_ = {};
    ownedOutput0_ = {};
    processing_ = false;
    active_ = false;
    prepared_ = false;
}

bool VST3PluginHost::isPrepared() const
{
    const std::lock_guard guard(processLock_);
    return prepared_;
}

// Makes the same comparison as the early return in prepareWithSampleRate: true means that
// preparing with these values would change nothing.
bool VST3PluginHost::isPreparedFor(double sampleRate, int32_t maxBlockSize, bool realtime) const
{
    const std::lock_guard guard(processLock_);
    return prepared_ && sampleRate == sampleRate_ && maxBlockSize == maxBlockSize_
        && processMode_ == (realtime ? kRealtime : kOffline);
}

// Takes effect at the next block. Before a preparation the context is left alone, as
// initializeProcessContextWithSampleRate copies tempo_ into it.
void VST3PluginHost::setTempo(double beatsPerMinute)
{
    const std::lock_guard guard(processLock_);
    tempo_ = beatsPerMinute;
    if (prepared_)
        processContext_.tempo = beatsPerMinute;
}

double VST3PluginHost::tempo() const
{
    const std::lock_guard guard(processLock_);
    return tempo_;
}

// The plug-in reports an unsigned number; capping it at INT32_MAX keeps a very large one from
// becoming negative in the conversion.
int32_t VST3PluginHost::latencySamples() const
{
    if (!processor_)
        return 0;
    return static_cast<int32_t>(std::min<uint32>(processor_->getLatencySamples(), INT32_MAX));
}

// Starts a fresh context: position zero, 4/4 time and the stored tempo. The flags in
// transportState declare the musical fields valid, so these have to be kept up to date, which
// advanceProcessContextBy does after each block.
void VST3PluginHost::initializeProcessContextWithSampleRate(double sampleRate)
{
    processContext_ = {};
    processContext_.state = transportState;
    processContext_.sampleRate = sampleRate;
    processContext_.tempo = tempo_;
    processContext_.timeSigNumerator = 4;
    processContext_.timeSigDenominator = 4;
    processData_.processContext = &processContext_;
}

// Copies the processor's values to the controller by way of the component's saved state. If the
// component gives no state, the controller keeps its own values.
void VST3PluginHost::syncControllerFromComponent()
{
    if (!controller_ || !component_)
        return;
    // Marks this thread as the one writing to the controller, so that the callbacks can recognise
    // reports made during the call. The default thread id stored at the end matches no running
    // thread.
    syncingThread_.store(std::this_thread::get_id(), std::memory_order_release);
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    if (component_->getState(stream) == kResultOk) {
        // The component left the position at the end of what it wrote, and the controller reads
        // from the current position.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller_->setComponentState(stream);
    }
    syncingThread_.store(std::thread::id(), std::memory_order_release);
}

// The plug-in may call the handler from any thread and at any time while the host
// lives; the closures hold the host weakly, so a request that comes too late is
// dropped.
void VST3PluginHost::installPluginRequestClosures()
{
    const std::weak_ptr<VST3PluginHost> weak = weak_from_this();
    // Runs directly on the thread that reports the edit. It only stores the value under
    // editorEditsLock_, so it does not wait for a running block.
    callbacks_.setOnProcessorEdit([weak](ParamID id, ParamValue value) {
        if (const std::shared_ptr<VST3PluginHost> host = weak.lock())
            host->receiveEditorEditForParameter(id, value);
    });
    // Posted even when the request comes from the main thread, so the plug-in's own call returns
    // before its buses are rebuilt.
    callbacks_.setOnRestart([weak](int32 flags) {
        postToMainThread([weak, flags] {
            if (const std::shared_ptr<VST3PluginHost> host = weak.lock())
                host->handleRestartFlags(flags);
        });
    });
}

// Processing

void VST3PluginHost::resetProcessing()
{
    const std::lock_guard guard(processLock_);
    if (!prepared_)
        return;
    processor_->setProcessing(false);
    component_->setActive(false);
    component_->setActive(true);
    processor_->setProcessing(true);
}

// Every other field of a note event is zero: bus 0, sample offset 0, channel 0,
// no tuning, no length.
void VST3PluginHost::sendNoteOn(int16_t pitch, float velocity)
{
    Event event {};
    event.type = Event::kNoteOnEvent;
    event.noteOn.pitch = pitch;
    event.noteOn.velocity = velocity;
    // -1 means the note carries no identifier, so the note-off finds its note by channel and
    // pitch.
    event.noteOn.noteId = -1;
    queueEvent(event);
}

void VST3PluginHost::sendNoteOff(int16_t pitch)
{
    Event event {};
    event.type = Event::kNoteOffEvent;
    event.noteOff.pitch = pitch;
    event.noteOff.noteId = -1;
    queueEvent(event);
}

// Takes pendingLock_ and not processLock_, so a thread sending notes does not have to wait for the
// current block to end.
void VST3PluginHost::queueEvent(const Event& event)
{
    const std::lock_guard guard(pendingLock_);
    pendingEvents_.push_back(event);
}

// Reads the set-up without locking, so callers hold processLock_. The upper limit matters because
// the buffers and silence_ were made for maxBlockSize_ frames; a longer block would run past them.
bool VST3PluginHost::canProcess(int32_t frames) const
{
    return prepared_ && frames > 0 && frames <= maxBlockSize_;
}

// Runs one instrument block straight into the caller's memory. When it refuses, the outputs are
// left untouched and the queued notes and changes wait for the next block.
bool VST3PluginHost::processInstrumentLeftOut(float* leftOut, float* rightOut, int32_t frames)
{
    const std::lock_guard guard(processLock_);
    if (!isInstrument_ || !canProcess(frames))
        return false;
    // The order counts: the queues are taken first, editor edits are merged into the taken
    // changes, and only then is the list the plug-in reads built from them.
    takePendingChanges(true);
    fillEventsFromTakenEvents();
    mergeEditorEditsInto(takenChanges_);
    fillInputChangesFrom(takenChanges_);
    const tresult result = callProcess("process(instrument)", leftOut, rightOut, frames);
    // Also runs when the plug-in reports an error, so the transport moves on and the taken changes
    // are not sent twice.
    finishBlock(leftOut, rightOut, frames);
    return result == kResultOk;
}

// Runs one effect block. A null input channel is read as silence, and a mono plug-in gets the
// average of both channels.
bool VST3PluginHost::processLeftIn(
    const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int32_t frames)
{
    const std::lock_guard guard(processLock_);
    // An instrument host has no main input to fill, and its notes go with instrument blocks only.
    if (isInstrument_ || !canProcess(frames))
        return false;
    takePendingChanges(false);
    mergeEditorEditsInto(takenChanges_);
    fillInputChangesFrom(takenChanges_);

    const float* left = leftIn ? leftIn : silence_.data();
    const float* right = rightIn ? rightIn : silence_.data();
    float** input = processData_.inputs[0].channelBuffers32;
    if (mainInputChannels_ == 2) {
        // The plug-in reads the caller's memory; the interface has no const.
        input[0] = const_cast<float*>(left);
        input[1] = const_cast<float*>(right);
    } else {
        float* mono = ownedInput0_[0];
        // Halving the sum keeps the mix within the range of its inputs: 0.5 and 0.25 give 0.375,
        // and two full-scale channels give 1.0 rather than 2.0.
        for (int32_t frame = 0; frame < frames; ++frame)
            mono[frame] = (left[frame] + right[frame]) * 0.5f;
    }
    const tresult result = callProcess("process(effect)", leftOut, rightOut, frames);
    // Puts the host's own buffers back, so that processData_ holds no pointer into the caller's
    // memory once the call is over.
    if (mainInputChannels_ == 2) {
        input[0] = ownedInput0_[0];
        input[1] = ownedInput0_[1];
    }
    finishBlock(leftOut, rightOut, frames);
    return result == kResultOk;
}

// Empties the queues by exchanging vectors, which takes the same short time however much is
// waiting, so threads adding to them are hardly held up. Events stay queued unless asked for.
void VST3PluginHost::takePendingChanges(bool includeEvents)
{
    // The taken lists are empty here, so the queues get their memory back.
    const std::lock_guard guard(pendingLock_);
    if (includeEvents)
        std::swap(pendingEvents_, takenEvents_);
    std::swap(pendingChanges_, takenChanges_);
}

// Hands over at most eventsPerBlock events, in the order they were queued. With room for four and
// six waiting, four go now and two go back to the front of the queue.
void VST3PluginHost::fillEventsFromTakenEvents()
{
    events_.clear();
    const size_t handed = std::min(takenEvents_.size(), static_cast<size_t>(eventsPerBlock));
    for (size_t i = 0; i < handed; ++i) {
        Event event = takenEvents_[i];
        // Notes carry no time of their own here, so all of them start at the block's first frame.
        event.sampleOffset = 0;
        events_.addEvent(event);
    }
    if (takenEvents_.size() > handed) {
        // The rest go first in the next block, ahead of notes queued since: a
        // dropped note-off would leave its note hanging.
        const std::lock_guard guard(pendingLock_);
        pendingEvents_.insert(pendingEvents_.begin(), takenEvents_.begin() + static_cast<std::ptrdiff_t>(handed),
            takenEvents_.end());
    }
    takenEvents_.clear();
}

// Keeps one entry per parameter with its latest value. Moving a knob from 0.2 to 0.7 between two
// blocks leaves a single 0.7, and the list cannot outgrow the number of parameters while no blocks
// run.
void VST3PluginHost::receiveEditorEditForParameter(ParamID id, double value)
{
    const double clamped = clampedNormalized(value);
    const std::lock_guard guard(editorEditsLock_);
    if (const auto edit = findParameter(editorEdits_, id); edit != editorEdits_.end())
        edit->second = clamped;
    else
        editorEdits_.emplace_back(id, clamped);
}

void VST3PluginHost::mergeEditorEditsInto(std::vector<ParameterValue>& changes)
{
    {
        // The exchange keeps the lock short; the merging works on takenEdits_, which no reporting
        // thread touches.
        const std::lock_guard guard(editorEditsLock_);
        std::swap(editorEdits_, takenEdits_);
    }
    // An editor edit wins over a host change of the same parameter.
    for (const ParameterValue& edit : takenEdits_) {
        if (const auto change = findParameter(changes, edit.first); change != changes.end())
            change->second = edit.second;
        else
            changes.push_back(edit);
    }
    takenEdits_.clear();
}

void VST3PluginHost::fillInputChangesFrom(const std::vector<ParameterValue>& changes)
{
    // Every change applies from the block's first frame; for an id listed twice
    // the queue keeps the later value.
    inputChanges_.clear();
    for (const auto& [id, value] : changes) {
        int32 index = 0;
        if (IParamValueQueue* queue = inputChanges_.addParameterData(id, index))
            queue->addPoint(0, value, index);
    }
    // The output lists are emptied here so that, after the call, they hold only what the plug-in
    // reported in this block.
    outputChanges_.clear();
    outputEvents_.clear();
}

// Lends the caller's output buffers to the plug-in for one call and takes them back at the end. A
// mono main bus has a single channel slot, so the second one is touched only for stereo;
// finishBlock then fills the right channel.
tresult VST3PluginHost::callProcess(const char* callName, float* leftOut, float* rightOut, int32_t frames)
{
    float** output = processData_.outputs[0].channelBuffers32;
    output[0] = leftOut;
    if (mainOutputChannels_ == 2)
        output[1] = rightOut;
    resetSilenceFlags();
    processData_.numSamples = frames;
    const tresult result = processor_->process(processData_);
    HostDiagnostics::recordCall(callName, pluginName_, result);
    // Comes before the next block clears outputChanges_; values not gathered here would be lost.
    collectOutputParameterChanges();
    output[0] = ownedOutput0_[0];
    if (mainOutputChannels_ == 2)
        output[1] = ownedOutput0_[1];
    return result;
}

// Does what remains after a block of either kind. A mono result is copied to the right channel,
// unless both pointers are the same buffer, which already holds it and which memcpy must not copy
// onto itself.
void VST3PluginHost::finishBlock(float* leftOut, float* rightOut, int32_t frames)
{
    if (mainOutputChannels_ == 1 && rightOut != leftOut)
        std::memcpy(rightOut, leftOut, static_cast<size_t>(frames) * sizeof(float));
    advanceProcessContextBy(frames);
    // Leaves the list empty but with its memory, which is what the next takePendingChanges swaps
    // back into the queue.
    takenChanges_.clear();
    processCalls_.fetch_add(1);
}

// Runs within the block, so it only stores the values; the controller is left to
// applyOutputParameterChanges on the main thread.
void VST3PluginHost::collectOutputParameterChanges()
{
    if (processMode_ == kOffline)
        return;
    const int32 count = outputChanges_.getParameterCount();
    if (count <= 0)
        return;
    {
        const std::lock_guard guard(outputLock_);
        for (int32 i = 0; i < count; ++i) {
            IParamValueQueue* queue = outputChanges_.getParameterData(i);
            const int32 points = queue ? queue->getPointCount() : 0;
            int32 offset = 0;
            ParamValue value = 0.0;
            // Only the last point counts, as it is the value the parameter has when the block
            // ends: points 0.1, 0.4 and 0.6 give 0.6.
            if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk)
                continue;
            const ParamID id = queue->getParameterId();
            // The list is sorted by id and holds each id once, so a newer value replaces one the
            // main thread has not fetched yet. Inserting anywhere but at this position would break
            // the search.
            const auto slot = std::lower_bound(outputValues_.begin(), outputValues_.end(), id,
                [](const ParameterValue& entry, ParamID wanted) { return entry.first < wanted; });
            if (slot != outputValues_.end() && slot->first == id)
                slot->second = value;
            else
                outputValues_.insert(slot, ParameterValue(id, value));
        }
    }
    // At most one hand-over is pending per host; it takes whatever has come by then.
    if (!outputFlushScheduled_.exchange(true)) {
        postToMainThread([weak = weak_from_this()] {
            if (const std::shared_ptr<VST3PluginHost> host = weak.lock())
                host->applyOutputParameterChanges();
        });
    }
}

// Main-thread half of the hand-over: passes the collected values to the controller so that the
// editor and readers of parameters see what the processor did.
void VST3PluginHost::applyOutputParameterChanges()
{
    // Cleared before the values are taken. A value that arrives after the exchange then finds the
    // flag clear and schedules another run; clearing it later could leave such a value waiting
    // without one.
    outputFlushScheduled_.store(false);
    {
        const std::lock_guard guard(outputLock_);
        std::swap(outputValues_, appliedOutputValues_);
    }
    // An empty list is normal: a value stored between the clearing of the flag and the exchange is
    // taken by this run, and the run it scheduled finds nothing.
    if (!controller_ || appliedOutputValues_.empty()) {
        appliedOutputValues_.clear();
        return;
    }
    // A value on its way into the processor must not be overwritten by an older
    // one coming out of it.
    skippedOutputIDs_.clear();
    {
        const std::lock_guard guard(editorEditsLock_);
        for (const ParameterValue& edit : editorEdits_)
            skippedOutputIDs_.push_back(edit.first);
    }
    {
        const std::lock_guard guard(pendingLock_);
        for (const ParameterValue& change : pendingChanges_)
            skippedOutputIDs_.push_back(change.first);
    }
    int64_t handed = 0;
    syncingThread_.store(std::this_thread::get_id(), std::memory_order_release);
    for (const auto& [id, value] : appliedOutputValues_) {
        // A skipped value is dropped, not kept for later, since the one on its way in replaces it.
        if (std::find(skippedOutputIDs_.begin(), skippedOutputIDs_.end(), id) != skippedOutputIDs_.end())
            continue;
        // Leaving out equal values spares the controller needless updates. A NaN on either side
        // makes the comparison false, so it is not handed over.
        if (std::fabs(controller_->getParamNormalized(id) - value) > outputValueTolerance) {
            controller_->setParamNormalized(id, value);
            ++handed;
        }
    }
    syncingThread_.store(std::thread::id(), std::memory_order_release);
    appliedOutputValues_.clear();
    // fetch_add gives the count before adding, hence the second `+ handed`. With 38 counted, two
    // more make 40 and are still logged; with 39, two more make 41 and are not.
    const int64_t total = outputValueCount_.fetch_add(handed) + handed;
    if (handed > 0 && total <= loggedOutputValues && HostDiagnostics::isEnabled()) {
        HostDiagnostics::logCategory("outputParameterChanges",
            formatText("%s: %lld value(s) from the processor handed to the controller (%lld in all)", pluginName_.c_str(),
                static_cast<long long>(handed), static_cast<long long>(total)));
    }
}

// Works out the musical position from the total number of samples rather than adding up per block,
// so rounding errors do not build up. At 48000 Hz and 120 beats per minute, 144000 samples are 3
// seconds or 6.0 quarter notes.
void VST3PluginHost::advanceProcessContextBy(int32_t frames)
{
    processContext_.projectTimeSamples += frames;
    processContext_.continousTimeSamples += frames;
    processContext_.projectTimeMusic
        = static_cast<double>(processContext_.projectTimeSamples) / processContext_.sampleRate * processContext_.tempo / 60.0;
    // Bar length in quarter notes: 4.0 for 4/4. Position 6.0 therefore lies in the bar that starts
    // at 4.0.
    const double barLength = processContext_.timeSigNumerator * 4.0 / processContext_.timeSigDenominator;
    processContext_.barPositionMusic = std::floor(processContext_.projectTimeMusic / barLength) * barLength;
}

// Moves the transport to zero without touching the plug-in. Unprepared there is nothing to do,
// because a preparation starts from zero as well.
void VST3PluginHost::resetTransport()
{
    const std::lock_guard guard(processLock_);
    if (!prepared_)
        return;
    processContext_.tempo = tempo_;
    processContext_.projectTimeSamples = 0;
    processContext_.continousTimeSamples = 0;
    processContext_.projectTimeMusic = 0.0;
    processContext_.barPositionMusic = 0.0;
}

// Parameters

std::optional<ParameterInfo> VST3PluginHost::parameterInfoAt(int32_t index) const
{
    ParameterInfo info {};
    if (!controller_ || controller_->getParameterInfo(index, info) != kResultOk)
        return std::nullopt;
    return info;
}

std::optional<ParameterInfo> VST3PluginHost::parameterInfoFor(ParamID id)
{
    const int32_t index = indexOfParameter(id);
    return index < 0 ? std::nullopt : parameterInfoAt(index);
}

// Falls back in steps when the controller gives a value that is not finite: first the parameter's
// default, then 0. Callers thus get a usable number.
double VST3PluginHost::normalizedValueForParameter(ParamID id) const
{
    if (!controller_)
        return 0.0;
    const double value = controller_->getParamNormalized(id);
    if (std::isfinite(value))
        return value;
    // Rare: the controller's list is searched rather than the cached index.
    const int32 count = controller_->getParameterCount();
    for (int32 index = 0; index < count; ++index) {
        if (const std::optional<ParameterInfo> info = parameterInfoAt(index); info && info->id == id)
            return finiteNormalized(info->defaultNormalizedValue);
    }
    return 0.0;
}

// Sets both halves of the plug-in: the controller at once, so that its display follows, and the
// processor with its next block. VST3 leaves it to the host to tell both.
void VST3PluginHost::setNormalizedValue(double value, ParamID id)
{
    const double clamped = clampedNormalized(value);
    if (controller_)
        controller_->setParamNormalized(id, clamped);
    const std::lock_guard guard(pendingLock_);
    pendingChanges_.emplace_back(id, clamped);
}

// Reaches the processor only; the controller keeps showing its old value. The change waits until a
// block takes it.
void VST3PluginHost::queueParameterChange(double value, ParamID id)
{
    const double clamped = clampedNormalized(value);
    const std::lock_guard guard(pendingLock_);
    pendingChanges_.emplace_back(id, clamped);
}

// Behaves like an edit in the plug-in's own window: the controller takes the value, and it goes to
// the processor through the editor edits, where a newer value replaces a waiting one.
void VST3PluginHost::setControllerValue(double value, ParamID id)
{
    if (!controller_)
        return;
    const double clamped = clampedNormalized(value);
    controller_->setParamNormalized(id, clamped);
    receiveEditorEditForParameter(id, clamped);
}

// Lets the controller format the current value. That value comes from normalizedValueForParameter,
// so the plug-in is not asked to format one that is not finite.
std::optional<std::string> VST3PluginHost::displayStringForParameter(ParamID id) const
{
    if (!controller_)
        return std::nullopt;
    String128 text {};
    if (controller_->getParamStringByValue(id, normalizedValueForParameter(id), text) != kResultOk)
        return std::nullopt;
    return readablePluginText(text, 128);
}

// Builds the table from id to index on first use, since asking the controller about every
// parameter for each lookup would be slow. handleRestartFlags empties it when titles change, and
// the next lookup fills it again. Gives -1 for an unknown id.
int32_t VST3PluginHost::indexOfParameter(ParamID id)
{
    if (!controller_)
        return -1;
    if (parameterIndexByID_.empty()) {
        const int32 count = controller_->getParameterCount();
        for (int32 index = 0; index < count; ++index) {
            if (const std::optional<ParameterInfo> info = parameterInfoAt(index))
                parameterIndexByID_[info->id] = index;
        }
    }
    const auto entry = parameterIndexByID_.find(id);
    return entry == parameterIndexByID_.end() ? -1 : entry->second;
}

double VST3PluginHost::defaultNormalizedValueForParameter(ParamID id)
{
    const std::optional<ParameterInfo> info = parameterInfoFor(id);
    // -1 lies outside the normalized range, so callers can tell an unknown parameter from a
    // default of 0.
    return info ? finiteNormalized(info->defaultNormalizedValue) : -1.0;
}

std::optional<std::string> VST3PluginHost::titleForParameter(ParamID id)
{
    const std::optional<ParameterInfo> info = parameterInfoFor(id);
    return info ? readablePluginText(info->title, 128) : std::nullopt;
}

std::vector<ParamID> VST3PluginHost::bypassParameterIDs() const
{
    std::vector<ParamID> ids;
    const int32 count = controller_ ? controller_->getParameterCount() : 0;
    for (int32 index = 0; index < count; ++index) {
        if (const std::optional<ParameterInfo> info = parameterInfoAt(index); info && (info->flags & ParameterInfo::kIsBypass))
            ids.push_back(info->id);
    }
    return ids;
}

// Writes through setNormalizedValue, so the controller shows the change at once and the processor
// follows with the next block.
void VST3PluginHost::switchBypassOff()
{
    for (const ParamID id : bypassParameterIDs())
        setNormalizedValue(0.0, id);
}

std::vector<VST3ParameterRecord> VST3PluginHost::operableParameters() const
{
    std::vector<VST3ParameterRecord> records;
    const int32 count = controller_ ? controller_->getParameterCount() : 0;
    for (int32 index = 0; index < count; ++index) {
        const std::optional<ParameterInfo> info = parameterInfoAt(index);
        if (!info || (info->flags & notOperableFlags))
            continue;
        // A parameter whose title cannot be read is still offered, under a general name.
        records.push_back({ info->id, readablePluginText(info->title, 128).value_or("Parameter") });
    }
    return records;
}

// Installs the handler for edits, or removes it when it is empty. The host is held weakly, so an
// edit that is still waiting in the main thread's loop when the host goes is dropped.
void VST3PluginHost::setParameterEditHandler(ParameterEditHandler handler)
{
    parameterEditHandler_ = handler;
    if (!handler) {
        callbacks_.setOnEdit(nullptr);
        return;
    }
    // The title is the controller's to give, on the main thread: an edit reported
    // from another thread reaches the handler through the main thread's loop.
    const std::weak_ptr<VST3PluginHost> weak = weak_from_this();
    // Captures by value, because copies of this closure outlive the method, both in the callbacks
    // and in the main thread's loop.
    const auto tell = [weak, handler](ParamID id) {
        if (const std::shared_ptr<VST3PluginHost> host = weak.lock())
            handler(id, host->titleForParameter(id).value_or("Parameter"));
    };
    callbacks_.setOnEdit([tell](ParamID id) {
        if (isMainThread())
            tell(id);
        else
            postToMainThread([tell, id] { tell(id); });
    });
}

void VST3PluginHost::setParameterValuesChangedHandler(ParametersChangedHandler handler)
{
    parameterValuesChangedHandler_ = std::move(handler);
}

void VST3PluginHost::setParameterTitlesChangedHandler(ParametersChangedHandler handler)
{
    parameterTitlesChangedHandler_ = std::move(handler);
}

// State

std::optional<QByteArray> VST3PluginHost::stateIncludingController(bool includeController) const
{
    if (!component_)
        return std::nullopt;
    IPtr<MemoryStream> componentState = owned(new MemoryStream);
    const tresult componentResult = component_->getState(componentState);
    HostDiagnostics::recordCall("component.getState", pluginName_, componentResult);
    if (componentResult != kResultOk)
        return std::nullopt;
    // The controller's answer does not fail the save: whatever it wrote is kept.
    IPtr<MemoryStream> controllerState = owned(new MemoryStream);
    if (includeController && controller_)
        HostDiagnostics::recordCall("controller.getState", pluginName_, controller_->getState(controllerState));
    std::string reason;
    std::optional<QByteArray> blob = VST3StateBlob::write(bytesOf(*componentState), bytesOf(*controllerState), &reason);
    if (!blob)
        HostDiagnostics::logCategory("state", pluginName_ + ": the state was not saved: " + reason);
    return blob;
}

// Restores a saved state with the plug-in paused, then gives the controller the same component
// state so that both halves agree.
bool VST3PluginHost::loadState(const QByteArray& blob, Error* error)
{
    std::string reason;
    // The blob is taken apart before the plug-in is touched, so a malformed one leaves the running
    // plug-in as it was.
    const std::optional<VST3StateBlob> parts = VST3StateBlob::read(blob, &reason);
    if (!parts) {
        HostDiagnostics::logCategory("state", pluginName_ + ": a saved state was refused: " + reason);
        return failWith(error, reason);
    }

    const PluginWork::Scope loading(PluginWork::Kind::loadingState, workPlugin());
    // Held to the end, so that no block runs while the plug-in is inactive or half restored.
    const std::lock_guard guard(processLock_);
    const bool paused = prepared_ && active_;
    if (paused) {
        if (processing_)
            processor_->setProcessing(false);
        component_->setActive(false);
    }
    // Called on both ways out. The flags were not changed by the pause, so processing_ still tells
    // whether processing has to be switched on again.
    const auto resume = [&] {
        if (!paused)
            return;
        component_->setActive(true);
        if (processing_)
            processor_->setProcessing(true);
    };

    IPtr<MemoryStream> componentState = streamWithCopyOf(parts->component);
    const tresult result = component_->setState(componentState);
    HostDiagnostics::recordCall("component.setState", pluginName_, result);
    // Some plug-ins refuse even the state they have just saved (one without
    // parameters saves a lone zero byte that its own reader rejects). When the
    // component holds exactly that state already, there is nothing to restore.
    if (result != kResultOk && !holdsState(*component_, parts->component)) {
        resume();
        HostDiagnostics::logCategory("state", pluginName_ + ": the plug-in refused a saved state");
        return failWith(error, "The plugin did not accept the saved state.");
    }
    // The controller's answers are not checked: the processing state is what counts.
    if (controller_) {
        // The component has read this stream already; without going back, the controller would
        // start where it stopped.
        componentState->seek(0, IBStream::kIBSeekSet, nullptr);
        controller_->setComponentState(componentState);
        if (!parts->controller.isEmpty())
            controller_->setState(streamWithCopyOf(parts->controller));
    }
    resume();
    // Changes, edits and notes queued before the load would otherwise reach the processor with the
    // next block and alter the restored state. A refused state leaves the queues alone.
    clearQueues();
    return true;
}

void VST3PluginHost::clearQueues()
{
    {
        const std::lock_guard guard(editorEditsLock_);
        editorEdits_.clear();
    }
    const std::lock_guard guard(pendingLock_);
    pendingChanges_.clear();
    pendingEvents_.clear();
}

// Restart requests

void VST3PluginHost::handleRestartFlags(int32 flags)
{
    if (flags & kIoChanged)
        reconfigureBuses();
    if (flags & kParamTitlesChanged) {
        // Emptied before the handler runs, so that titles it asks for are found through fresh
        // indexes.
        parameterIndexByID_.clear();
        // Works on a copy, so the handler stays alive while it runs even if it installs another in
        // its place.
        if (const ParametersChangedHandler handler = parameterTitlesChangedHandler_)
            handler();
    }
    if (flags & kParamValuesChanged) {
        if (const ParametersChangedHandler handler = parameterValuesChangedHandler_)
            handler();
    }
    // A latency change needs nothing: callers ask latencySamples when they need it.
}

// Stops the plug-in, agrees the buses anew and starts it again with the stored rate, mode and
// block size. The process context is not reset, so the transport goes on from where it was. An
// unprepared plug-in needs nothing, since its next preparation agrees the buses anyway.
void VST3PluginHost::reconfigureBuses()
{
    const std::lock_guard guard(processLock_);
    if (!prepared_)
        return;
    stopProcessing();
    Error error;
    // The sample size was checked by the preparation that came before, so it is not asked again.
    const bool succeeded = setUpProcessing(false, &error);
    if (succeeded) {
        processor_->setProcessing(true);
        processing_ = true;
        prepared_ = true;
    } else {
        // Unprepared, and inactive so that the next preparation starts afresh.
        stopProcessing();
    }

    if (HostDiagnostics::isEnabled()) {
        const std::string outcome = succeeded
            ? std::string("set up again")
            : "FAILED: " + (error.message.empty() ? std::string("?") : error.message);
        HostDiagnostics::logCategory("buses", pluginName_ + " after kIoChanged (" + outcome + "):\n" + busDescription());
    }
}

// ---- Editor view

namespace {

// The controller's editor view: the one named "editor", else an unnamed one, else
// the controller itself when it is a view.
IPtr<IPlugView> createPlugView(IEditController& controller)
{
    // createView hands its reference to the caller, so owned takes it over. The last fallback asks
    // the controller for another interface instead, and FUnknownPtr holds a reference of its own.
    if (IPlugView* view = controller.createView(ViewType::kEditor))
        return owned(view);
    if (IPlugView* view = controller.createView(nullptr))
        return owned(view);
    return FUnknownPtr<IPlugView>(&controller);
}

bool embedsInX11(IPlugView& view)
{
    return view.isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue;
}

// A size in device pixels as points at `scale` device pixels per point, rounded
// up so that the whole view fits.
QSize pointsOf(QSize pixels, double scale)
{
    // At scale 2.0 a view 801 pixels wide needs 400.5 points and gets 401; rounding down would cut
    // off its last pixel.
    return QSize(static_cast<int>(std::ceil(pixels.width() / scale)), static_cast<int>(std::ceil(pixels.height() / scale)));
}

} // namespace

// Finding out means making a view and throwing it away, which can be slow, so the answer is kept.
// Without a controller nothing is stored.
bool VST3PluginHost::hasEditor()
{
    if (hasEditorAnswer_)
        return *hasEditorAnswer_;
    if (!controller_)
        return false;
    if (plugView_)
        return true;
    HostDiagnostics::recordCall("controller.createView(probe)", pluginName_, 0);
    const PluginWork::Scope viewing(PluginWork::Kind::editorView, workPlugin());
    const IPtr<IPlugView> probe = createPlugView(*controller_);
    hasEditorAnswer_ = probe && embedsInX11(*probe);
    return *hasEditorAnswer_;
}

// Makes the view but does not show it yet, so the caller can size its window before
// attachPreparedEditor. If a view exists already, its size in points is returned and the given
// handler is not used.
std::optional<QSize> VST3PluginHost::prepareEditorViewWithResizeHandler(EditorResizeHandler handler)
{
    if (!controller_)
        return std::nullopt;
    if (plugView_)
        return pointsOf(editorViewSize_, editorScale_);
    const PluginWork::Scope viewing(PluginWork::Kind::editorView, workPlugin());
    const IPtr<IPlugView> view = createPlugView(*controller_);
    if (!view || !embedsInX11(*view))
        return std::nullopt;
    ViewRect rect;
    // Used when the view reports no usable size before it is attached.
    QSize size(400, 300);
    if (view->getSize(&rect) == kResultOk && rect.getWidth() > 0 && rect.getHeight() > 0)
        size = QSize(rect.getWidth(), rect.getHeight());
    plugView_ = view;
    editorViewSize_ = size;
    editorResizeHandler_ = std::move(handler);
    editorAttached_ = false;
    // No scale is known until the view is in a window, so pixels are given as points here;
    // attaching reports the real size through the handler.
    return size;
}

// Puts the prepared view into the container's X11 window. On failure it discards the view and its
// handlers, so a new attempt has to begin with prepareEditorViewWithResizeHandler.
bool VST3PluginHost::attachPreparedEditor(std::shared_ptr<PluginEditorContainer> container)
{
    if (!plugView_ || !container || container->nativeWindowID() == 0)
        return false;
    if (editorAttached_)
        return true;
    // The plug-in measures its view in device pixels, the window in points. A
    // plug-in that can scale its view is told the scale once its view is in the
    // window (told before, some draw only part of their view) and asks for its
    // new size; one that does not keeps its size in pixels, and its window is that
    // many pixels large.
    const double scale = container->scaleFactor() > 0 ? container->scaleFactor() : 1.0;
    const auto inPoints = [scale](int32 width, int32 height) { return pointsOf(QSize(width, height), scale); };
    // The window takes a new size first, then the container; the container is
    // held weakly, as the window owns it.
    const std::weak_ptr<PluginEditorContainer> weakContainer = container;
    // Set before the view is attached, because a plug-in may ask for a new size during that very
    // call.
    callbacks_.setOnResize([handler = editorResizeHandler_, weakContainer, inPoints](int32 width, int32 height) {
        const QSize size = inPoints(width, height);
        if (handler)
            handler(size.width(), size.height());
        if (const std::shared_ptr<PluginEditorContainer> target = weakContainer.lock())
            target->setSize(size);
    });
    // The reverse conversion, from points to the pixels the plug-in counts in: 401 points at scale
    // 2.0 are 802 pixels. An empty size tells that the container is gone.
    callbacks_.setContainerSize([weakContainer, scale] {
        const std::shared_ptr<PluginEditorContainer> target = weakContainer.lock();
        if (!target)
            return QSize();
        const QSize size = target->size();
        return QSize(static_cast<int>(std::lround(size.width() * scale)),
            static_cast<int>(std::lround(size.height() * scale)));
    });
    // Each call into the view is recorded while it runs (its run loop's calls
    // by the run loop), not the whole time the window is open: a process that
    // ends while the window merely stands open has no plug-in to blame.
    const PluginWork::Scope viewing(PluginWork::Kind::editorView, workPlugin());
    callbacks_.runLoop.setWorkPlugin(workPlugin());
    plugView_->setFrame(&callbacks_);
    HostDiagnostics::recordCall("plugView.attached", pluginName_, 1);
    const tresult result = plugView_->attached(
        reinterpret_cast<void*>(static_cast<uintptr_t>(container->nativeWindowID())), kPlatformTypeX11EmbedWindowID);
    if (result == kResultOk) {
        editorAttached_ = true;
        if (scale != 1.0) {
            if (const FUnknownPtr<IPlugViewContentScaleSupport> scaling(plugView_); scaling)
                scaling->setContentScaleFactor(static_cast<IPlugViewContentScaleSupport::ScaleFactor>(scale));
        }
        // The size the view has now, scaled or not, in the container's points.
        ViewRect rect;
        // editorViewSize_ stays in pixels and editorScale_ is stored beside it, so the size in
        // points can be worked out again later.
        if (plugView_->getSize(&rect) == kResultOk && rect.getWidth() > 0 && rect.getHeight() > 0)
            editorViewSize_ = QSize(rect.getWidth(), rect.getHeight());
        editorScale_ = scale;
        if (editorResizeHandler_) {
            const QSize size = pointsOf(editorViewSize_, scale);
            editorResizeHandler_(size.width(), size.height());
        }
        return true;
    }
    // The view was not attached, so removed is not called; it only loses its frame and is
    // released.
    plugView_->setFrame(nullptr);
    plugView_ = nullptr;
    callbacks_.runLoop.clear();
    callbacks_.setOnResize(nullptr);
    callbacks_.setContainerSize(nullptr);
    editorResizeHandler_ = nullptr;
    return false;
}

// Detaches and releases the view and clears what belongs to it. Without an open editor it does no
// harm, and the destructor relies on that.
void VST3PluginHost::closeEditor()
{
    // Releasing the view and the handlers it left in the run loop runs its code too.
    std::optional<PluginWork::Scope> viewing;
    if (plugView_ || callbacks_.runLoop.timerCount() > 0 || callbacks_.runLoop.watchCount() > 0)
        viewing.emplace(PluginWork::Kind::editorView, workPlugin());
    if (plugView_) {
        // Only an attached view may be told that it is removed. The frame is taken away after
        // that, as the view may still use it while it cleans up.
        if (editorAttached_)
            plugView_->removed();
        plugView_->setFrame(nullptr);
        plugView_ = nullptr;
    }
    // Comes after the view is gone, so the view had its chance to take out its own timers and
    // watches; whatever is left is dropped here.
    callbacks_.runLoop.clear();
    editorAttached_ = false;
    // Back to 1.0, so that the next prepared view's size is not divided by the scale of an earlier
    // window.
    editorScale_ = 1.0;
    callbacks_.setOnResize(nullptr);
    callbacks_.setContainerSize(nullptr);
    editorResizeHandler_ = nullptr;
}

// Enters through the same frame call a plug-in uses, so the size is in device pixels. Without an
// attached view there is nothing to resize, and the answer is false.
bool VST3PluginHost::simulatePluginResizeRequest(QSize size)
{
    if (!plugView_ || !editorAttached_)
        return false;
    ViewRect rect(0, 0, size.width(), size.height());
    callbacks_.resizeView(plugView_, &rect);
    return true;
}
