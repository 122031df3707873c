#include "ui/help/LearnWindowController.h"

#include "ui/help/LearnView.h"

#include <QAction>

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
    }
    placement_.place(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void LearnWindowController::openFrom(QAction& item)
{
    connect(&item, &QAction::triggered, this, &LearnWindowController::show);
    item.setEnabled(true);
}
