// PluginModuleInstance: the plug-in's editor window and configure mode.

#include "chain/PluginModuleInstance.h"

#include "chain/PluginBackend.h"
#include "core/DetachedTask.h"

#include <QTimer>

#include <algorithm>

namespace {

// The content size of a window whose editor cannot tell its own.
const QSizeF fallbackEditorSize(480, 320);

} // namespace

bool PluginModuleInstance::isEditorTeardownPending() const
{
    // The timer object exists exactly while a teardown is waiting: cancelling resets the pointer
    // and firing releases it.
    return editorTeardown_ != nullptr;
}

void PluginModuleInstance::openEditorWindow()
{
    // A window kept from an earlier close is shown again. The pending teardown has to be cancelled
    // first, or its timer would later close the window just brought forward.
    if (editorWindow_) {
        editorTeardown_.reset();
        editorWindow_->bringToFront();
        setEditorWindowOpen(true);
        return;
    }
    if (!backend_)
        return;
    // The task can outlive the slot, so it gets a guarded pointer and its own share of the
    // backend. The title is fixed here, before the wait.
    startDetached(makeEditorWindow(QPointer<PluginModuleInstance>(this), backend_, QString::fromStdString(displayName())),
        QStringLiteral("opening the plugin's editor"));
}

QCoro::Task<> PluginModuleInstance::makeEditorWindow(
    QPointer<PluginModuleInstance> slot, std::shared_ptr<PluginBackend> backend, QString title)
{
    const std::shared_ptr<PluginEditorView> view = co_await backend->makeEditorViewController();
    // Without a view there is nothing to show; without the slot there is nobody to own the window.
    if (!view || !slot)
        co_return;
    if (slot->backend_ != backend) {
        // Another plug-in was loaded (or the slot emptied) while this editor was
        // being made: its view must not reach the slot's window.
        backend->closeEditor();
        co_return;
    }
    if (slot->editorWindow_) {
        // Opened meanwhile by an earlier request; that window shows the same view.
        slot->editorTeardown_.reset();
        slot->editorWindow_->bringToFront();
        slot->setEditorWindowOpen(true);
        co_return;
    }

    EditorWindowPresenter* presenter = EditorWindowPresenter::installed();
    std::unique_ptr<EditorWindow> window = presenter ? presenter->makeWindow(view) : nullptr;
    // The test short-circuits: the backend is asked to attach its prepared editor only once there
    // is a window to hold it.
    if (!window || !backend->attachPreparedEditor()) {
        // Nothing is shown; the prepared view goes back.
        window.reset();
        backend->closeEditor();
        co_return;
    }

    window->setTitle(title);
    window->setContentSize(
        editorContentSize(view->preferredContentSize(), window->viewFrameSize(), window->viewFittingSize())
            .value_or(fallbackEditorSize));
    window->onCloseRequest = [slot] {
        if (slot)
            slot->hideEditorWindow();
    };
    // The slot must own the window and view before the next two calls, because both work on the
    // members and do nothing while these are empty.
    slot->editorWindow_ = std::move(window);
    slot->editorView_ = view;
    slot->observeEditorSize();
    slot->positionEditorWindow();
    EditorWindow* shown = slot->editorWindow_.get();
    shown->onClosed = [slot] {
        // Acted on after the window's own call; a window shown again meanwhile
        // stays open.
        QTimer::singleShot(0, slot, [slot] {
            if (slot && !(slot->editorWindow_ && slot->editorWindow_->isVisible()))
                slot->setEditorWindowOpen(false);
        });
    };
    shown->bringToFront();
    slot->setEditorWindowOpen(true);
}

void PluginModuleInstance::closeEditorWindow(bool keepForReuse)
{
    // Only a VST3 window goes through the teardown below. For other formats, and for a slot
    // without a descriptor, the window is closed but the window object and its view stay with the
    // slot, so a later open finds them again.
    setEditorWindowOpen(false);
    const bool isVST3 = descriptor_ && descriptor_->format == PluginDescriptor::Format::vst3;
    if (!isVST3) {
        if (editorWindow_)
            editorWindow_->close();
        return;
    }
    if (!editorWindow_)
        return;
    // An immediate teardown drops a waiting timer first, so that it cannot fire afterwards and
    // tear down an editor opened since.
    if (!keepForReuse) {
        editorTeardown_.reset();
        tearDownEditorWindow();
        return;
    }
    editorWindow_->orderOut();
    // A teardown already waiting keeps its deadline; hiding the window again does not extend it.
    if (editorTeardown_)
        return;
    editorTeardown_ = std::make_unique<QTimer>();
    editorTeardown_->setSingleShot(true);
    editorTeardown_->setInterval(editorTeardownDelay);
    // The timer belongs to the slot, so it never fires for a slot that is gone.
    QObject::connect(editorTeardown_.get(), &QTimer::timeout, this, [this] {
        // Released after this call returns: a timer may not die inside its own signal.
        editorTeardown_.release()->deleteLater();
        tearDownEditorWindow();
    });
    editorTeardown_->start();
}

void PluginModuleInstance::tearDownEditorWindow()
{
    // The order matters: the backend closes its editor while window and view still exist, and the
    // size observer is removed before the view pointer is cleared, since the removal goes through
    // that pointer.
    if (backend_)
        backend_->closeEditor();
    if (editorWindow_) {
        // Torn down on purpose: the close is not reported back to the slot.
        editorWindow_->onClosed = nullptr;
        editorWindow_->close();
    }
    removeEditorSizeObservers();
    if (editorWindow_)
        editorWindow_->onCloseRequest = nullptr;
    editorWindow_.reset();
    editorView_.reset();
}

void PluginModuleInstance::hideEditorWindow()
{
    // An Audio Unit's window is only ordered out, with no teardown timer, so window and view stay
    // ready. Other formats take the close path, where VST3 gets a delayed teardown and the rest
    // close at once.
    if (isAudioUnit()) {
        if (editorWindow_)
            editorWindow_->orderOut();
        setEditorWindowOpen(false);
        return;
    }
    closeEditorWindow(true);
}

void PluginModuleInstance::observeEditorSize()
{
    // The old observer goes first so that one is installed at most. The new one holds a guarded
    // pointer because the view is shared and may outlive the slot.
    removeEditorSizeObservers();
    if (editorView_)
        editorView_->setPreferredSizeObserver([slot = QPointer<PluginModuleInstance>(this)] {
            if (slot)
                slot->fitEditorWindow();
        });
}

void PluginModuleInstance::removeEditorSizeObservers()
{
    if (editorView_)
        editorView_->setPreferredSizeObserver(nullptr);
}

void PluginModuleInstance::fitEditorWindow()
{
    if (!editorWindow_ || !editorView_)
        return;
    // Uses the same three sizes as the first layout, but without the fallback: when no size can be
    // worked out, the window keeps the one it has.
    const std::optional<QSizeF> wanted = editorContentSize(
        editorView_->preferredContentSize(), editorWindow_->viewFrameSize(), editorWindow_->viewFittingSize());
    if (wanted && editorWindowNeedsResize(editorWindow_->contentSize(), *wanted))
        editorWindow_->setContentSize(*wanted);
}

void PluginModuleInstance::positionEditorWindow()
{
    // Without a presenter, the main window's geometry or a computed origin, the window stays where
    // it is.
    EditorWindowPresenter* presenter = EditorWindowPresenter::installed();
    if (!presenter || !editorWindow_)
        return;
    const std::optional<MainWindowGeometry> main = presenter->mainWindowGeometry(*editorWindow_);
    if (!main)
        return;
    if (const std::optional<QPointF> origin = editorWindowOrigin(*main, editorWindow_->frame().size()))
        editorWindow_->moveTo(*origin);
}

// ---- Configure mode

void PluginModuleInstance::beginConfigure()
{
    if (!backend_)
        return;
    // The backend's answer decides whether configure mode turns on: a backend that cannot report
    // edits leaves it off.
    const bool reportsEdits
        = backend_->setParameterEditHandler([slot = QPointer<PluginModuleInstance>(this)](
                                                  uint64_t parameterID, const std::string& name) {
              if (slot)
                  slot->addTouchedParameter(parameterID, name);
          });
    setConfiguring(reportsEdits);
    if (reportsEdits && !isEditorWindowOpen_)
        openEditorWindow();
    // Drops the previous click monitor and any comparison still waiting, so that restarting the
    // mode does not leave an old comparison running against the new snapshot.
    stopConfigureMonitor();
    if (!backend_)
        return;
    // A first baseline, for a release that arrives without a press before it.
    configureSnapshot_.values = currentNormalizedValues();
    if (EditorWindowPresenter* presenter = EditorWindowPresenter::installed())
        configureClickMonitor_ = presenter->monitorClicks([slot = QPointer<PluginModuleInstance>(this)](bool pressed) {
            if (slot)
                slot->handleConfigureClick(pressed);
        });
}

void PluginModuleInstance::stopConfigureMonitor()
{
    configureClickMonitor_.reset();
    configureCompare_.reset();
}

std::map<uint64_t, double> PluginModuleInstance::currentNormalizedValues() const
{
    std::map<uint64_t, double> values;
    if (!backend_)
        return values;
    // Parameters whose value the backend cannot give are left out, so the map may be smaller than
    // the parameter list.
    for (const PluginParameterInfo& parameter : backend_->parameters())
        if (const std::optional<double> value = backend_->normalizedValue(parameter.id))
            values[parameter.id] = *value;
    return values;
}

void PluginModuleInstance::handleConfigureClick(bool pressed)
{
    // Each click event cancels the comparison still waiting from the last release. A press takes
    // the baseline; a release starts the delay after which the values are read again.
    configureCompare_.reset();
    if (pressed) {
        configureSnapshot_.values = currentNormalizedValues();
        return;
    }
    configureCompare_ = std::make_unique<QTimer>();
    configureCompare_->setSingleShot(true);
    configureCompare_->setInterval(configureCompareDelay);
    QObject::connect(configureCompare_.get(), &QTimer::timeout, this, [this] {
        // As in the editor's teardown, the timer is released and deleted later because it is still
        // inside its own signal.
        configureCompare_.release()->deleteLater();
        compareAfterClick();
    });
    configureCompare_->start();
}

void PluginModuleInstance::compareAfterClick()
{
    // The mode may have ended or the plug-in gone during the delay.
    if (!isConfiguring_ || !backend_)
        return;
    std::map<uint64_t, double> current = currentNormalizedValues();
    std::vector<uint64_t> changed;
    for (const auto& [parameterID, value] : current)
        if (configureSnapshot_.differs(parameterID, value))
            changed.push_back(parameterID);
    // The values just read become the next baseline, even when no parameter gets added below.
    configureSnapshot_.values = std::move(current);
    // Only a single changed parameter counts as touched. If a click moves parameter 7 from 0.30 to
    // 0.55 and nothing else, 7 is added; if it changes twelve at once, none is, as there is no
    // telling which was meant.
    if (changed.size() != 1)
        return;
    const std::vector<PluginParameterInfo> parameters = backend_->parameters();
    const auto found = std::find_if(parameters.begin(), parameters.end(),
        [&changed](const PluginParameterInfo& parameter) { return parameter.id == changed.front(); });
    if (found != parameters.end())
        addTouchedParameter(found->id, found->name);
}

void PluginModuleInstance::addTouchedParameter(uint64_t parameterID, const std::string& name)
{
    // The edit handler and the click comparison can both report the same parameter. The second
    // report is ignored, which keeps the entry's settings and avoids a duplicate.
    const bool tracked = std::any_of(trackedParameters_.begin(), trackedParameters_.end(),
        [parameterID](const TrackedParameter& parameter) { return parameter.id == parameterID; });
    if (tracked)
        return;
    std::vector<TrackedParameter> parameters = trackedParameters_;
    parameters.push_back(newTrackedParameter(parameterID, name, true));
    setTrackedParameters(std::move(parameters));
}
