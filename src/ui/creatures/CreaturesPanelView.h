#pragma once

#include "creatures/FrameClock.h"
#include "ui/creatures/WaveformOverlay.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class SceneCreatureWorld;
class SceneView;
class SeaBackgroundView;
class ThemeColors;
class WindowVisibilityWatcher;

// The main window's Creatures panel: the creature world in three layers that
// fill it, from the back the sea, the waveform of the playing render and the
// scene with the creatures, which takes every left press.
//
// It tells the world where it lies in the window (its left edge, on every
// move or resize of it or of a widget that holds it), so that creatures keep
// above their columns. While its window is hidden, minimised or unexposed the
// scene is not presented (its records and creatures are kept) and the
// overlay's timer pauses; shown again, the same scene swims on. Main thread
// only.
class CreaturesPanelView : public QWidget {
    Q_OBJECT
public:
    // `world` and `colors` must outlive the panel. `sceneTime` is the scene
    // view's time source (by default its own elapsed timer).
    CreaturesPanelView(SceneCreatureWorld& world, ThemeColors& colors, WaveformOverlay::PlaybackFraction playbackFraction,
        FrameClock::TimeSource sceneTime = {}, QWidget* parent = nullptr);

    SceneView& sceneView() const { return *sceneView_; }
    WaveformOverlay& overlay() const { return *overlay_; }
    SeaBackgroundView& sea() const { return *sea_; }
    // Whether the panel shows its window as visible (the scene is presented then).
    bool windowIsVisible() const { return windowIsVisible_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setWindowIsVisible(bool visible);
    void watchAncestors();
    void reportPosition();

    SceneCreatureWorld& world_;
    SeaBackgroundView* sea_;
    WaveformOverlay* overlay_;
    SceneView* sceneView_;
    WindowVisibilityWatcher* visibility_;
    bool windowIsVisible_ = true;
    std::vector<QPointer<QWidget>> ancestors_;
};
