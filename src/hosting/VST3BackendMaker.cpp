#include "hosting/VST3BackendMaker.h"

#include "chain/PluginBackendFactory.h"
#include "hosting/VST3PluginBackend.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <variant>

namespace {

// Where plug-ins are loaded into slots: threads of their own, so that a load
// never waits behind the renders of a running Evolve on the render pool (a load
// given up leaves its thread and the pool runs another in its place). Waited
// for when the application object goes, like the render pool, but never
// destroyed: a plug-in that ends the process while it loads runs the exit
// handlers on one of these threads, which would wait for itself.
QThreadPool& loadingThreads()
{
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        qAddPostRoutine([] { loadingThreads().waitForDone(); });
        return threads;
    }();
    return *pool;
}

QCoro::Task<MadePluginBackend> makeVST3Backend(PluginDescriptor descriptor, SavedStateReader state,
    EditorAudioThread* editorAudio, double loadTimeoutSeconds)
{
    const auto* source = std::get_if<PluginDescriptor::VST3Source>(&descriptor.source);
    if (!source || !source->bundleURL.isLocalFile())
        throw PluginBackendError("\"" + descriptor.name + "\" was not loaded: it names no VST3 bundle.");
    VST3PluginBackend::Environment environment;
    environment.editorAudio = editorAudio;
    environment.loadTimeoutSeconds = loadTimeoutSeconds;
    std::shared_ptr<VST3PluginBackend> backend = co_await VST3PluginBackend::load(
        source->bundleURL.toLocalFile().toStdString(), descriptor.kind == PluginDescriptor::Kind::instrument,
        source->classID.value_or(std::string()), environment, &loadingThreads(), std::move(state));
    const std::optional<bool> stateAccepted = backend->initialStateAccepted();
    co_return MadePluginBackend { std::move(backend), stateAccepted };
}

} // namespace

void registerVST3BackendMaker(EditorAudioThread& editorAudio, double loadTimeoutSeconds)
{
    registerStatefulPluginBackendMaker(PluginDescriptor::Format::vst3,
        [editorAudio = &editorAudio, loadTimeoutSeconds](PluginDescriptor descriptor, SavedStateReader state) {
            return makeVST3Backend(std::move(descriptor), std::move(state), editorAudio, loadTimeoutSeconds);
        });
}
