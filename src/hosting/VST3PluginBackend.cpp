/*
 * Drives one long-lived plug-in instance and carries its settings into saved states, render jobs
 * and preset files. It is built either by make, which blocks, or by load, which opens the bundle
 * on a pool thread and constructs the backend afterwards. Edits from the plug-in window or from
 * setNormalizedValue collect in touchedParameterIDs_, and copyTouchedValues replays their current
 * values onto render instances. Silent blocks, run by a registered pump or on demand by settle,
 * move controller edits into the processor, so saveState and vstPresetData settle before they
 * read. Work posted to the main thread holds a weak pointer, because the backend may be gone when
 * its turn comes.
 */
#include "hosting/VST3PluginBackend.h"

#include "chain/NoteRenderJob.h"
#include "chain/PluginBackendFactory.h"
#include "core/MainThreadRelease.h"
#include "core/RenderThreadPool.h"
#include "core/Tempo.h"
#include "hosting/MainThread.h"
#include "hosting/PluginQuirk.h"
#include "hosting/VST3PluginHost.h"
#include "hosting/VST3PresetFile.h"
#include "hosting/VST3RenderJobSource.h"
#include "hosting/VST3RenderPool.h"
#include "hosting/VST3SilentBlocks.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cmath>
#include <mutex>

namespace {

using Steinberg::Vst::ParamID;

// Longest waits of a settle: for two process calls while the pump runs, and for
// the flush on the editor audio thread otherwise.
constexpr auto pumpedSettleTime = std::chrono::milliseconds(250);
// One call may already be running when the count is read and may have taken its input before the
// latest edit, so a second is waited for.
constexpr int pumpedSettleCalls = 2;
constexpr double flushSettleSeconds = 5.0;

// The bridge takes 32-bit parameter identifiers: the low half of the backend's.
ParamID bridgeID(uint64_t parameterID)
{
    // For example 0x100000005 becomes 5, so identifiers that differ only in the high half name the
    // same parameter here.
    return static_cast<ParamID>(parameterID & 0xFFFFFFFFu);
}

} // namespace

std::shared_ptr<VST3PluginBackend> VST3PluginBackend::make(const std::string& bundlePath, bool isInstrument,
    const std::string& classID)
{
    return make(bundlePath, isInstrument, classID, Environment {});
}

std::shared_ptr<VST3PluginBackend> VST3PluginBackend::make(const std::string& bundlePath, bool isInstrument,
    const std::string& classID, Environment environment)
{
    // The whole load runs on the calling thread without a time limit; loadTimeoutSeconds counts
    // only in load.
    VST3PluginHost::Error error;
    std::shared_ptr<VST3PluginHost> host = VST3PluginHost::hostWithBundlePath(bundlePath, isInstrument, classID, &error);
    if (!host)
        throw PluginBackendError(error.message);
    // Asked once here; the bridge remembers the answer.
    host->hasEditor();
    return makeMainThreadOwned<VST3PluginBackend>(MakeToken(), bundlePath, isInstrument, classID, std::move(host),
        environment);
}

QCoro::Task<std::shared_ptr<VST3PluginBackend>> VST3PluginBackend::load(std::string bundlePath, bool isInstrument,
    std::string classID, Environment environment, QThreadPool* loadingThreads, SavedStateReader state)
{
    // What the loading thread hands back. A null host means failure holds the reason.
    // stateAccepted stays empty without a reader or when the reader returns nothing, and is false
    // when the instance refused the state, which does not fail the load.
    struct Loaded {
        std::shared_ptr<VST3PluginHost> host;
        std::string failure;
        std::optional<bool> stateAccepted;
    };
    // A statement of its own: see RenderThreadPool::run.
    QFuture<Loaded> loading
        = QtConcurrent::run(loadingThreads, [bundlePath, isInstrument, classID, state = std::move(state)] {
              VST3PluginHost::Error error;
              Loaded loaded;
              loaded.host = VST3PluginHost::hostWithBundlePath(bundlePath, isInstrument, classID, &error);
              loaded.failure = std::move(error.message);
              // Nobody else knows the instance yet, so this thread may give it its state.
              if (loaded.host && state) {
                  // The reader itself also runs on the loading thread, so whatever it captures
                  // must be usable there.
                  if (const std::optional<QByteArray> bytes = state())
                      loaded.stateAccepted = loaded.host->loadState(*bytes);
              }
              return loaded;
          });
    // A load that is already done needs neither watcher nor suspension.
    if (!loading.isFinished()) {
        QFutureWatcher<Loaded> watcher;
        watcher.setFuture(loading);
        // The limit is rounded to whole milliseconds: 90.0 seconds become 90000.
        const auto timeout = std::chrono::milliseconds(std::llround(environment.loadTimeoutSeconds * 1000.0));
        // Named: g++ 12 destroys a co_await expression's temporaries twice.
        auto finished = qCoro(&watcher, &QFutureWatcherBase::finished, timeout);
        // Resumes on the finished signal or on the time-out, whichever comes first. The future is
        // then asked again, so a load that completes just as the time runs out still counts as
        // loaded.
        co_await std::move(finished);
        if (!loading.isFinished()) {
            // Lets the pool start one thread more than its limit. With a limit of one, a load that
            // hangs would otherwise keep all later loads queued. The continuation below keeps the
            // plain pool pointer, so the pool must still exist if the load returns late.
            loadingThreads->releaseThread();
            // Runs on the loading thread should the load ever return; the instance
            // it made is released on the main thread.
            loading.then([loadingThreads](const Loaded&) { loadingThreads->reserveThread(); });
            throw PluginLoadGivenUp(loadTimeoutReason);
        }
    }
    // Does not block, as the future is finished by now; an exception thrown on the loading thread
    // would surface here.
    Loaded loaded = loading.result();
    if (!loaded.host)
        throw PluginBackendError(loaded.failure);
    // The editor view belongs to the main thread; asked once here, the bridge
    // remembers the answer.
    loaded.host->hasEditor();
    std::shared_ptr<VST3PluginBackend> backend = makeMainThreadOwned<VST3PluginBackend>(MakeToken(),
        std::move(bundlePath), isInstrument, std::move(classID), std::move(loaded.host), environment);
    backend->initialStateAccepted_ = loaded.stateAccepted;
    co_return backend;
}

// Stores its arguments and starts nothing: weak_from_this gives no usable pointer until a shared
// pointer owns the object, so handlers and the pump are set up later. environment.editorAudio is
// dereferenced here and must not be null.
VST3PluginBackend::VST3PluginBackend(MakeToken, std::string bundlePath, bool isInstrument, std::string classID,
    std::shared_ptr<VST3PluginHost> editorHost, Environment environment)
    : bundlePath_(std::move(bundlePath))
    , isInstrument_(isInstrument)
    , requestedClassID_(std::move(classID))
    , editorHost_(std::move(editorHost))
    , environment_(environment)
    , editorAudio_(*environment.editorAudio)
{
}

VST3PluginBackend::~VST3PluginBackend()
{
    // The pump goes first, then the handlers. The host is shared and may outlive the backend, and
    // the two list handlers hold the caller's handler without any weak guard, so they would go on
    // calling it.
    if (audioClient_)
        editorAudio_.unregister(audioClient_);
    editorHost_->setParameterEditHandler(nullptr);
    editorHost_->setParameterValuesChangedHandler(nullptr);
    editorHost_->setParameterTitlesChangedHandler(nullptr);
}

QCoro::Task<std::shared_ptr<PluginEditorView>> VST3PluginBackend::makeEditorViewController()
{
    auto view = std::make_shared<PluginEditorView>();
    editorView_ = view;
    // The plug-in asks for sizes on the main thread; a view that is gone hears nothing.
    const std::optional<QSize> size = editorHost_->prepareEditorViewWithResizeHandler(
        [weakView = std::weak_ptr<PluginEditorView>(view)](int32_t width, int32_t height) {
            if (const std::shared_ptr<PluginEditorView> target = weakView.lock())
                target->setPreferredContentSize(QSizeF(width, height));
        });
    // The local pointer is the only owner on this path, so editorView_ expires with it and
    // attachPreparedEditor then returns false.
    if (!size)
        co_return std::shared_ptr<PluginEditorView>();
    view->setPreferredContentSize(QSizeF(*size));
    co_return view;
}

bool VST3PluginBackend::attachPreparedEditor()
{
    // Needs an earlier makeEditorViewController whose view the caller still holds; otherwise the
    // result is false and the host is not asked.
    const std::shared_ptr<PluginEditorView> view = editorView_.lock();
    return view && editorHost_->attachPreparedEditor(view->container());
}

void VST3PluginBackend::closeEditor()
{
    editorHost_->closeEditor();
    editorView_.reset();
}

bool VST3PluginBackend::hasEditor() const
{
    return editorHost_->hasEditor();
}

bool VST3PluginBackend::setParameterEditHandler(ParameterEditHandler handler)
{
    const std::weak_ptr<VST3PluginBackend> weak = weak_from_this();
    editorHost_->setParameterEditHandler([weak, handler](ParamID id, const std::string& title) {
        // Acted on after the plug-in's own call has returned.
        postToMainThread([weak, handler, id, title] {
            const std::shared_ptr<VST3PluginBackend> backend = weak.lock();
            if (!backend)
                return;
            // Marked even when the handler is empty, because copyTouchedValues depends on the set
            // and not on anyone listening.
            backend->touchedParameterIDs_.insert(id);
            if (handler)
                handler(id, title);
        });
    });
    return true;
}

void VST3PluginBackend::removeParameterEditHandler()
{
    // Marking parameters as touched happens inside the removed handler, so it stops as well. Edits
    // already posted to the main thread still run and still reach the old handler.
    editorHost_->setParameterEditHandler(nullptr);
}

std::shared_ptr<const RenderJobSource> VST3PluginBackend::renderJobSource()
{
    return VST3RenderJobSource::take(*this);
}

QCoro::Task<std::shared_ptr<NoteRenderJob>> VST3PluginBackend::makeNoteRenderJob(std::vector<uint64_t> parameterIDs,
    double deviation, ModulationSetup modulation)
{
    // The settings are taken here, before the work moves to a render thread. The lambda captures
    // this source and not the backend.
    const std::shared_ptr<const VST3RenderJobSource> source = VST3RenderJobSource::take(*this);
    // A statement of its own: see RenderThreadPool::run.
    QFuture<std::shared_ptr<NoteRenderJob>> making
        = RenderThreadPool::run([source, parameterIDs = std::move(parameterIDs), deviation,
                                    modulation = std::move(modulation)] {
              return source->makeNoteRenderJob(parameterIDs, deviation, modulation);
          });
    co_return co_await making;
}

std::optional<double> VST3PluginBackend::defaultNormalizedValue(uint64_t parameterID) const
{
    // A negative number is the bridge's sign for no value, since normalised values lie between 0
    // and 1: -1.0 gives none, while 0.0 is a real default and is returned.
    const double value = editorHost_->defaultNormalizedValueForParameter(bridgeID(parameterID));
    if (value < 0.0)
        return std::nullopt;
    return value;
}

std::optional<double> VST3PluginBackend::normalizedValue(uint64_t parameterID) const
{
    return editorHost_->normalizedValueForParameter(bridgeID(parameterID));
}

void VST3PluginBackend::setNormalizedValue(uint64_t parameterID, double value)
{
    touchedParameterIDs_.insert(parameterID);
    editorHost_->setControllerValue(value, bridgeID(parameterID));
    // Without a pump no block would follow to carry the value to the processor, so one is
    // arranged.
    scheduleSettle();
}

std::optional<std::string> VST3PluginBackend::displayString(uint64_t parameterID) const
{
    return editorHost_->displayStringForParameter(bridgeID(parameterID));
}

std::optional<QByteArray> VST3PluginBackend::saveState() const
{
    settle();
    return editorHost_->saveState();
}

bool VST3PluginBackend::loadState(const QByteArray& state)
{
    // touchedParameterIDs_ is kept. copyTouchedValues reads values when it copies, so after a load
    // the marked parameters carry what the editor instance holds by then.
    return editorHost_->loadState(state);
}

std::optional<std::string> VST3PluginBackend::classID() const
{
    return editorHost_->classID();
}

std::vector<PluginParameterInfo> VST3PluginBackend::genericEditorParameters() const
{
    // Filled only for a plug-in without an editor of its own; parameters() gives the list in both
    // cases.
    if (hasEditor())
        return {};
    return parameters();
}

std::vector<PluginParameterInfo> VST3PluginBackend::parameters() const
{
    std::vector<PluginParameterInfo> list;
    for (const VST3ParameterRecord& record : editorHost_->operableParameters())
        list.push_back({ record.id, record.title, false });
    return list;
}

const std::shared_ptr<VST3RenderPool>& VST3PluginBackend::renderPool()
{
    if (!renderPool_) {
        // Quirks are looked up by the class actually loaded, as the requested identifier may be
        // empty.
        const bool keepsInstances
            = !PluginQuirk::flags(bundlePath_, editorHost_->classID()).contains(PluginQuirk::Flag::freshRenderInstance);
        // Called on the render thread of the job that needs an instance.
        renderPool_ = std::make_shared<VST3RenderPool>(
            [bundlePath = bundlePath_, isInstrument = isInstrument_, classID = requestedClassID_] {
                // Uses the same arguments as the editor instance, so an empty identifier is
                // resolved in the same way. Copies are captured instead of the backend, which lets
                // the pool outlive it. With no error object passed, a failure shows only as a null
                // host.
                return VST3PluginHost::hostWithBundlePath(bundlePath, isInstrument, classID, nullptr);
            },
            keepsInstances);
    }
    return renderPool_;
}

void VST3PluginBackend::copyTouchedValues(VST3PluginHost& instance) const
{
    // Values are read now, not when the parameter was touched. Call this after the instance has
    // loaded its state, or the load could overwrite them.
    for (const uint64_t id : touchedParameterIDs_)
        instance.setNormalizedValue(editorHost_->normalizedValueForParameter(bridgeID(id)), bridgeID(id));
}

// Passes the settings through a render instance: settle, save the editor's blob, load it there,
// add touched values, process silence, save again and split the result into the file's parts. From
// the check-out on, each return leaves the instance to be checked in exactly once, by this flow or
// by the blocks.
QCoro::Task<std::optional<QByteArray>> VST3PluginBackend::vstPresetData()
{
    settle();
    const std::optional<QByteArray> editorState = editorHost_->saveState();
    if (!editorState)
        co_return std::nullopt;
    const std::string& classID = editorHost_->classID();
    // The preset file names its class, so nothing is checked out when there is no identifier to
    // write.
    if (classID.empty())
        co_return std::nullopt;
    const std::shared_ptr<VST3RenderPool> pool = renderPool();
    const std::shared_ptr<VST3PluginHost> instance = pool->checkOut().host;
    if (!instance)
        co_return std::nullopt;
    if (!instance->loadState(*editorState)) {
        pool->checkIn({ instance });
        co_return std::nullopt;
    }
    instance->resetProcessing();
    copyTouchedValues(*instance);

    // Silent blocks that outlast the wait still use the instance: then they, not
    // this flow, hand it back to the pool once they are done with it.
    struct Handback {
        std::mutex lock;
        bool finished = false;
        bool abandoned = false;
    };
    // Shared with the lambda, which may still run after this coroutine has returned and its locals
    // are gone.
    const auto handback = std::make_shared<Handback>();
    bool blocksStillRunning = false;
    // If preparation fails the blocks are skipped, the state is still saved, and this flow hands
    // the instance back.
    if (instance->prepareWithSampleRate(editorSampleRate, VST3SilentBlocks::blockFrames, nullptr)) {
        const auto blocks = std::make_shared<VST3SilentBlocks>(instance, isInstrument_);
        editorAudio_.performAndWait(
            [blocks, pool, handback] {
                blocks->process(VST3SilentBlocks::presetBlocks);
                // Setting finished and reading abandoned under one lock leaves a single owner. If
                // the blocks end first, abandoned is still false and the flow checks the instance
                // in; if the wait ends first, abandoned is already true and the blocks do it here.
                std::lock_guard guard(handback->lock);
                handback->finished = true;
                if (handback->abandoned)
                    pool->checkIn({ blocks->host() });
            },
            environment_.presetBlocksSeconds);
        std::lock_guard guard(handback->lock);
        blocksStillRunning = !handback->finished;
        handback->abandoned = blocksStillRunning;
    }
    // Does nothing while the blocks are still running, as the check-in is theirs by then.
    const auto handBack = [&] {
        if (!blocksStillRunning)
            pool->checkIn({ instance });
    };

    const std::optional<QByteArray> renderState = instance->saveState();
    if (!renderState) {
        handBack();
        co_return std::nullopt;
    }
    const std::optional<std::pair<QByteArray, QByteArray>> parts = splitStateBlob(*renderState);
    if (!parts) {
        handBack();
        co_return std::nullopt;
    }
    QByteArray file = makeVSTPresetData(classID, parts->first, parts->second);
    handBack();
    co_return file;
}

void VST3PluginBackend::setEditorAudioRunning(bool running)
{
    // An existing pump is dropped on every call, so a repeated start replaces it instead of
    // running two.
    if (audioClient_) {
        editorAudio_.unregister(audioClient_);
        audioClient_.reset();
    }
    if (!running) {
        // The pump is already gone here, so settle takes its flushing branch and the last edits
        // still reach the processor.
        if (editorIsRunning_)
            settle();
        return;
    }
    editorHost_->setTempo(Tempo::shared().bpm());
    if (!editorIsRunning_) {
        // Prepared once. editorIsRunning_ stays true after the pump stops, so later starts only
        // register a pump again. A failed preparation leaves it false and registers nothing, and
        // the next start tries again.
        if (!editorHost_->prepareWithSampleRate(editorSampleRate, VST3SilentBlocks::blockFrames, true, nullptr))
            return;
        editorIsRunning_ = true;
        editorBlocks_ = std::make_shared<VST3SilentBlocks>(editorHost_, isInstrument_);
    }
    // Each turn of the pump processes one block. The lambda shares the blocks and does not refer
    // to the backend.
    audioClient_ = editorAudio_.registerPump([blocks = editorBlocks_] { blocks->process(1); });
}

void VST3PluginBackend::settle() const
{
    if (!editorIsRunning_ || !editorBlocks_)
        return;
    if (audioClient_) {
        // With 100 calls counted so far the wait is for 102, or until 250 ms have passed. Whether
        // the target was reached is not looked at; the caller goes on either way.
        const int64_t target = editorHost_->processCallCount() + pumpedSettleCalls;
        editorBlocks_->waitForProcessCalls(target, std::chrono::steady_clock::now() + pumpedSettleTime);
        return;
    }
    // No pump is processing now, so the blocks are run by this request, and the calling thread
    // waits for them.
    editorAudio_.performAndWait([blocks = editorBlocks_] { blocks->process(VST3SilentBlocks::flushBlocks); },
        flushSettleSeconds);
}

void VST3PluginBackend::scheduleSettle()
{
    // Nothing is queued before the first preparation, while a pump carries the edits anyway, or
    // when a settle is already queued. Ten values set in one turn of the main thread therefore
    // cost one flush, not ten.
    if (!editorIsRunning_ || audioClient_ || settleIsScheduled_)
        return;
    settleIsScheduled_ = true;
    const std::weak_ptr<VST3PluginBackend> weak = weak_from_this();
    postToMainThread([weak] {
        const std::shared_ptr<VST3PluginBackend> backend = weak.lock();
        if (!backend)
            return;
        // Cleared whether or not the settle below runs; left set, it would keep all later ones
        // from being queued.
        backend->settleIsScheduled_ = false;
        // A pump may have been registered since this was posted, and then its blocks deliver the
        // edits.
        if (!backend->audioClient_)
            backend->settle();
    });
}

void VST3PluginBackend::setParameterListHandlers(ParameterListHandler handler)
{
    if (!handler) {
        editorHost_->setParameterValuesChangedHandler(nullptr);
        editorHost_->setParameterTitlesChangedHandler(nullptr);
        return;
    }
    // The flag tells the two events apart: false for changed values, true for changed titles.
    // Unlike the edit handler, these run directly inside the host's callback, without a post to
    // the main thread.
    editorHost_->setParameterValuesChangedHandler([handler] { handler(false); });
    editorHost_->setParameterTitlesChangedHandler([handler] { handler(true); });
}

std::string VST3PluginBackend::diagnostics() const
{
    // The counters are those of the editor instance; work done by render instances does not
    // appear.
    return "process calls " + std::to_string(editorHost_->processCallCount()) + ", performEdit calls from the plugin "
        + std::to_string(editorHost_->performEditCallCount()) + ", processor values handed to the controller "
        + std::to_string(editorHost_->outputValueCount());
}
