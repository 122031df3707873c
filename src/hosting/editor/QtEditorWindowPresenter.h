#pragma once

#include "chain/EditorWindowPresenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCoreApplication;

// The editor windows of a running QApplication. Plug-in editors embed as X11
// windows, so windows are made only on Qt's X11 platform ("xcb"); elsewhere (the
// offscreen platform of headless runs) makeWindow gives none. Main thread only.
class QtEditorWindowPresenter final : public EditorWindowPresenter {
public:
    // The width of the main window's left column, 0 while it is hidden; none
    // counts as 0.
    using LeftColumnWidth = std::function<double()>;

    explicit QtEditorWindowPresenter(LeftColumnWidth leftColumnWidth = {});

    // The application's main window, which editor windows stay above and are
    // placed beside; without one (or once it is gone) the first visible ordinary
    // window of the application serves.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

    // A window that stays above the main window.
    std::unique_ptr<EditorWindow> makeWindow(const std::shared_ptr<PluginEditorView>& view) override;
    // The main window, with the usable area of its screen (the primary screen's
    // when it has none); none without a visible one.
    std::optional<MainWindowGeometry> mainWindowGeometry(const EditorWindow& window) const override;
    std::unique_ptr<ClickMonitor> monitorClicks(std::function<void(bool pressed)> handler) override;

    // Whether this process can show plug-in editors.
    static bool canEmbedEditors();

private:
    // The main window, never `except`; none without one.
    QWidget* mainWindow(const QWidget* except) const;

    LeftColumnWidth leftColumnWidth_;
    QPointer<QWidget> mainWindow_;
};

// A QApplication for a command-line mode that opens editor windows, with a
// presenter installed for as long as the application lives.
std::unique_ptr<QCoreApplication> makeEditorWindowApplication(int& argc, char** argv);
