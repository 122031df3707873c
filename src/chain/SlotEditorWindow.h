#pragma once

#include "chain/EditorWindowPresenter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

class PluginBackend;
class PluginEditorView;
class PluginModuleInstance;
class QTimer;

// The plug-in's editor in a window of its own, shown through the installed
// EditorWindowPresenter, and whether the user has it open. Owned by its slot,
// whose backend makes the editor view; torn down before the slot lets go of
// the backend.
//
// Main thread only. openChanged is emitted only on a real change.
class SlotEditorWindow : public QObject {
    Q_OBJECT
public:
    // How long a closed VST3 editor window is kept hidden for a quick reopen.
    static constexpr std::chrono::milliseconds teardownDelay { 150 };

    explicit SlotEditorWindow(PluginModuleInstance& slot);
    ~SlotEditorWindow() override;

    // Changing it starts or stops the backend's editor audio.
    bool isOpen() const { return isOpen_; }
    void setOpen(bool open);

    // Shows the plug-in's editor in its own window, making the window when there
    // is none; the window is made once the backend has made the editor view, and
    // not at all when the slot has meanwhile been given another plug-in.
    void open();
    // Sets isOpen false and hides or closes the window. With `keepForReuse` a VST3
    // window is only hidden and torn down after teardownDelay unless it is opened
    // again; without, it is torn down at once. Other windows are closed and kept
    // for the next open.
    void close(bool keepForReuse);
    // Detaches the editor from the backend and destroys the window.
    void tearDown();
    // The window's close button: an Audio Unit window is hidden and kept, any
    // other closes as close(true).
    void hide();
    EditorWindow* window() const { return window_.get(); }
    bool isTeardownPending() const;

signals:
    void openChanged();

private:
    static QCoro::Task<> makeWindow(
        QPointer<SlotEditorWindow> editor, std::shared_ptr<PluginBackend> backend, QString title);
    void observeEditorSize();
    void removeEditorSizeObservers();
    void fitWindow();
    void positionWindow();

    PluginModuleInstance& slot_;
    bool isOpen_ = false;
    // The window and the view it shows; a hidden VST3 window's pending teardown.
    std::unique_ptr<EditorWindow> window_;
    std::shared_ptr<PluginEditorView> view_;
    std::unique_ptr<QTimer> teardown_;
};
