/*
 * Makes plug-in editor windows where Qt runs on X11, reports the main window's geometry for
 * placing them, and watches left clicks across the application. Window making and geometry share
 * one lookup, mainWindow(), which prefers the window that was set and otherwise searches the
 * top-level ones. Each editor window keeps a callback holding a plain pointer to its presenter,
 * used only while that presenter is the installed one, so a presenter has to be uninstalled before
 * it is destroyed. EditorWindowApplication keeps that order for command-line modes.
 */
#include "hosting/editor/QtEditorWindowPresenter.h"

#include "hosting/editor/QtEditorWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {

// Watches presses and releases of the left button as the application receives
// them. Each click reaches one window first, so only events bound for windows are
// counted (the widgets inside see the same click again).
class ApplicationClickMonitor final : public QObject, public ClickMonitor {
public:
    explicit ApplicationClickMonitor(std::function<void(bool)> handler)
        : handler_(std::move(handler))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ApplicationClickMonitor() override
    {
        // The application may already be gone, and instance() is null then.
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && watched->isWindowType()
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            handler_(type == QEvent::MouseButtonPress);
        // Nothing is consumed: the click goes on to its window as if unwatched.
        return false;
    }

private:
    std::function<void(bool)> handler_;
};

bool isOrdinaryWindow(const QWidget& widget)
{
    const Qt::WindowType type = widget.windowType();
    // Qt::Tool, the type of the editor windows, and Qt::Dialog are window types of their own, so
    // the comparison leaves both out.
    return type == Qt::Window && !(widget.windowFlags() & Qt::WindowStaysOnTopHint);
}

} // namespace

QtEditorWindowPresenter::QtEditorWindowPresenter(LeftColumnWidth leftColumnWidth)
    : leftColumnWidth_(std::move(leftColumnWidth))
{
}

bool QtEditorWindowPresenter::canEmbedEditors()
{
    // The cast fails for a plain QCoreApplication, which has no widgets; only then is the
    // platform's name asked for.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QGuiApplication::platformName() == "xcb";
}

std::unique_ptr<EditorWindow> QtEditorWindowPresenter::makeWindow(const std::shared_ptr<PluginEditorView>& view)
{
    if (!view || !canEmbedEditors())
        return nullptr;
    // Asked only while this presenter is installed: a window may outlive it.
    return std::make_unique<QtEditorWindow>(
        view, [this] { return EditorWindowPresenter::installed() == this ? mainWindow(nullptr) : nullptr; });
}

QWidget* QtEditorWindowPresenter::mainWindow(const QWidget* except) const
{
    // A set window is returned even while hidden, since only the search below tests visibility;
    // mainWindowGeometry() therefore checks again.
    if (mainWindow_ && mainWindow_ != except)
        return mainWindow_;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate != except && candidate->isVisible() && isOrdinaryWindow(*candidate))
            return candidate;
    }
    return nullptr;
}

std::optional<MainWindowGeometry> QtEditorWindowPresenter::mainWindowGeometry(const EditorWindow& window) const
{
    const auto* editor = dynamic_cast<const QtEditorWindow*>(&window);
    // The editor's own window is excluded, so that it is never placed relative to itself.
    const QWidget* main = mainWindow(editor ? editor->widget() : nullptr);
    if (!main || !main->isVisible())
        return std::nullopt;
    MainWindowGeometry geometry;
    geometry.frame = QRectF(main->frameGeometry());
    if (QScreen* screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen())
        geometry.screenArea = QRectF(screen->availableGeometry());
    geometry.leftColumnWidth = leftColumnWidth_ ? leftColumnWidth_() : 0.0;
    return geometry;
}

std::unique_ptr<ClickMonitor> QtEditorWindowPresenter::monitorClicks(std::function<void(bool pressed)> handler)
{
    if (!QCoreApplication::instance())
        return nullptr;
    return std::make_unique<ApplicationClickMonitor>(std::move(handler));
}

namespace {

// The application of a command-line mode, with its presenter installed for its lifetime.
class EditorWindowApplication final : public QApplication {
public:
    EditorWindowApplication(int& argc, char** argv)
        : QApplication(argc, argv)
    {
        EditorWindowPresenter::install(&presenter_);
    }
    // This body runs before presenter_ and the QApplication base are destroyed, so the installed
    // pointer never outlives the presenter.
    ~EditorWindowApplication() override { EditorWindowPresenter::install(nullptr); }

private:
    QtEditorWindowPresenter presenter_;
};

} // namespace

std::unique_ptr<QCoreApplication> makeEditorWindowApplication(int& argc, char** argv)
{
    return std::make_unique<EditorWindowApplication>(argc, argv);
}
