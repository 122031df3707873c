/*
 * Loads a bundle, takes one instance from creation to a single processed block and returns a copy
 * of its samples, all on the calling thread. The order is the one VST3 asks for: buses are
 * activated, processing is set up, the component is made active, and setProcessing brackets the
 * process call. The module is opened outside the inner scope, so the provider and the interface
 * pointers are released before it.
 */
#pragma once

#include "hosting/VST3EventList.h"
#include "hosting/VST3HostApplication.h"
#include "hosting/VST3Module.h"
#include "hosting/VST3PlugProvider.h"
#include "hosting/VST3ProcessData.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

// Runs one block of one class straight through the SDK layer (module, provider,
// process data, event list), the way a host processes: main buses on, a 440 Hz
// tone on the main input, a note-on at frame 0 for a class with an event input. Gives the main
// output's channels. Throws when the class cannot be set up.
inline std::vector<std::vector<float>> processOneBlock(const std::string& bundlePath, const std::string& className)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    constexpr int32 frames = 256;
    constexpr double sampleRate = 44100.0;

    std::string error;
    std::shared_ptr<VST3Module> module = VST3Module::open(bundlePath, error);
    if (!module)
        throw std::runtime_error(error);
    std::vector<std::vector<float>> output;
    {
        std::unique_ptr<VST3PlugProvider> provider;
        for (const VST3ClassInfo& info : module->factory().classInfos()) {
            // The category is compared too, because a controller class can carry its component's
            // name. The throw below covers both a missing name and a create that gave null.
            if (info.name == className && info.category == kVstAudioEffectClass)
                provider = VST3PlugProvider::create(module->factory(), info, &VST3HostApplication::forHostBridge());
        }
        if (!provider)
            throw std::runtime_error("no such class: " + className);
        IPtr<IComponent> component = provider->component();
        FUnknownPtr<IAudioProcessor> processor(component);
        for (const MediaType media : { kAudio, kEvent }) {
            if (component->getBusCount(media, kInput) > 0)
                component->activateBus(media, kInput, 0, true);
        }
        if (component->getBusCount(kAudio, kOutput) > 0)
            component->activateBus(kAudio, kOutput, 0, true);
        ProcessSetup setup { kOffline, kSample32, frames, sampleRate };
        // Evaluated left to right: a class without IAudioProcessor stops before the null pointer
        // is used, and setup precedes activation because VST3 takes a new setup only while
        // inactive.
        if (!processor || processor->setupProcessing(setup) != kResultOk || component->setActive(true) != kResultOk)
            throw std::runtime_error("cannot set up " + className);

        VST3ProcessData data;
        data.prepare(*component, frames);
        data.processMode = kOffline;
        data.numSamples = frames;
        // The bus count is tested before inputs[0] is touched. Every channel gets the same tone:
        // frame 0 is 0.0, and frame 25, about a quarter period on (25 * 440 / 44100 = 0.249), is
        // about 0.5.
        for (int32 channel = 0; data.numInputs > 0 && channel < data.inputs[0].numChannels; ++channel) {
            for (int32 frame = 0; frame < frames; ++frame) {
                data.inputs[0].channelBuffers32[channel][frame]
                    = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * frame / sampleRate));
            }
        }
        VST3EventList events;
        events.setMaximumSize(1);
        if (component->getBusCount(kEvent, kInput) > 0) {
            // Zeroed fields leave the note on bus 0, channel 0, at sample offset 0.
            Event noteOn {};
            noteOn.type = Event::kNoteOnEvent;
            noteOn.noteOn.pitch = 69;
            noteOn.noteOn.velocity = 1.0f;
            noteOn.noteOn.noteId = -1;
            events.addEvent(noteOn);
            data.inputEvents = &events;
        }
        processor->setProcessing(true);
        processor->process(data);
        processor->setProcessing(false);
        component->setActive(false);
        for (int32 channel = 0; data.numOutputs > 0 && channel < data.outputs[0].numChannels; ++channel) {
            const float* samples = data.outputs[0].channelBuffers32[channel];
            // Copied, since the channel pointers are reached through data, which ends with this
            // scope.
            output.emplace_back(samples, samples + frames);
        }
    }
    return output;
}
