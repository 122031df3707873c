/*
 * Creates the window lazily and, on each show, places it before making it visible, raised and
 * active; the registered command takes the same path.
 */
#include "ui/help/LearnWindowController.h"

#include "app/commands/CommandRegistry.h"
#include "app/services/Guarded.h"
#include "ui/help/LearnView.h"

LearnWindowController::LearnWindowController(const ThemeColors& colors, QObject* parent)
    : QObject(parent)
    , colors_(colors)
{
}

// Defined here, where LearnView is a complete type, as the unique_ptr needs to delete it.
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

void LearnWindowController::registerCommand(CommandRegistry& commands)
{
    commands.add(CommandID::learn, guardedBy(*this, &LearnWindowController::show));
}
