#include "chain/SlotEditorWindow.h"

#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/DetachedTask.h"
#include "core/SetIfChanged.h"

#include <QTimer>

namespace {

// The content size of a window whose editor cannot tell its own.
const QSizeF fallbackEditorSize(480, 320);

} // namespace

SlotEditorWindow::SlotEditorWindow(PluginModuleInstance& slot)
    : slot_(slot)
{
}

SlotEditorWindow::~SlotEditorWindow() = default;

void SlotEditorWindow::setOpen(bool open)
{
    if (!setIfChanged(isOpen_, open))
        return;
    emit openChanged();
    if (const std::shared_ptr<PluginBackend>& backend = slot_.backend())
        backend->setEditorAudioRunning(open);
}

bool SlotEditorWindow::isTeardownPending() const
{
    return teardown_ != nullptr;
}

void SlotEditorWindow::open()
{
    if (window_) {
        teardown_.reset();
        window_->bringToFront();
        setOpen(true);
        return;
    }
    if (!slot_.backend())
        return;
    startDetached(makeWindow(QPointer<SlotEditorWindow>(this), slot_.backend(), QString::fromStdString(slot_.displayName())),
        QStringLiteral("opening the plugin's editor"));
}

QCoro::Task<> SlotEditorWindow::makeWindow(
    QPointer<SlotEditorWindow> editor, std::shared_ptr<PluginBackend> backend, QString title)
{
    const std::shared_ptr<PluginEditorView> view = co_await backend->makeEditorViewController();
    if (!view || !editor)
        co_return;
    if (editor->slot_.backend() != backend) {
        // Another plug-in was loaded (or the slot emptied) while this editor was
        // being made: its view must not reach the slot's window.
        backend->closeEditor();
        co_return;
    }
    if (editor->window_) {
        // Opened meanwhile by an earlier request; that window shows the same view.
        editor->teardown_.reset();
        editor->window_->bringToFront();
        editor->setOpen(true);
        co_return;
    }

    EditorWindowPresenter* presenter = EditorWindowPresenter::installed();
    std::unique_ptr<EditorWindow> window = presenter ? presenter->makeWindow(view) : nullptr;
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
    window->onCloseRequest = [editor] {
        if (editor)
            editor->hide();
    };
    editor->window_ = std::move(window);
    editor->view_ = view;
    editor->observeEditorSize();
    editor->positionWindow();
    EditorWindow* shown = editor->window_.get();
    shown->onClosed = [editor] {
        // Acted on after the window's own call; a window shown again meanwhile
        // stays open.
        QTimer::singleShot(0, editor, [editor] {
            if (editor && !(editor->window_ && editor->window_->isVisible()))
                editor->setOpen(false);
        });
    };
    shown->bringToFront();
    editor->setOpen(true);
}

void SlotEditorWindow::close(bool keepForReuse)
{
    setOpen(false);
    const std::optional<PluginDescriptor>& descriptor = slot_.descriptor();
    const bool isVST3 = descriptor && descriptor->format == PluginDescriptor::Format::vst3;
    if (!isVST3) {
        if (window_)
            window_->close();
        return;
    }
    if (!window_)
        return;
    if (!keepForReuse) {
        teardown_.reset();
        tearDown();
        return;
    }
    window_->orderOut();
    if (teardown_)
        return;
    teardown_ = std::make_unique<QTimer>();
    teardown_->setSingleShot(true);
    teardown_->setInterval(teardownDelay);
    // The timer belongs to the editor, so it never fires for a slot that is gone.
    QObject::connect(teardown_.get(), &QTimer::timeout, this, [this] {
        // Released after this call returns: a timer may not die inside its own signal.
        teardown_.release()->deleteLater();
        tearDown();
    });
    teardown_->start();
}

void SlotEditorWindow::tearDown()
{
    if (const std::shared_ptr<PluginBackend>& backend = slot_.backend())
        backend->closeEditor();
    if (window_) {
        // Torn down on purpose: the close is not reported back to the slot.
        window_->onClosed = nullptr;
        window_->close();
    }
    removeEditorSizeObservers();
    if (window_)
        window_->onCloseRequest = nullptr;
    window_.reset();
    view_.reset();
}

void SlotEditorWindow::hide()
{
    if (slot_.isAudioUnit()) {
        if (window_)
            window_->orderOut();
        setOpen(false);
        return;
    }
    close(true);
}

void SlotEditorWindow::observeEditorSize()
{
    removeEditorSizeObservers();
    if (view_)
        view_->setPreferredSizeObserver([editor = QPointer<SlotEditorWindow>(this)] {
            if (editor)
                editor->fitWindow();
        });
}

void SlotEditorWindow::removeEditorSizeObservers()
{
    if (view_)
        view_->setPreferredSizeObserver(nullptr);
}

void SlotEditorWindow::fitWindow()
{
    if (!window_ || !view_)
        return;
    const std::optional<QSizeF> wanted
        = editorContentSize(view_->preferredContentSize(), window_->viewFrameSize(), window_->viewFittingSize());
    if (wanted && editorWindowNeedsResize(window_->contentSize(), *wanted))
        window_->setContentSize(*wanted);
}

void SlotEditorWindow::positionWindow()
{
    EditorWindowPresenter* presenter = EditorWindowPresenter::installed();
    if (!presenter || !window_)
        return;
    const std::optional<MainWindowGeometry> main = presenter->mainWindowGeometry(*window_);
    if (!main)
        return;
    if (const std::optional<QPointF> origin = editorWindowOrigin(*main, window_->frame().size()))
        window_->moveTo(*origin);
}
