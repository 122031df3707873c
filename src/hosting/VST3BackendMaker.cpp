#include "hosting/VST3BackendMaker.h"

#include "chain/PluginBackendFactory.h"
#include "hosting/VST3PluginBackend.h"

#include <variant>

namespace {

QCoro::Task<std::shared_ptr<PluginBackend>> makeVST3Backend(PluginDescriptor descriptor,
    EditorAudioThread* editorAudio)
{
    const auto* source = std::get_if<PluginDescriptor::VST3Source>(&descriptor.source);
    if (!source || !source->bundleURL.isLocalFile())
        throw PluginBackendError("\"" + descriptor.name + "\" was not loaded: it names no VST3 bundle.");
    VST3PluginBackend::Environment environment;
    environment.editorAudio = editorAudio;
    co_return VST3PluginBackend::make(source->bundleURL.toLocalFile().toStdString(),
        descriptor.kind == PluginDescriptor::Kind::instrument, source->classID.value_or(std::string()),
        environment);
}

} // namespace

void registerVST3BackendMaker(EditorAudioThread& editorAudio)
{
    registerPluginBackendMaker(PluginDescriptor::Format::vst3, [editorAudio = &editorAudio](PluginDescriptor descriptor) {
        return makeVST3Backend(std::move(descriptor), editorAudio);
    });
}
