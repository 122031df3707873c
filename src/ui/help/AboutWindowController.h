#pragma once

#include "ui/help/AboutView.h"
#include "ui/layout/ToolWindowPlacement.h"

#include <QObject>

#include <memory>

// Owns the About window. At most one is on screen: showing it while it is
// visible brings it to the front and leaves its tree alone; showing it after it
// was closed builds a new window, centred on the main window's screen (where
// the user left the last one, once moved), with a new tree, and deletes the
// closed one. The window is titled "About", closable, neither resizable nor
// minimisable. Main thread only.
class AboutWindowController : public QObject {
    Q_OBJECT
public:
    explicit AboutWindowController(AboutView::Environment environment = {}, QObject* parent = nullptr);
    ~AboutWindowController() override;

    // The one the Help menu's "About Tidewhelk" calls, made on first use and
    // kept until the application object goes.
    static AboutWindowController& shared();

    void show();

    // The window last built; none before the first show.
    AboutView* window() const { return window_.get(); }

private:
    AboutView::Environment environment_;
    std::unique_ptr<AboutView> window_;
    ToolWindowPlacement placement_;
};
