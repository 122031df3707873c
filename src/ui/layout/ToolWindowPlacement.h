#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <optional>

class QWidget;

// Places a tool window (Settings, the scan progress, the help windows): the
// first time centred on the main window's screen, wholly on it; after the
// user moved it, where they left it, for as long as the application runs,
// even when the controller makes the window anew. A window whose content sets
// it a new size (Settings on its Plugin Manager tab) keeps its centre where it
// was; any window that grows keeps wholly on its screen. The controller owns
// one and calls place() before each show. Main thread only.
class ToolWindowPlacement : public QObject {
    Q_OBJECT
public:
    // The window whose screen a first placement uses; none: the first main
    // window among the application's windows, else the primary screen.
    explicit ToolWindowPlacement(QWidget* mainWindow = nullptr, QObject* parent = nullptr);

    // Moves `window` where it belongs and follows it from now on.
    void place(QWidget& window);

    // Where the window was when it was last hidden; none before that.
    const std::optional<QPoint>& remembered() const { return remembered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* anchor() const;
    // Moves the window by half of `grownBy` back, so that it grows about its
    // centre, and then wholly onto its screen.
    void keepOnScreen(QWidget& window, QSize grownBy);

    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> followed_;
    std::optional<QPoint> remembered_;
};
