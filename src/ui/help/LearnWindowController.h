#pragma once

#include "ui/layout/ToolWindowPlacement.h"

#include <QObject>

#include <memory>

class LearnView;
class CommandRegistry;
class ThemeColors;

// Owns the manual's window: built at the first show and kept while the
// controller lives; closing only hides it, so the next show brings back the
// same page and subpage, where the user left the window (centred on the main
// window's screen the first time). The application makes one and the Help menu's
// "Learn Tidewhelk" shows it. Main thread only.
class LearnWindowController : public QObject {
    Q_OBJECT
public:
    // `colors` must outlive the controller.
    explicit LearnWindowController(const ThemeColors& colors, QObject* parent = nullptr);
    ~LearnWindowController() override;

    // The window to the front and active; built first, centred on the
    // screen, when there is none.
    void show();

    // Registers the Help menu's "Learn Tidewhelk": it shows the window while
    // this controller lives.
    void registerCommand(CommandRegistry& commands);

    // None before the first show.
    LearnView* window() const { return window_.get(); }

private:
    const ThemeColors& colors_;
    std::unique_ptr<LearnView> window_;
    ToolWindowPlacement placement_;
};
