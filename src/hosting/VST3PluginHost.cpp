#include "hosting/VST3PluginHost.h"

#include "core/HostDiagnostics.h"
#include "core/MainThreadRelease.h"
#include "hosting/MainThread.h"
#include "hosting/VST3HostApplication.h"
#include "hosting/VST3StringConversion.h"

#include <public.sdk/source/common/memorystream.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The size of the event lists handed to the plug-in with each block.
constexpr int eventListSize = 64;

// The transport flags given with every block: playing, with valid musical
// project time, tempo, bar position, time signature and continuous time.
constexpr uint32 transportState = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid
    | ProcessContext::kTempoValid | ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid
    | ProcessContext::kContTimeValid;

int32_t channelsOfArrangement(SpeakerArrangement arrangement)
{
    if (arrangement == SpeakerArr::kStereo)
        return 2;
    if (arrangement == SpeakerArr::kMono)
        return 1;
    return 0;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

std::string format(const char* pattern, auto... arguments)
{
    const int length = std::snprintf(nullptr, 0, pattern, arguments...);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, arguments...);
    return text;
}

void deleteOnMainThread(VST3PluginHost* host)
{
    releaseOnMainThread([host] { delete host; });
}

} // namespace

std::shared_ptr<VST3PluginHost> VST3PluginHost::hostWithBundlePath(const std::string& bundlePath, Error* error)
{
    return hostWithBundlePath(bundlePath, false, error);
}

std::shared_ptr<VST3PluginHost> VST3PluginHost::hostWithBundlePath(
    const std::string& bundlePath, bool isInstrument, Error* error)
{
    return hostWithBundlePath(bundlePath, isInstrument, std::string(), error);
}

std::shared_ptr<VST3PluginHost> VST3PluginHost::hostWithBundlePath(
    const std::string& bundlePath, bool isInstrument, const std::string& classID, Error* error)
{
    std::shared_ptr<VST3PluginHost> host(new VST3PluginHost(isInstrument, classID), deleteOnMainThread);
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

VST3PluginHost::~VST3PluginHost()
{
    callbacks_.dropPluginRequestClosures();
    {
        const std::lock_guard guard(processLock_);
        if (processing_)
            processor_->setProcessing(false);
        if (active_)
            component_->setActive(false);
        processing_ = false;
        active_ = false;
        prepared_ = false;
        processData_.unprepare();
        if (controller_)
            controller_->setComponentHandler(nullptr);
        if (countedAsLive_)
            HostDiagnostics::instanceDestroyed(pluginName_);
    }
    // Plug-in objects first, the provider (which disconnects and terminates them)
    // next, the bundle last: no code of the bundle runs after it is closed.
    controller_ = nullptr;
    processor_ = nullptr;
    component_ = nullptr;
    provider_.reset();
    module_.reset();
}

bool VST3PluginHost::failWith(Error* error, std::string message)
{
    if (error)
        error->message = std::move(message);
    return false;
}

bool VST3PluginHost::loadBundleAtPath(const std::string& bundlePath, Error* error)
{
    std::string openError;
    module_ = VST3Module::open(bundlePath, openError);
    if (!module_)
        return failWith(error, "Could not load plugin: " + openError);

    VST3HostApplication& hostApplication = VST3HostApplication::forHostBridge();
    VST3PluginFactory& factory = module_->factory();
    factory.setHostContext(&hostApplication);

    const std::string wantedSubcategory = isInstrument_ ? "Instrument" : "Fx";
    const std::string notOfKind
        = isInstrument_ ? "This VST3 plugin is not an instrument." : "This VST3 plugin is not an audio effect.";
    const std::vector<VST3ClassInfo> classes = factory.classInfos();
    const auto chosen = std::find_if(classes.begin(), classes.end(), [&](const VST3ClassInfo& info) {
        if (info.category != kVstAudioEffectClass)
            return false;
        if (!requestedClassID_.empty())
            return equalIgnoringCase(info.classIDText(), requestedClassID_);
        return info.subcategoriesText().find(wantedSubcategory) != std::string::npos;
    });
    if (chosen == classes.end())
        return failWith(error, notOfKind);

    pluginName_ = chosen->name;
    classID_ = chosen->classIDText();
    callbacks_.label = pluginName_;
    HostDiagnostics::instanceCreated(pluginName_);
    countedAsLive_ = true;

    provider_ = VST3PlugProvider::create(factory, *chosen, &hostApplication);
    if (!provider_)
        return failWith(error, "The plugin failed to initialize.");
    component_ = provider_->component();
    controller_ = provider_->controller();
    if (component_)
        processor_ = FUnknownPtr<IAudioProcessor>(component_);
    if (!component_ || !processor_)
        return failWith(error, "The plugin has no audio processor.");

    callbacks_.isSyncing = &syncingFromComponent_;
    if (controller_)
        controller_->setComponentHandler(&callbacks_);

    syncControllerFromComponent();

    if (HostDiagnostics::isEnabled())
        HostDiagnostics::logCategory("buses", pluginName_ + " (" + classID_ + ") after loading:\n" + busDescription());
    return true;
}

bool VST3PluginHost::configureBusArrangements(Error* error)
{
    const std::lock_guard guard(processLock_);
    const int32 inputCount = std::max(component_->getBusCount(kAudio, kInput), 0);
    const int32 outputCount = std::max(component_->getBusCount(kAudio, kOutput), 0);
    // Main buses are proposed as stereo; every other bus keeps the arrangement it has.
    const auto proposal = [&](BusDirection direction, int32 count, bool keepMainBus) {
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
    mainOutputChannels_
        = processor_->getBusArrangement(kOutput, 0, output) == kResultOk ? channelsOfArrangement(output) : 0;
    if (isInstrument_) {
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
                calls += format("%s%s %s %d %s", calls.empty() ? "" : ", ", media == kAudio ? "audio" : "event",
                    direction == kInput ? "in" : "out", bus, on ? "on" : "off");
            }
        }
    }
    const std::string mainInput = isInstrument_ ? std::string() : format("%d channel(s) in, ", mainInputChannels_);
    noteActivation(format("%s activateBus: %s; main buses: %s%d channel(s) out", isInstrument_ ? "instrument" : "effect",
        calls.c_str(), mainInput.c_str(), mainOutputChannels_));
}

bool VST3PluginHost::prepareProcessBuffersWithMaxBlockSize(int32_t maxBlockSize, Error* error)
{
    const std::lock_guard guard(processLock_);
    ownedInput0_ = {};
    ownedOutput0_ = {};
    // The buffers come zeroed.
    if (!processData_.prepare(*component_, maxBlockSize))
        return failWith(error, "Could not set up the audio buffers.");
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

std::string VST3PluginHost::busDescription() const
{
    if (!component_)
        return "(no component)";
    std::string description;
    for (const MediaType media : { kAudio, kEvent }) {
        for (const BusDirection direction : { kInput, kOutput }) {
            const int32 count = component_->getBusCount(media, direction);
            description += format("  %s %s: %d bus(es)\n", media == kAudio ? "audio" : "event",
                direction == kInput ? "in" : "out", count);
            for (int32 bus = 0; bus < count; ++bus) {
                BusInfo info {};
                if (component_->getBusInfo(media, direction, bus, info) != kResultOk) {
                    description += format("    [%d] getBusInfo failed\n", bus);
                    continue;
                }
                const std::string name = utf8FromUtf16(info.name, 128).value_or("?");
                std::string arrangementText;
                SpeakerArrangement arrangement = 0;
                if (media == kAudio && processor_
                    && processor_->getBusArrangement(direction, bus, arrangement) == kResultOk)
                    arrangementText = format(" arrangement=0x%llx", static_cast<unsigned long long>(arrangement));
                description += format("    [%d] '%s' channels=%d type=%s defaultActive=%s%s\n", bus, name.c_str(),
                    info.channelCount, info.busType == kMain ? "main" : "aux",
                    (info.flags & BusInfo::kDefaultActive) ? "yes" : "no", arrangementText.c_str());
            }
        }
    }
    std::string activation;
    {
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

bool VST3PluginHost::prepareWithSampleRate(double sampleRate, int32_t maxBlockSize, Error* error)
{
    return prepareWithSampleRate(sampleRate, maxBlockSize, false, error);
}

bool VST3PluginHost::prepareWithSampleRate(double sampleRate, int32_t maxBlockSize, bool realtime, Error* error)
{
    const std::lock_guard guard(processLock_);
    const int32 mode = realtime ? kRealtime : kOffline;
    if (prepared_ && sampleRate == sampleRate_ && mode == processMode_ && maxBlockSize == maxBlockSize_)
        return true;
    if (prepared_)
        stopProcessing();
    sampleRate_ = sampleRate;
    processMode_ = mode;

    const auto fail = [&](std::string message) {
        // Nothing stays half set up: a later preparation starts from an inactive plug-in.
        stopProcessing();
        return failWith(error, std::move(message));
    };
    if (!configureBusArrangements(error))
        return fail(error ? error->message : std::string());
    if (processor_->canProcessSampleSize(kSample32) != kResultOk) {
        return fail(isInstrument_ ? "This instrument cannot process 32-bit audio."
                                  : "This plugin cannot process 32-bit audio.");
    }
    ProcessSetup setup { mode, kSample32, maxBlockSize, sampleRate };
    if (processor_->setupProcessing(setup) != kResultOk) {
        return fail(isInstrument_ ? "The instrument rejected the processing setup."
                                  : "The plugin rejected the processing setup.");
    }
    activateBuses();
    if (component_->setActive(true) != kResultOk)
        return fail(isInstrument_ ? "The instrument could not be activated." : "The plugin could not be activated.");
    active_ = true;
    if (!prepareProcessBuffersWithMaxBlockSize(maxBlockSize, error))
        return fail(error ? error->message : std::string());

    processData_.processMode = mode;
    processData_.symbolicSampleSize = kSample32;
    processData_.inputParameterChanges = &inputChanges_;
    processData_.outputParameterChanges = &outputChanges_;
    outputEvents_.setMaximumSize(eventListSize);
    processData_.outputEvents = &outputEvents_;
    if (isInstrument_) {
        events_.setMaximumSize(eventListSize);
        processData_.inputEvents = &events_;
    } else {
        processData_.inputEvents = nullptr;
    }
    initializeProcessContextWithSampleRate(sampleRate);
    maxBlockSize_ = maxBlockSize;
    if (!isInstrument_)
        silence_.assign(static_cast<size_t>(maxBlockSize), 0.0f);

    processor_->setProcessing(true);
    processing_ = true;
    prepared_ = true;

    if (HostDiagnostics::isEnabled()) {
        HostDiagnostics::logCategory("buses",
            format("%s after prepare (%s, %.0f Hz, block %d, mainThread=%d):\n", pluginName_.c_str(),
                realtime ? "realtime" : "offline", sampleRate, maxBlockSize, isMainThread() ? 1 : 0)
                + busDescription());
    }
    return true;
}

void VST3PluginHost::stopProcessing()
{
    const std::lock_guard guard(processLock_);
    if (processing_)
        processor_->setProcessing(false);
    if (active_)
        component_->setActive(false);
    processData_.unprepare();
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

int32_t VST3PluginHost::latencySamples() const
{
    if (!processor_)
        return 0;
    return static_cast<int32_t>(std::min<uint32>(processor_->getLatencySamples(), INT32_MAX));
}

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

void VST3PluginHost::syncControllerFromComponent()
{
    if (!controller_ || !component_)
        return;
    syncingFromComponent_ = true;
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    if (component_->getState(stream) == kResultOk) {
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller_->setComponentState(stream);
    }
    syncingFromComponent_ = false;
}
