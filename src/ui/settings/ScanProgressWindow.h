#pragma once

#include "app/settings/FirstPluginScanOffer.h"
#include "app/settings/ScanProgress.h"
#include "ui/layout/ToolWindowPlacement.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class PluginRegistry;
class QLabel;
class QTimer;

// A thin linear bar: filled to a fraction, or, without a value, a segment
// sliding across it for as long as it is shown. With animation off (tests,
// pictures) the segment stands still.
class ScanProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 6;

    explicit ScanProgressBar(QWidget* parent = nullptr);

    // On by default.
    static void setAnimated(bool animated);

    // None: indeterminate.
    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return fraction_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followAnimation();

    std::optional<double> fraction_;
    // Starts with the segment in view, where it stays while animation is off.
    double phase_ = 0.5;
    QTimer* timer_;
};

// The content of the scan progress window: "Scanning your plugins…", then
// while no round is planned the moving bar and "Looking for plugins…", else
// the bar at the share done, the percentage and the plug-ins left. Follows
// the registry's total and remaining. 320 points wide.
class ScanProgressView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 320;
    static constexpr int padding = 20;
    static constexpr int spacing = 10;

    explicit ScanProgressView(PluginRegistry& registry, QWidget* parent = nullptr);

    ScanProgress progress() const;
    ScanProgressBar* bar() const { return bar_; }
    // The percentage as shown; empty while it is hidden.
    QString shownPercent() const;
    QString shownDetail() const;

private:
    class PercentText;
    void refresh();

    PluginRegistry& registry_;
    ScanProgressBar* bar_;
    PercentText* percent_;
    QLabel* detail_;
};

// The small window that stands over every other window while the first-run
// scan runs: a title bar without buttons, and the user cannot close it (a
// window manager's close key included); it goes only through close().
class ScanProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ScanProgressWindow(PluginRegistry& registry, QWidget* parent = nullptr);

    ScanProgressView* content() const { return content_; }
    // Closes the window for good, which a user's close never does.
    void dismiss();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ScanProgressView* content_;
    bool dismissed_ = false;
};

// Shows and closes the one scan progress window. The application keeps one
// shared controller over the shared registry. Main thread only.
class ScanProgressWindowController final : public ScanProgressPresenter {
public:
    // `registry` must outlive the controller.
    explicit ScanProgressWindowController(PluginRegistry& registry);
    ~ScanProgressWindowController() override;

    static ScanProgressWindowController& shared();

    // Makes the window, in front, unless one is up: centred on the main
    // window's screen, or where the user moved the last one to.
    void show() override;
    // Closes and forgets the window; nothing when there is none.
    void close() override;

    ScanProgressWindow* window() const { return window_.get(); }

private:
    PluginRegistry& registry_;
    std::unique_ptr<ScanProgressWindow> window_;
    ToolWindowPlacement placement_;
};
