#include "ui/help/AboutWindowController.h"

#include <QCoreApplication>
#include <QPointer>

AboutWindowController::AboutWindowController(AboutView::Environment environment, QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment))
{
    // Windows go before the application object does.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { window_.reset(); });
}

AboutWindowController::~AboutWindowController()
{
    // The shared controller goes with the application object, after it has
    // torn down the widget system; a window deleted then takes the process
    // down, so it is left to the process's end.
    if (QCoreApplication::closingDown())
        (void)window_.release();
}

AboutWindowController& AboutWindowController::shared()
{
    static QPointer<AboutWindowController> instance;
    if (!instance)
        instance = new AboutWindowController({}, QCoreApplication::instance());
    return *instance;
}

void AboutWindowController::show()
{
    if (!window_ || !window_->isVisible()) {
        auto window = std::make_unique<AboutView>(environment_);
        window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        window->setWindowTitle(QStringLiteral("About"));
        window_ = std::move(window);
    }
    placement_.place(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
}
