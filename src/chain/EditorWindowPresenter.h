#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PluginEditorView;

// A floating window that shows one plug-in's editor view, made by the installed
// EditorWindowPresenter. Sizes and positions are in screen points, with the y
// axis pointing down (Qt's). Main thread only.
class EditorWindow {
public:
    virtual ~EditorWindow() = default;

    virtual void setTitle(const QString& title) = 0;
    // The size of the area the editor view fills.
    virtual QSizeF contentSize() const = 0;
    virtual void setContentSize(QSizeF size) = 0;
    // The size of the view's container as it stands, and the size it would like;
    // empty when it has none.
    virtual QSizeF viewFrameSize() const = 0;
    virtual QSizeF viewFittingSize() const = 0;
    // The whole window, its frame included, on the screen.
    virtual QRectF frame() const = 0;
    virtual void moveTo(QPointF topLeft) = 0;
    // Shows it in front of the application's windows as the key window and
    // activates the application.
    virtual void bringToFront() = 0;
    // Hides it; bringToFront shows it again.
    virtual void orderOut() = 0;
    // Closes it: it hides and tells onClosed, and can still be shown again.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;

    // The user asked the window to close (its close button): called instead of
    // closing, so an editor window never closes by itself.
    std::function<void()> onCloseRequest;
    // Called once the window has closed.
    std::function<void()> onClosed;
};

// Where the main window is, for placing an editor window beside it.
struct MainWindowGeometry {
    // The main window's frame.
    QRectF frame;
    // The usable area of its screen; none without a screen.
    std::optional<QRectF> screenArea;
    // The width of the layout's left column; 0 while it is hidden.
    double leftColumnWidth = 0;
};

// Watches the application's left mouse button while it lives.
class ClickMonitor {
public:
    virtual ~ClickMonitor() = default;
};

// Makes the windows of plug-in editors for code that may not use widgets (the
// slots of the chain). The application installs one that makes real windows;
// without one no editor window is ever shown. Main thread only.
class EditorWindowPresenter {
public:
    virtual ~EditorWindowPresenter() = default;

    // A hidden window with a container for `view` (given to the view); none when
    // no window can be made here.
    virtual std::unique_ptr<EditorWindow> makeWindow(const std::shared_ptr<PluginEditorView>& view) = 0;
    // The main window beside which `window` goes; none without a visible one.
    virtual std::optional<MainWindowGeometry> mainWindowGeometry(const EditorWindow& window) const = 0;
    // Calls `handler` with true for every left mouse-button press the application
    // sees and with false for every release, until the monitor is released. Events
    // go on unchanged.
    virtual std::unique_ptr<ClickMonitor> monitorClicks(std::function<void(bool pressed)> handler) = 0;

    // The installed presenter, or none.
    static EditorWindowPresenter* installed();
    // Installs `presenter` (none removes it); the caller keeps it alive while it
    // is installed.
    static void install(EditorWindowPresenter* presenter);
};

// The size an editor window's content takes: the first of the view's preferred
// size, its frame size and its fitting size with both sides above 0; none when
// no such size exists.
std::optional<QSizeF> editorContentSize(QSizeF preferred, QSizeF frame, QSizeF fitting);

// Whether a window whose content has `current` size must be resized to `wanted`:
// they differ by more than half a point in width or height.
bool editorWindowNeedsResize(QSizeF current, QSizeF wanted);

// Where the top-left corner of an editor window of `windowSize` goes: right of the
// main window's left column (8 points in), its top a quarter of the main window's
// height below the main window's top, then kept on the screen with its top-left
// corner winning; none without a screen area (the window stays where it is).
std::optional<QPointF> editorWindowOrigin(const MainWindowGeometry& main, QSizeF windowSize);
