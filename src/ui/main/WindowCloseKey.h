#pragma once

#include <QObject>

class QWidget;

// Ctrl+W for the secondary windows (settings, manual, shortcuts, MIDI
// editor and the like): with Ctrl alone held, W closes the window of the key
// press as its close button would. Never the main window (its own keys and
// close handling decide there), a dialog, a sheet or a tool panel; every
// other key passes on. Installed once on the application. Main thread only.
class WindowCloseKey : public QObject {
    Q_OBJECT
public:
    // `mainWindow` is the one window Ctrl+W leaves alone.
    explicit WindowCloseKey(QWidget* mainWindow, QObject* parent = nullptr);

    // Whether Ctrl+W may close `window`.
    bool closes(const QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* mainWindow_;
};
