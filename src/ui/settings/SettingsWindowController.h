#pragma once

#include "app/settings/CheatCodeMatcher.h"
#include "ui/layout/ToolWindowPlacement.h"
#include "ui/settings/SettingsWindow.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QKeyEvent;
class ThemeColors;

// Owns the Settings window: builds it on the first showSettings and keeps it
// for the rest of the run (closing only hides it, with its tab), above the main
// window, centred on the main window's screen the first time and where the
// user left it after that. While the Settings window is the active window, the keys typed into
// it are watched for the access code (the preference "devAccessCode", read
// again when it changes); each complete entry flips "devTabVisible". Every key
// goes on to its widget as usual; typed keys are never logged. Main thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    // `colors` and the neighbours must outlive the controller. `mainWindow`,
    // when given, is the window the Settings window stays above.
    explicit SettingsWindowController(ThemeColors& colors, QWidget* mainWindow = nullptr,
        SettingsNeighbours neighbours = {}, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // The Settings… command and the output bar's Settings button: brings the
    // Settings window to the front and makes it active, building it first.
    void showSettings();

    // None before the first showSettings.
    SettingsWindow* window() const { return window_.get(); }
    const CheatCodeMatcher& cheatCode() const { return cheatCode_; }

    static constexpr double codeTimeout = 3.0; // seconds between two keys

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleKeyPress(const QKeyEvent& event);

    ThemeColors& colors_;
    SettingsNeighbours neighbours_;
    QPointer<QWidget> mainWindow_;
    std::unique_ptr<SettingsWindow> window_;
    ToolWindowPlacement placement_;
    CheatCodeMatcher cheatCode_;
};
