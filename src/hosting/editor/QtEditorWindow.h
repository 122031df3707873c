#pragma once

#include "chain/EditorWindowPresenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class PluginEditorView;
class X11CloseKey;

// A plug-in editor's floating window: a utility window of fixed size whose whole
// area is one native child window, the container the plug-in's view embeds its
// own X11 window in. It is transient for the application's main window, so it
// stays above it. Sizes are in points; the container tells the plug-in its
// device pixels per point. The close button, and Ctrl+W wherever the focus is
// in the window, only ask (onCloseRequest); close() closes. Main thread only.
class QtEditorWindow final : public EditorWindow {
public:
    // The window the editor belongs to; none when there is none.
    using MainWindow = std::function<QWidget*()>;

    QtEditorWindow(const std::shared_ptr<PluginEditorView>& view, MainWindow mainWindow);
    ~QtEditorWindow() override;
    QtEditorWindow(const QtEditorWindow&) = delete;
    QtEditorWindow& operator=(const QtEditorWindow&) = delete;

    void setTitle(const QString& title) override;
    QSizeF contentSize() const override;
    void setContentSize(QSizeF size) override;
    QSizeF viewFrameSize() const override;
    QSizeF viewFittingSize() const override;
    QRectF frame() const override;
    void moveTo(QPointF topLeft) override;
    void bringToFront() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;

    QWidget* widget() const;
    QWidget* container() const { return container_; }

private:
    class Window;
    class Container;

    // Makes the window transient for the main window there is now.
    void keepAboveMainWindow();

    QPointer<Window> window_;
    QPointer<QWidget> container_;
    MainWindow mainWindow_;
    // The size the container was last given; empty before.
    QSize containerSize_;
    std::unique_ptr<X11CloseKey> closeKey_;
};
