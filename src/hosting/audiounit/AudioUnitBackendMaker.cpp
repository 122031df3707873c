/*
 * Registers a maker that turns a descriptor naming an Audio Unit component into an AUPluginBackend
 * tied to the given editor audio thread.
 */
#include "hosting/audiounit/AudioUnitBackendMaker.h"

#include "chain/PluginBackendFactory.h"
#include "hosting/audiounit/AUPluginBackend.h"

#include <variant>

namespace {

QCoro::Task<std::shared_ptr<PluginBackend>> makeAudioUnitBackend(PluginDescriptor descriptor,
    EditorAudioThread* editorAudio)
{
    const auto* source = std::get_if<PluginDescriptor::AudioUnitSource>(&descriptor.source);
    // A source of another kind and a null component fail alike, and since this is a coroutine the
    // error reaches whoever awaits the task.
    if (!source || !source->component)
        throw PluginBackendError("\"" + descriptor.name + "\" was not loaded: it names no Audio Unit component.");
    AUPluginBackend::Environment environment;
    environment.editorAudio = editorAudio;
    co_return AUPluginBackend::make(source->component, std::move(environment));
}

} // namespace

void registerAudioUnitBackendMaker(EditorAudioThread& editorAudio)
{
    registerPluginBackendMaker(PluginDescriptor::Format::au, [editorAudio = &editorAudio](PluginDescriptor descriptor) {
        return makeAudioUnitBackend(std::move(descriptor), editorAudio);
    });
}
