#pragma once

#include "ui/layout/ToolWindowPlacement.h"

#include <QObject>
#include <QSize>

#include <memory>

class AcknowledgementsView;

// Owns the Acknowledgements window: built on the first show, 640 × 720 and
// centred on the main window's screen, never smaller than 480 × 360, and kept for the rest of the run;
// closing only hides it, and the next show brings the same window back where
// it was. Main thread only.
class AcknowledgementsWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize contentSize { 640, 720 };
    static constexpr QSize minimumContentSize { 480, 360 };

    // `folder` holds the licence texts (the compiled-in ones by default).
    explicit AcknowledgementsWindowController(QString folder = {}, QObject* parent = nullptr);
    ~AcknowledgementsWindowController() override;

    // The one the Help menu's "Acknowledgements…" calls, made on first use and
    // kept until the application object goes.
    static AcknowledgementsWindowController& shared();

    void show();

    // None before the first show.
    AcknowledgementsView* window() const { return window_.get(); }

private:
    QString folder_;
    std::unique_ptr<AcknowledgementsView> window_;
    ToolWindowPlacement placement_;
};
