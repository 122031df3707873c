#include "ui/help/LearnWindowController.h"

#include "ui/help/LearnView.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

LearnWindowController::LearnWindowController(const ThemeColors& colors, QObject* parent)
    : QObject(parent)
    , colors_(colors)
{
}

LearnWindowController::~LearnWindowController() = default;

void LearnWindowController::show()
{
    if (!window_) {
        window_ = std::make_unique<LearnView>(colors_, LearnPage::all());
        window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowMaximizeButtonHint);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window_->size());
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void LearnWindowController::openFrom(QAction& item)
{
    connect(&item, &QAction::triggered, this, &LearnWindowController::show);
    item.setEnabled(true);
}
