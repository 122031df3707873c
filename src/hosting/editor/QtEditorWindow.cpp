#include "hosting/editor/QtEditorWindow.h"

#include "chain/PluginBackend.h"
#include "hosting/editor/X11CloseKey.h"

#include <QCloseEvent>
#include <QWindow>

class QtEditorWindow::Window final : public QWidget {
public:
    explicit Window(QtEditorWindow& owner)
        : QWidget(nullptr, Qt::Tool)
        , owner_(owner)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

    // Set while the owner closes the window on purpose.
    bool closing = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (!closing) {
            event->ignore();
            if (const std::function<void()> request = owner_.onCloseRequest)
                request();
            return;
        }
        event->accept();
    }

private:
    QtEditorWindow& owner_;
};

// The plug-in's side of the container: the native child window's id and size.
// The hosting layer may hold it longer than the window lives; once the widget is
// gone (and the owner with it) it answers 0 and an empty size.
class QtEditorWindow::Container final : public PluginEditorContainer {
public:
    Container(QtEditorWindow& owner, QWidget* widget)
        : owner_(&owner)
        , widget_(widget)
    {
    }

    uint64_t nativeWindowID() const override { return widget_ ? static_cast<uint64_t>(widget_->winId()) : 0; }
    QSize size() const override { return widget_ ? widget_->size() : QSize(); }
    double scaleFactor() const override { return widget_ ? widget_->devicePixelRatioF() : 1.0; }
    void setSize(QSize size) override
    {
        if (!widget_)
            return;
        owner_->containerSize_ = size;
        if (widget_->size() != size)
            owner_->setContentSize(QSizeF(size));
    }

private:
    QtEditorWindow* owner_;
    QPointer<QWidget> widget_;
};

QtEditorWindow::QtEditorWindow(const std::shared_ptr<PluginEditorView>& view, MainWindow mainWindow)
    : window_(new Window(*this))
    , container_(new QWidget(window_))
    , mainWindow_(std::move(mainWindow))
{
    // A window of its own on the X server, for the plug-in to embed in.
    container_->setAttribute(Qt::WA_NativeWindow);
    container_->setAutoFillBackground(true);
    container_->setPalette(QPalette(Qt::black));
    container_->move(0, 0);
    container_->winId();
    view->setContainer(std::make_shared<Container>(*this, container_));
    keepAboveMainWindow();
    // Ctrl+W closes the window as its close button does, even while the
    // plug-in's own window has the keyboard.
    closeKey_ = std::make_unique<X11CloseKey>(window_->winId(), [window = window_] {
        if (window)
            window->close();
    });
}

void QtEditorWindow::keepAboveMainWindow()
{
    // A tool window transient for the main window stays above it, as the
    // application's other tool windows do, whichever of the two is clicked.
    QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
    QWindow* handle = window_->windowHandle();
    if (handle && main && main != window_ && main->windowHandle())
        handle->setTransientParent(main->windowHandle());
}

QtEditorWindow::~QtEditorWindow()
{
    closeKey_.reset(); // while its window exists
    delete window_;
}

QWidget* QtEditorWindow::widget() const
{
    return window_;
}

void QtEditorWindow::setTitle(const QString& title)
{
    window_->setWindowTitle(title);
}

QSizeF QtEditorWindow::contentSize() const
{
    return QSizeF(window_->size());
}

void QtEditorWindow::setContentSize(QSizeF size)
{
    const QSize whole = size.toSize();
    window_->setFixedSize(whole);
    container_->setGeometry(0, 0, whole.width(), whole.height());
}

QSizeF QtEditorWindow::viewFrameSize() const
{
    return QSizeF(containerSize_);
}

QSizeF QtEditorWindow::viewFittingSize() const
{
    return QSizeF(container_->sizeHint());
}

QRectF QtEditorWindow::frame() const
{
    return QRectF(window_->frameGeometry());
}

void QtEditorWindow::moveTo(QPointF topLeft)
{
    window_->move(topLeft.toPoint());
}

void QtEditorWindow::bringToFront()
{
    // The main window may have been made again since the window was.
    keepAboveMainWindow();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QtEditorWindow::orderOut()
{
    window_->hide();
}

void QtEditorWindow::close()
{
    window_->closing = true;
    const bool closed = window_->close();
    window_->closing = false;
    if (closed && onClosed) {
        const std::function<void()> closedAction = onClosed;
        closedAction();
    }
}

bool QtEditorWindow::isVisible() const
{
    return window_->isVisible();
}
