#pragma once

#include "app/source/SourceMode.h"

#include <QWidget>

class DropZoneView;
class FileBrowserView;
class MainState;
class QStackedWidget;
class SourcePanelState;
class SourceTransportView;
class ThemeColors;

// The main window's source panel: the content of the source mode (the sample
// drop zone, the file browser; the instrument slot is put in by its view)
// over the source transport, bound to the source panel's state and, for the
// keyboard and playback, the window's state. Main thread only; the state and
// the colours must outlive it.
class SourcePanelView : public QWidget {
    Q_OBJECT
public:
    SourcePanelView(MainState& state, const ThemeColors& colors, QWidget* parent = nullptr);

    // Puts the view shown in that mode in place of its placeholder; the
    // sample mode keeps the drop zone, the browser mode the file browser.
    void setModeContent(SourceMode mode, QWidget* content);

    DropZoneView& dropZone() const { return *dropZone_; }
    FileBrowserView& browser() const { return *browser_; }
    SourceTransportView& transport() const { return *transport_; }
    QWidget* currentContent() const;

private:
    void showMode();
    void showSource();
    void showPlaying();
    void showHighlight();

    MainState& state_;
    SourcePanelState& sourcePanel_;
    const ThemeColors& colors_;
    QStackedWidget* content_;
    DropZoneView* dropZone_;
    FileBrowserView* browser_;
    SourceTransportView* transport_;
};
